/*
 * Lists what starts by itself at boot or login, rates how heavy each item is, and disables the
 * items the user may change. A scan reads the launch property lists of three folders and the
 * session's login items into records, which are then sorted by name. Each record carries the path,
 * type and canDisable flag that disableStartupItem later uses to pick the way to disable it, so a
 * record must be passed back unchanged. Nothing is cached between calls: each scan reads the
 * folders and the login item list anew, and disabling acts on the path alone.
 */
#include "engine/utilities/StartupItems.h"

#include "engine/utilities/QORUtilitiesManager.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Removal.h"
#include "platform/files/SafeMove.h"
#include "platform/files/UserEntry.h"
#include "platform/formatting/Formatting.h"
#include "platform/foundation/PropertyList.h"
#include "platform/process/ToolRunner.h"
#include "platform/services/LoginItems.h"

#include <algorithm>

namespace qor {

namespace {

constexpr quint64 kHighImpactAboveBytes = 209715200;  // more than 200 MiB
constexpr quint64 kMediumImpactAboveBytes = 20971520; // more than 20 MiB
constexpr double kLaunchctlTimeoutSeconds = 10;

// A value of any other kind reads as empty, so a "Label" that is a number is treated like a
// missing one and the callers' fallbacks apply.
QString nonEmptyString(const QVariant& value) {
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// "RunAtLoad" and "KeepAlive" count by their boolean value when they are a boolean, a number or
// a string; a "KeepAlive" dictionary of conditions keeps the job alive while they hold, so a
// non-empty one counts as set. Any other kind counts as not set.
bool isFlagSet(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return PropertyList::toBool(value);
    // Only the presence of conditions counts, not their values: a dictionary holding just
    // "SuccessfulExit" set to false still counts as set.
    case QMetaType::QVariantMap:
        return !value.toMap().isEmpty();
    default:
        return false;
    }
}

// The label is worked out first because it serves twice: as the identifier, and as the name when
// the program is not inside an app bundle.
QORStartupItemRecord launchItemRecord(const QString& plistPath, const QVariantMap& plist, quint64 type,
                                      bool canDisable) {
    const QString label = StartupItems::labelOf(plist, files::lastPathComponent(plistPath));
    const QString program = StartupItems::programOf(plist);
    QORStartupItemRecord record;
    record.name = StartupItems::displayNameForProgramPath(program, label);
    record.typeLabel = type == QORStartupItemTypeLaunchDaemon ? QStringLiteral("Launch Daemon")
                                                              : QStringLiteral("Launch Agent");
    record.impact = StartupItems::impactForLaunchPlist(plist, program, type);
    record.path = plistPath;
    record.itemType = type;
    record.itemIdentifier = label;
    // Both must hold: the caller allows disabling for this folder, and this process may write the
    // property list. For a folder passed with false, the access check is not even made.
    record.canDisable = canDisable && Environment::checkAccess(plistPath, Environment::Access::Writable);
    return record;
}

} // namespace

// Without a usable "Label" the file name stands in: "com.example.agent.plist" gives
// "com.example.agent".
QString StartupItems::labelOf(const QVariantMap& plist, const QString& fileName) {
    const QString label = nonEmptyString(plist.value(QStringLiteral("Label")));
    return label.isEmpty() ? files::deletingPathExtension(fileName) : label;
}

// "Program" wins over "ProgramArguments", of which only the first entry is looked at. An empty
// result is valid: the item is then named by its label, and an agent without a program is rated
// "Low".
QString StartupItems::programOf(const QVariantMap& plist) {
    const QString program = nonEmptyString(plist.value(QStringLiteral("Program")));
    if (!program.isEmpty()) {
        return program;
    }
    const QVariant arguments = plist.value(QStringLiteral("ProgramArguments"));
    if (arguments.typeId() == QMetaType::QVariantList && !arguments.toList().isEmpty()) {
        return nonEmptyString(arguments.toList().constFirst());
    }
    return {};
}

// A missing folder, or a path that is not a folder, gives an empty list and no error, so the
// caller can add up the results of several folders unchecked.
QList<QORStartupItemRecord> StartupItems::scanLaunchPlistsInDirectory(const QString& folder, quint64 type,
                                                                      bool canDisable) {
    QList<QORStartupItemRecord> records;
    const std::optional<FileStatus> folderStatus = files::status(folder, true);
    if (!folderStatus || !folderStatus->isDirectory()) {
        return records;
    }
    const QStringList names = files::listDirectory(folder, false).value_or(QStringList());
    for (const QString& name : names) {
        // The match is on the end of the name, so a file renamed to "name.plist.disabled" by
        // disableLaunchAgentAtPath no longer appears in the next scan.
        if (!name.endsWith(QLatin1String(".plist"))) {
            continue;
        }
        const QString plistPath = files::appendingPathComponent(folder, name);
        const std::optional<QVariant> plist = PropertyList::readFile(plistPath);
        // One file that cannot be read or whose root is not a dictionary is passed over; the rest
        // of the folder is still listed.
        if (!plist || plist->typeId() != QMetaType::QVariantMap) {
            continue;
        }
        records.append(launchItemRecord(plistPath, plist->toMap(), type, canDisable));
    }
    return records;
}

QList<QORStartupItemRecord> StartupItems::scanLoginItems() {
    QList<QORStartupItemRecord> records;
    const std::optional<LoginItems> list = LoginItems::openSessionList();
    if (!list) {
        return records;
    }
    for (const LoginItems::Item& item : list->snapshot()) {
        // An item that does not resolve to a path is left out, since name, impact and removal all
        // depend on that path.
        if (!item.resolvedPath || item.resolvedPath->isEmpty()) {
            continue;
        }
        const QString& path = *item.resolvedPath;
        QORStartupItemRecord record;
        record.name = displayNameForProgramPath(path, files::lastPathComponent(path));
        record.typeLabel = QStringLiteral("Login Item");
        record.impact = impactForProgramPath(path);
        // disableLoginItemAtPath finds the item again by comparing this exact string, so it must
        // stay as the list gave it.
        record.path = path;
        record.itemIdentifier = path;
        record.itemType = QORStartupItemTypeLoginItem;
        record.canDisable = true;
        records.append(record);
    }
    return records;
}

QString StartupItems::displayNameForProgramPath(const QString& programPath, const QString& fallback) {
    if (programPath.isEmpty()) {
        return fallback.isEmpty() ? QStringLiteral("Unknown") : fallback;
    }
    if (programPath.endsWith(QLatin1String(".app"))) {
        return files::deletingPathExtension(files::lastPathComponent(programPath));
    }
    // The first match picks the outermost bundle, so a helper app nested in another takes the
    // outer app's name. In "/Applications/Foo.app/Contents/MacOS/foo" the match is at 17; the
    // first 17 + 4 = 21 characters are "/Applications/Foo.app", which gives "Foo".
    const qsizetype bundleEnd = programPath.indexOf(QLatin1String(".app/"));
    if (bundleEnd >= 0) {
        return files::deletingPathExtension(files::lastPathComponent(programPath.left(bundleEnd + 4)));
    }
    if (!fallback.isEmpty()) {
        return fallback;
    }
    return files::lastPathComponent(programPath);
}

// A daemon is "High" whatever its property list says. An agent is rated by its program only if it
// is set to run at load or be kept alive; otherwise it is "Low", however large the program.
QString StartupItems::impactForLaunchPlist(const QVariantMap& plist, const QString& programPath,
                                           quint64 type) {
    if (type == QORStartupItemTypeLaunchDaemon) {
        return QStringLiteral("High");
    }
    if (isFlagSet(plist.value(QStringLiteral("RunAtLoad"))) ||
        isFlagSet(plist.value(QStringLiteral("KeepAlive")))) {
        return impactForProgramPath(programPath);
    }
    return QStringLiteral("Low");
}

QString StartupItems::impactForProgramPath(const QString& programPath) {
    if (programPath.isEmpty()) {
        return QStringLiteral("Low");
    }
    const std::optional<FileStatus> status = files::status(programPath);
    // A program whose status cannot be read counts as size 0, so only the name check below can
    // still raise it above "Low".
    const quint64 size = status ? status->size : 0;
    // The limits are exclusive: a program of exactly 209715200 bytes is "Medium", and one byte
    // more makes it "High".
    if (size > kHighImpactAboveBytes) {
        return QStringLiteral("High");
    }
    if (size > kMediumImpactAboveBytes) {
        return QStringLiteral("Medium");
    }
    // Reached only at 20 MiB or less. The names match anywhere in the path, folders included, and
    // case matters.
    for (const char* vendor : {"Adobe", "Docker", "Dropbox"}) {
        if (programPath.contains(QLatin1String(vendor))) {
            return QStringLiteral("High");
        }
    }
    return QStringLiteral("Low");
}

// Unloads the job first and renames its property list second, as launchctl is given the list by
// its path and needs it still in place. The file is kept under a new name, so its contents are not
// lost.
bool StartupItems::disableLaunchAgentAtPath(const QString& plistPath, QORError* error) {
    ToolRequest request;
    request.program = QStringLiteral("/bin/launchctl");
    request.arguments = {QStringLiteral("bootout"), QStringLiteral("gui/%1").arg(realUserId()), plistPath};
    request.errorOutput = ToolRequest::ErrorOutput::Discarded;
    // Waited for at most 10 s: the call runs on the main thread, and a hanging tool must not
    // freeze the window. A time-out counts as a run that failed.
    request.timeoutSeconds = kLaunchctlTimeoutSeconds;
    const ToolResult result = ToolRunner::run(request);
    // Only a tool that did not start or ran out of time stops here, leaving the file untouched.
    // The exit status is not consulted, so the rename also goes ahead when launchctl reports an
    // error, as for an agent that is not loaded.
    if (!result.started || result.timedOut) {
        if (error != nullptr) {
            *error = QORUtilitiesManager::makeError(QORUtilitiesErrorLaunchAgentNotUnloaded,
                                                    QStringLiteral("Failed to unload launch agent."));
        }
        return false;
    }
    const QString target = plistPath + QStringLiteral(".disabled");
    // A copy left from an earlier disabling would block the move, which does not replace an
    // existing file. The older copy is given up for the current one.
    if (files::status(target)) {
        files::removeItemPermanently(target);
    }
    return files::moveItemWithoutReplacing(plistPath, target, error);
}

bool StartupItems::disableLoginItemAtPath(const QString& applicationPath, QORError* error) {
    std::optional<LoginItems> list = LoginItems::openSessionList();
    if (!list) {
        if (error != nullptr) {
            *error = QORUtilitiesManager::makeError(QORUtilitiesErrorLoginItemsUnavailable,
                                                    QStringLiteral("Unable to access login items list."));
        }
        return false;
    }
    for (const LoginItems::Item& item : list->snapshot()) {
        if (item.resolvedPath && *item.resolvedPath == applicationPath) {
            // Zero means removed. Only the first item with this path is tried; if its removal
            // fails, the loop ends and the error below covers both that case and no match.
            if (list->removeItem(item) == 0) {
                return true;
            }
            break;
        }
    }
    if (error != nullptr) {
        *error =
            QORUtilitiesManager::makeError(QORUtilitiesErrorLoginItemNotRemoved,
                                           QStringLiteral("Login item not found or could not be removed."));
    }
    return false;
}

} // namespace qor

QList<QORStartupItemRecord> QORUtilitiesManager::scanStartupItems() const {
    using qor::StartupItems;
    QList<QORStartupItemRecord> items;
    const QString home = qor::Environment::processHomeDirectory();
    // Without a home folder the path would become "/Library/LaunchAgents", and the shared agents
    // would be listed twice, once as the user's own.
    if (!home.isEmpty()) {
        items += StartupItems::scanLaunchPlistsInDirectory(home + QStringLiteral("/Library/LaunchAgents"),
                                                           QORStartupItemTypeLaunchAgent, true);
    }
    // The shared folders are scanned with canDisable false, so their items are shown but
    // disableStartupItem turns them down.
    items += StartupItems::scanLaunchPlistsInDirectory(
        qor::Environment::systemPath(QStringLiteral("/Library/LaunchAgents")), QORStartupItemTypeLaunchAgent,
        false);
    items += StartupItems::scanLaunchPlistsInDirectory(
        qor::Environment::systemPath(QStringLiteral("/Library/LaunchDaemons")),
        QORStartupItemTypeLaunchDaemon, false);
    items += StartupItems::scanLoginItems();
    // Stable, so items with equal names keep the scan order: the user's agents, shared agents,
    // daemons, then login items.
    std::stable_sort(items.begin(), items.end(),
                     [](const QORStartupItemRecord& a, const QORStartupItemRecord& b) {
                         return qor::format::compareLocalizedCaseInsensitive(a.name, b.name) < 0;
                     });
    return items;
}

// The summary is the strongest impact found, not a sum: ten "Low" items stay "Low", and one "High"
// among them makes it "High". "None" is kept for an empty list.
QString QORUtilitiesManager::bootImpactSummaryForItems(const QList<QORStartupItemRecord>& items) const {
    auto any = [&](const QString& impact) {
        return std::any_of(items.begin(), items.end(),
                           [&](const QORStartupItemRecord& item) { return item.impact == impact; });
    };
    if (any(QStringLiteral("High"))) {
        return QStringLiteral("High");
    }
    if (any(QStringLiteral("Medium"))) {
        return QStringLiteral("Medium");
    }
    return items.isEmpty() ? QStringLiteral("None") : QStringLiteral("Low");
}

bool QORUtilitiesManager::disableStartupItem(const QORStartupItemRecord& item, QORError* error) {
    // Checked before the type, so a daemon from scanStartupItems, which never has canDisable set,
    // gets this error; the daemon case below answers only for a record that has it set.
    if (!item.canDisable) {
        if (error != nullptr) {
            *error =
                makeError(QORUtilitiesErrorStartupItemNeedsAdministrator,
                          QStringLiteral("This startup item requires administrator privileges to disable."));
        }
        return false;
    }
    switch (item.itemType) {
    case QORStartupItemTypeLaunchDaemon:
        if (error != nullptr) {
            *error = makeError(QORUtilitiesErrorLaunchDaemonNotDisableable,
                               QStringLiteral("System launch daemons cannot be disabled from this app."));
        }
        return false;
    case QORStartupItemTypeLaunchAgent:
        return qor::StartupItems::disableLaunchAgentAtPath(item.path, error);
    case QORStartupItemTypeLoginItem:
        return qor::StartupItems::disableLoginItemAtPath(item.path, error);
    default:
        return false;
    }
}
