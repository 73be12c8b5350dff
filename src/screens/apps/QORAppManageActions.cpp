/*
 * Runs the detail panel's actions on the current selection. The uninstall has two halves:
 * uninstallSelectedApp confirms and starts the removal, and uninstallDidFinish, reached through
 * the engine's callback, brings the list, the cache and the panel up to date. The record captured
 * at the start, not the selection at the end, tells which application was removed.
 */
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/KitViews.h"
#include "kit/SystemInteraction.h"
#include "platform/services/Workspace.h"
#include "screens/apps/QORAppManageViewController.h"

#include <QPointer>
#include <QUrl>

// The three actions of the detail panel: Open starts the selected application, Update opens the
// store's updates page, Uninstall asks first and then hands the record to the engine, which moves
// the bundle and its related files to the Trash; the list and the engine's cached inventory then
// drop the application. Open and Update report nothing; the uninstall's failures and partial
// successes are shown with the engine's own description.

namespace {

const QUrl kStoreUpdatesURL(QStringLiteral("macappstore://showUpdatesPage"));

} // namespace

void QORAppManageViewController::openSelectedApp() {
    if (!selectedApp_ || selectedApp_->bundlePath().isEmpty()) {
        return;
    }
    qor::Workspace::openApplication(selectedApp_->bundlePath());
}

void QORAppManageViewController::updateSelectedApp() {
    qor::Workspace::openURL(kStoreUpdatesURL);
}

QString QORAppManageViewController::uninstallRelatedSentence(const QORInstalledAppRecord& app) {
    // An unloaded list says nothing about how many files exist, so it counts as 0 and leads to the
    // general sentence.
    const qsizetype count = app.relatedPathsLoaded() ? app.relatedPaths().size() : 0;
    if (count > 0) {
        return QStringLiteral("This also removes %1 related file(s) and folder(s) from your Library folders.")
            .arg(count);
    }
    return QStringLiteral("Related support files in your Library folders will be removed when found.");
}

void QORAppManageViewController::uninstallSelectedApp() {
    // A pointer of its own, so the alert and the callback keep to this record even if the
    // selection changes meanwhile.
    const QORInstalledAppRecordPtr app = selectedApp_;
    if (!app || app->bundlePath().isEmpty() || app->source() == QORInstalledAppSourceSystem) {
        return;
    }
    qor::AlertRequest confirmation;
    confirmation.style = qor::AlertRequest::Style::Warning;
    confirmation.messageText = QStringLiteral("Uninstall “%1”?").arg(qor::singleLineText(app->name()));
    confirmation.informativeText =
        QStringLiteral("%1 The application bundle and its support files will be moved to the Trash.")
            .arg(uninstallRelatedSentence(*app));
    confirmation.buttonTitles = {QStringLiteral("Uninstall"), QStringLiteral("Cancel")};
    // The answer is the index into buttonTitles: 0 is "Uninstall", and any other value cancels.
    // Reordering the titles means changing this test.
    if (qor::SystemInteraction::shared().runAlert(confirmation, rootView_->window()) != 0) {
        return;
    }
    // Stays off while the removal runs, so a second click cannot start another one; the failure
    // path turns it on again.
    uninstallButton_->setEnabled(false);
    // Becomes null when the controller is destroyed, and a late callback then does nothing.
    QPointer<QORAppManageViewController> screen(this);
    QORSystemInfo::shared().uninstallApp(
        app, [screen, app](bool success, quint64 removedCount, const std::optional<QORError>& error) {
            if (screen) {
                screen->uninstallDidFinish(app, success, removedCount, error);
            }
        });
}

quint64 QORAppManageViewController::totalBytesForApps(const QORInstalledAppList& apps) {
    quint64 bytes = 0;
    for (const QORInstalledAppRecordPtr& app : apps) {
        const quint64 total = app->totalSizeBytes();
        // A total of 0 counts as not known, and the bundle's own size is used: a total of 0 with a
        // bundle of 50 adds 50, a total of 80 adds 80.
        bytes += total != 0 ? total : app->bundleSizeBytes();
    }
    return bytes;
}

void QORAppManageViewController::uninstallDidFinish(const QORInstalledAppRecordPtr& app, bool success,
                                                    quint64 removedCount,
                                                    const std::optional<QORError>& error) {
    if (!success) {
        // The selection may be another application by now, so the button comes back just when the
        // current one passes the same tests as in uninstallSelectedApp.
        if (selectedApp_ && selectedApp_->source() != QORInstalledAppSourceSystem &&
            !selectedApp_->bundlePath().isEmpty()) {
            uninstallButton_->setEnabled(true);
        }
        qor::AlertRequest failure;
        failure.style = qor::AlertRequest::Style::Warning;
        failure.messageText = QStringLiteral("Uninstall failed");
        failure.informativeText = error && !error->localizedDescription.isEmpty()
                                      ? error->localizedDescription
                                      : QStringLiteral("Could not remove the application.");
        qor::SystemInteraction::shared().runAlert(failure, rootView_->window());
        return;
    }
    // Matching by identifier rather than by pointer still finds the application if its record
    // object was replaced meanwhile.
    const QString identifier = app->bundleIdentifier();
    allApps_.removeIf([&identifier](const QORInstalledAppRecordPtr& each) {
        return each->bundleIdentifier() == identifier;
    });
    selectedApp_ = nullptr;
    // Comes after the removal from allApps_, so the cache and the rebuilt rows work from the same
    // shortened list.
    QORSystemInfo::shared().updateCachedAppInventoryWithApps(allApps_);
    applyActiveFilterKeepingSelection(false);
    rebuildAppRows();
    updateDetailPanelWithApp(selectedApp_);
    summaryLabel_->setText(QStringLiteral("%1 apps · %2 total")
                               .arg(QORSystemInfo::formatCount(quint64(allApps_.size())),
                                    QORSystemInfo::formatBytesShort(totalBytesForApps(allApps_))));
    // Success together with an error text means a partial removal. The alert comes last, so the
    // screen behind it is already up to date.
    if (error && !error->localizedDescription.isEmpty()) {
        qor::AlertRequest partial;
        partial.style = qor::AlertRequest::Style::Informational;
        partial.messageText = QStringLiteral("Removed %1 item(s)").arg(removedCount);
        partial.informativeText = error->localizedDescription;
        qor::SystemInteraction::shared().runAlert(partial, rootView_->window());
    }
}
