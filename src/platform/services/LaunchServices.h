#pragma once

#include <QString>

#include <optional>

namespace qor {

// What the system knows of the applications installed on the machine.
//
// Here the registry is reproduced by walking the application folders: "/Applications",
// "/System/Applications" and "/System/Library/CoreServices" under the system root, and
// "Applications" in the user's real home, each to a depth of 4 (hidden entries skipped, links
// never followed, an application's inside never entered). The first bundle met with an
// identifier wins. The table is kept for kCacheSeconds of the environment's clock, and made
// again at once when the system root or the home changes. Safe from any thread; a lookup may
// take as long as the walk when the table is made.
class LaunchServices {
public:
    static constexpr double kCacheSeconds = 300;

    // The path of the application bundle with this identifier (compared without regard to case,
    // as the registry does), or nullopt when none is known. An empty identifier knows none.
    static std::optional<QString> applicationPathForBundleIdentifier(const QString& bundleIdentifier);

    // Drops the table, so the next lookup walks again (after an install or an uninstall).
    static void invalidateCache();
};

} // namespace qor
