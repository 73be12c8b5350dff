#include "engine/utilities/QORUtilitiesManager.h"

#include "platform/dispatch/DispatchOnce.h"

QORUtilitiesManager& QORUtilitiesManager::sharedManager() {
    // Made once per process and never destroyed: its queue may still run a job at exit.
    static QORUtilitiesManager* instance = nullptr;
    static qor::DispatchOnce once;
    once([] { instance = new QORUtilitiesManager(); });
    return *instance;
}

QORUtilitiesManager::QORUtilitiesManager()
    : backgroundQueue_(qor::makeSerialQueue(QStringLiteral("rez.aderurivozad.utilities"))) {}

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
