/*
 * Builds the eraser panel and runs its job: the dropped paths are checked, confirmed by the user
 * and handed to the utilities manager with a number of passes. While the job runs, its progress
 * texts go to the status label, and its end resets the button, the status and, if unchanged, the
 * list. The running flag and the list generation belong to the screen and not to the panel, so
 * both stay valid when the panel is rebuilt during a job.
 */
#include "screens/utilities/QORUtilitiesViewController.h"

#include "engine/utilities/QORUtilitiesManager.h"
#include "kit/KitViews.h"
#include "kit/QORColors.h"
#include "kit/QORDashedDropZoneView.h"
#include "kit/QORViewFactories.h"
#include "kit/SystemInteraction.h"
#include "platform/files/FilePaths.h"

#include <QComboBox>
#include <QGridLayout>
#include <QVBoxLayout>

using qor::FontWeight;

namespace {

const QString kErasing = QStringLiteral("Erasing…");

} // namespace

// Maps the popup's position to a pass count: 0 gives 1, 1 gives 3 and 2 gives 7. The cases follow
// the order of the titles in eraserDetailView and must change with it. Any other index, such as -1
// for no selection or a missing popup, gives a single pass.
quint64 QORUtilitiesViewController::passesForMethodIndex(int index) {
    switch (index) {
    case 1:
        return 3;
    case 2:
        return 7;
    default:
        return 1;
    }
}

QWidget* QORUtilitiesViewController::eraserDetailView() {
    // Matches the empty drop zone built below. The raised generation also detaches a job that is
    // still running, so its end will not clear a list dropped into the new panel.
    setEraserPaths({});
    auto* panel = new QWidget;
    auto* layout = new QGridLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setHorizontalSpacing(16);
    layout->setVerticalSpacing(0);

    eraserDropZone_ =
        new QORDashedDropZoneView(QStringLiteral("eraser.fill"),
                                  QStringLiteral("Drag files, folders, or a volume here to securely erase"));
    eraserDropZone_->setFixedHeight(180);
    QPointer<QORUtilitiesViewController> weak(this);
    eraserDropZone_->setOnPathsChanged([weak](const QStringList& paths) {
        if (weak) {
            weak->setEraserPaths(paths);
        }
    });
    layout->addWidget(eraserDropZone_, 0, 0, 1, 2);
    // Rows 1, 3 and 5 hold no widgets and serve as gaps of different heights, which is why the
    // vertical spacing is 0. Row 7 takes up the spare height.
    layout->setRowMinimumHeight(1, 16);
    layout->addWidget(
        QORMakeLabel(QStringLiteral("Erase Method"), QORColors::zinc500(), 11, FontWeight::Medium), 2, 0);
    layout->setRowMinimumHeight(3, 6);

    eraserMethodPopup_ =
        QORMakePopUpButton({QStringLiteral("Quick Erase (1-pass)"), QStringLiteral("Secure Erase (3-pass)"),
                            QStringLiteral("DoD 5220.22-M (7-pass)")},
                           12);
    eraserMethodPopup_->setFixedHeight(28);
    layout->addWidget(eraserMethodPopup_, 4, 0);

    eraseButton_ = QORMakeFilledButton(QStringLiteral("Erase Permanently"),
                                       QORColors::colorWithHex(0xFEE2E2, 1), QORColors::rose600(), 12);
    eraseButton_->setSymbolName(QStringLiteral("trash.fill"));
    eraseButton_->setMinimumWidth(160);
    eraseButton_->setFixedHeight(32);
    eraseButton_->setEnabled(!eraseJobRunning_);
    connect(eraseButton_, &QPushButton::clicked, this, [this] { erasePermanentlyClicked(); });
    layout->addWidget(eraseButton_, 4, 1, Qt::AlignVCenter);
    layout->setRowMinimumHeight(5, 6);

    // A panel rebuilt during a job shows the erasing text at once, together with the disabled
    // button, until the next progress text replaces it.
    eraserStatusLabel_ =
        QORMakeLabel(eraseJobRunning_ ? kErasing : QString(), QORColors::zinc500(), 11, FontWeight::Regular);
    eraserStatusLabel_->setElideMode(Qt::ElideMiddle);
    layout->addWidget(eraserStatusLabel_, 6, 0, 1, 2);
    layout->setRowStretch(7, 1);
    layout->setColumnStretch(0, 1);
    return panel;
}

// Each change of the list passes through here, because eraseFinished relies on the counter to
// notice it, even if the new list holds the same paths.
void QORUtilitiesViewController::setEraserPaths(const QStringList& paths) {
    eraserPaths_ = paths;
    ++eraserListGeneration_;
}

void QORUtilitiesViewController::setEraserStatus(const QString& text) {
    if (eraserStatusLabel_) {
        eraserStatusLabel_->setText(qor::singleLineText(text));
    }
}

void QORUtilitiesViewController::erasePermanentlyClicked() {
    if (eraseJobRunning_) {
        return;
    }
    QORUtilitiesManager& manager = QORUtilitiesManager::sharedManager();
    if (eraserPaths_.isEmpty()) {
        showErrorAlert(QStringLiteral("Drag files, folders, or a volume into the erase area first."));
        return;
    }
    // The whole list is checked before the user is asked: one protected path refuses all of them,
    // and nothing is erased.
    for (const QString& path : std::as_const(eraserPaths_)) {
        if (manager.isProtectedSystemPath(path)) {
            showErrorAlert(
                QStringLiteral("Cannot erase protected path: %1").arg(qor::files::lastPathComponent(path)));
            return;
        }
    }
    // One volume among several files is enough to select the volume wording of the warning.
    bool anyVolume = false;
    for (const QString& path : std::as_const(eraserPaths_)) {
        anyVolume = manager.isVolumeMountPoint(path) || anyVolume;
    }
    qor::AlertRequest confirm;
    confirm.style = qor::AlertRequest::Style::Critical;
    confirm.messageText = QStringLiteral("Permanently erase selected items?");
    confirm.informativeText =
        anyVolume ? QStringLiteral(
                        "All files on the selected volume will be securely overwritten and deleted. This "
                        "cannot be undone.")
                  : QStringLiteral(
                        "Selected files and folders will be securely overwritten and deleted. This cannot "
                        "be undone.");
    confirm.buttonTitles = {QStringLiteral("Erase"), QStringLiteral("Cancel")};
    // Only result 0, the position of Erase in buttonTitles, goes on. Up to this point neither the
    // status nor the running flag has been touched, so cancelling needs no undoing.
    if (qor::SystemInteraction::shared().runAlert(confirm, view() ? view()->window() : nullptr) != 0) {
        return;
    }
    const quint64 passes = passesForMethodIndex(eraserMethodPopup_ ? eraserMethodPopup_->currentIndex() : -1);
    setEraserStatus(kErasing);
    // Set before the call below, so that a completion arriving at once would not be overwritten by
    // a late true.
    eraseJobRunning_ = true;
    if (eraseButton_) {
        eraseButton_->setEnabled(false);
    }
    const quint64 listGeneration = eraserListGeneration_;
    QPointer<QORUtilitiesViewController> weak(this);
    manager.secureErasePaths(
        QStringList(eraserPaths_), passes,
        [weak](const QString& text) {
            // Progress is not compared with the list generation: it describes the running job and
            // is shown even after a new list was dropped. eraseFinished then blanks the status if
            // the list has changed.
            if (weak) {
                weak->setEraserStatus(text);
            }
        },
        [weak, listGeneration](bool success, const std::optional<QORError>& error) {
            if (weak) {
                weak->eraseFinished(listGeneration, success, error);
            }
        });
}

void QORUtilitiesViewController::eraseFinished(quint64 listGeneration, bool success,
                                               const std::optional<QORError>& error) {
    eraseJobRunning_ = false;
    if (eraseButton_) {
        eraseButton_->setEnabled(true);
    }
    // A list chosen after the job started is neither cleared nor described by its outcome.
    const bool sameList = listGeneration == eraserListGeneration_;
    // Example: started at generation 3 and still 3 now, the list is cleared and the completion
    // shown; after a new drop made it 4, the status is blanked and the list stays.
    if (success) {
        setEraserStatus(sameList ? QStringLiteral("Erase completed.") : QString());
        if (sameList) {
            setEraserPaths({});
            if (eraserDropZone_) {
                eraserDropZone_->setDroppedPaths({});
                eraserDropZone_->updateStatusLabel();
            }
        }
        return;
    }
    setEraserStatus(sameList ? QStringLiteral("Erase failed.") : QString());
    // Shown even when the list has changed, since the status label stays blank then and the
    // failure would otherwise go unnoticed.
    showErrorAlert(error && !error->localizedDescription.isEmpty() ? error->localizedDescription
                                                                   : QStringLiteral("Erase failed."));
}
