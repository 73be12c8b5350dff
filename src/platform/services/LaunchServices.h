#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct QORError;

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

    // ----- Handlers of content types -----
    // The applications that open a content type are those whose Info list declares it in a
    // "CFBundleDocumentTypes" element's "LSItemContentTypes" (compared as written); an element
    // whose "CFBundleTypeRole" is "Viewer" only views it. The user's choices are kept in the
    // user-defaults suite kHandlersSuite under kHandlersKey (content type -> bundle identifier).
    // On Linux a choice made here does not reach the desktop's own file associations.
    enum class Role { All, Viewer };
    static inline const QString kHandlersSuite = QStringLiteral("rez.aderurivozad.launchservices");
    static inline const QString kHandlersKey = QStringLiteral("LSHandlers");
    // Status of a change naming no known application.
    static constexpr int kApplicationNotFoundStatus = -10814;

    // The bundle identifiers of every application that declares the type, ordered by their names
    // ("CFBundleName", else the bundle's file name without its extension) as the user's locale
    // sorts them, case ignored. Empty for an empty or unknown type.
    static QStringList allRoleHandlersForContentType(const QString& contentType);
    // The default handler: the user's choice when there is one; else, for Role::All, the first
    // declaring application that does more than view the type, and for Role::Viewer the first
    // declaring application. nullopt when there is none.
    static std::optional<QString> defaultRoleHandlerForContentType(const QString& contentType, Role role);
    // Status of a change that could not be stored (the registry's unknown-error status).
    static constexpr int kChangeNotStoredStatus = -10810;

    // Makes the application the user's handler of the type for all roles: 0 on success, else a
    // non-zero status: kApplicationNotFoundStatus for an identifier no application has,
    // kChangeNotStoredStatus when the choice could not be written, with the write's error in
    // *storeError when asked (the handler stays the one before).
    static int setDefaultRoleHandlerForContentType(const QString& contentType,
                                                   const QString& bundleIdentifier,
                                                   QORError* storeError = nullptr);
    // While not 0, every change is refused with this status (tests).
    static void setHandlerChangeStatusForTesting(int status);

    // Drops the table, so the next lookup walks again (after an install or an uninstall).
    static void invalidateCache();
};

} // namespace qor
