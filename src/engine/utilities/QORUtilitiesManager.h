#pragma once

#include "engine/utilities/QORUtilitiesRecords.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/QORError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qor {
class FolderAccess;
class MachineFacts;
} // namespace qor

inline const QString QORUtilitiesManagerErrorDomain = QStringLiteral("QORUtilitiesManager");

enum QORUtilitiesErrorCode : qint64 {
    QORUtilitiesErrorStartupItemNeedsAdministrator = 1,
    QORUtilitiesErrorLaunchDaemonNotDisableable = 2,
    QORUtilitiesErrorLaunchAgentNotUnloaded = 3,
    QORUtilitiesErrorLoginItemsUnavailable = 4,
    QORUtilitiesErrorLoginItemNotRemoved = 5,
    QORUtilitiesErrorProtectedSystemPath = 10,
    QORUtilitiesErrorEraseFailed = 11,
    QORUtilitiesErrorArchiveSourceNotFound = 20,
    QORUtilitiesErrorArchiverNotStarted = 21,
    QORUtilitiesErrorArchiverFailed = 22,
    QORUtilitiesErrorArchiveNotCreated = 23,
    QORUtilitiesErrorMissingAppOrFileType = 30,
};

// The engine's service for the Utilities screen: startup items, secure erase, password ZIP
// archives, default applications, and the Trash-source and home-folder inventories. One instance
// per process. Erase, archive and folder-size jobs run one at a time, in the order submitted, on
// backgroundQueue and call their blocks on the main queue; every other operation runs on the
// caller's thread, keeps no state and may run on several threads at once. The home folder sizes
// are measured with the folder helpers and the machine's facts it is given.
class QORUtilitiesManager {
public:
    static QORUtilitiesManager& sharedManager();

    QORUtilitiesManager(const QORUtilitiesManager&) = delete;
    QORUtilitiesManager& operator=(const QORUtilitiesManager&) = delete;

    // The one-at-a-time job queue "rez.aderurivozad.utilities".
    const qor::DispatchQueuePtr& backgroundQueue() const { return backgroundQueue_; }

    // ----- Startup items -----
    QList<QORStartupItemRecord> scanStartupItems() const;
    QString bootImpactSummaryForItems(const QList<QORStartupItemRecord>& items) const;
    // Blocks until launchctl has exited (at most 10 s).
    bool disableStartupItem(const QORStartupItemRecord& item, QORError* error = nullptr);

    // ----- Secure erase -----
    void secureErasePaths(const QStringList& paths, quint64 method,
                          std::function<void(const QString&)> progress,
                          std::function<void(bool, const std::optional<QORError>&)> completion);
    bool isProtectedSystemPath(const QString& path) const;
    bool isVolumeMountPoint(const QString& path) const;

    // ----- Password ZIP archives -----
    // The password lives only as long as the job and is wiped when it ends.
    void encryptPaths(const QStringList& paths, const QString& password,
                      std::function<void(quint64, const std::optional<QORError>&)> completion);

    // ----- Default applications -----
    QList<QORDefaultAppRecord> scanDefaultAppBindings() const;
    bool setDefaultAppWithBundleIdentifier(const QString& bundleIdentifier, const QString& contentType,
                                           QORError* error = nullptr);

    // ----- Trash sources and home folder sizes -----
    QList<QORTrashSourceRecord> scanTrashSourceItems() const;
    void scanHomeDirectoryFolderSizesWithCompletion(
        std::function<void(const QList<QORDiskFolderRecord>&, quint64 usedBytes, quint64 totalBytes)>
            completion);

    // Waits for the queued jobs to finish (tests only); the manager keeps no other state.
    void resetForTesting();

    // An error of the manager's own domain.
    static QORError makeError(QORUtilitiesErrorCode code, const QString& description);

private:
    QORUtilitiesManager(const qor::FolderAccess& folders, qor::MachineFacts& machine);

    const qor::FolderAccess& folders_;
    qor::MachineFacts& machine_;
    qor::DispatchQueuePtr backgroundQueue_;
};
