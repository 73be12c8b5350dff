#include "engine/utilities/QORUtilitiesManager.h"

#include "engine/sysinfo/FolderAccess.h"
#include "engine/sysinfo/MachineFacts.h"
#include "platform/dispatch/DispatchOnce.h"

QORUtilitiesManager& QORUtilitiesManager::sharedManager() {
    // Made once per process and never destroyed: its queue may still run a job at exit.
    static QORUtilitiesManager* instance = nullptr;
    static qor::DispatchOnce once;
    once([] {
        // The folder helpers and the machine's facts hold no state, so the manager's own answer
        // as the engine's do; like the manager they are never destroyed.
        const auto* folders = new qor::FolderAccess();
        instance = new QORUtilitiesManager(*folders, *new qor::MachineFacts(*folders));
    });
    return *instance;
}

QORUtilitiesManager::QORUtilitiesManager(const qor::FolderAccess& folders, qor::MachineFacts& machine)
    : folders_(folders), machine_(machine),
      backgroundQueue_(qor::makeSerialQueue(QStringLiteral("rez.aderurivozad.utilities"))) {}

void QORUtilitiesManager::resetForTesting() {
    backgroundQueue_->sync([] {});
}

QORError QORUtilitiesManager::makeError(QORUtilitiesErrorCode code, const QString& description) {
    QORError error;
    error.domain = QORUtilitiesManagerErrorDomain;
    error.code = code;
    error.localizedDescription = description;
    return error;
}
