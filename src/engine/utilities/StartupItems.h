#pragma once

#include "engine/utilities/QORUtilitiesRecords.h"

#include <QList>
#include <QString>
#include <QVariantMap>

struct QORError;

namespace qor {

// The internal steps of the startup items: reading launchd property lists and the session's
// login items, naming and weighing each item, and disabling one. Stateless; any thread, except
// that disabling blocks on launchctl.
class StartupItems {
public:
    static QList<QORStartupItemRecord> scanLaunchPlistsInDirectory(const QString& folder, quint64 type,
                                                                   bool canDisable);
    static QList<QORStartupItemRecord> scanLoginItems();
    static QString displayNameForProgramPath(const QString& programPath, const QString& fallback);
    static QString impactForLaunchPlist(const QVariantMap& plist, const QString& programPath, quint64 type);
    static QString impactForProgramPath(const QString& programPath);
    static bool disableLaunchAgentAtPath(const QString& plistPath, QORError* error);
    static bool disableLoginItemAtPath(const QString& applicationPath, QORError* error);

    // The launch-agent steps read a property list's fields as the scan does.
    static QString labelOf(const QVariantMap& plist, const QString& fileName);
    static QString programOf(const QVariantMap& plist);
};

} // namespace qor
