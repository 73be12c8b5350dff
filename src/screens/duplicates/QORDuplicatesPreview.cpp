/*
 * Fills the preview card from the scan snapshot and the highlighted group. rebuildPreview picks
 * one of three states, scanning, no group or a list of copies, and in the last it builds one row
 * per copy and starts loading the picture. The picture arrives later through a callback, which
 * uses it only if the same load and the same group are still current. Ticking a row changes the
 * group's kept set, the same set that the removals and the action buttons read.
 */
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORChartViews.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "kit/SystemInteraction.h"
#include "platform/formatting/Formatting.h"
#include "screens/duplicates/QORDuplicatesViewController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>

// The preview card of the highlighted group: one row per copy, each to keep or to remove, and the
// picture of the newest copy, decoded off the main thread at about the size of the image well.

QSize QORDuplicatesViewController::previewImageFillSize() {
    // The well is 200 points high and, in a wide window, up to about 600 wide; twice that covers
    // a high-density screen.
    return QSize(1200, 400);
}

void QORDuplicatesViewController::showPreviewPlaceholder() {
    previewIconView_->show();
    previewImageView_->setContentsImage(QImage());
}

// Each call starts from an empty stack and the placeholder icon, so neither early return can leave
// rows or a picture of an earlier group on the card.
void QORDuplicatesViewController::rebuildPreview() {
    clearStack(previewPathStack_);
    showPreviewPlaceholder();
    QLayout* stack = previewPathStack_->layout();
    if (snapshot_ && snapshot_->isScanning) {
        previewTitleLabel_->setText(QStringLiteral("Scanning…"));
        stack->addWidget(placeholderRow(snapshot_->statusText.value_or(
            QStringLiteral("Scanning selected folders for duplicate files…"))));
        return;
    }
    if (!selectedGroup_) {
        previewTitleLabel_->setText(QStringLiteral("Preview"));
        stack->addWidget(placeholderRow(QStringLiteral("Select a duplicate group to preview copies")));
        return;
    }
    const QORDuplicateGroup group = *selectedGroup_;
    previewTitleLabel_->setText(QStringLiteral("Preview · %1 · %2")
                                    .arg(group.fileName, QORSystemInfo::formatBytesShort(group.fileSize)));
    // For a group seen for the first time this call also stores the default choice, which keeps
    // the first copy.
    const QSet<QString> kept = keptPathsForGroup(group);
    for (const QORDuplicateFileRecord& record : group.files) {
        const QString date =
            record.modificationDate.isValid()
                ? qor::format::dateStyle(record.modificationDate, qor::format::DateStyle::Medium,
                                         qor::format::DateStyle::None)
                : QStringLiteral("—");
        stack->addWidget(previewPath(QORSystemInfo::shared().shortenHomePath(record.path), record.path, date,
                                     QORSystemInfo::formatBytesShort(record.bytes),
                                     kept.contains(record.path)));
    }
    if (!group.files.isEmpty() && !group.files.first().path.isEmpty()) {
        startPreviewImageLoad(group);
    }
}

void QORDuplicatesViewController::startPreviewImageLoad(const QORDuplicateGroup& group) {
    // Each load takes a new number, which outdates the ones before it: if load 6 starts while load
    // 5 is still decoding, the result of 5 is dropped when it comes in.
    const quint64 number = ++previewLoadToken_;
    const QString hashKey = group.hashKey;
    QPointer<QORDuplicatesViewController> screen(this);
    qor::SystemInteraction::shared().loadImageScaledToFill(
        group.files.first().path, previewImageFillSize(), [screen, number, hashKey](const QImage& image) {
            // The number alone is not enough. The highlight can be cleared, or move to a group
            // that starts no load, without the number changing, so the group's key is compared
            // too.
            if (!screen || number != screen->previewLoadToken_ || !screen->selectedGroup_ ||
                screen->selectedGroup_->hashKey != hashKey) {
                return;
            }
            if (image.isNull()) {
                screen->showPreviewPlaceholder();
                return;
            }
            screen->previewIconView_->hide();
            screen->previewImageView_->setContentsImage(image);
        });
}

QWidget* QORDuplicatesViewController::previewPath(const QString& shortenedPath, const QString& fullPath,
                                                  const QString& date, const QString& size, bool keep) {
    auto* row = new qor::LayerView;
    row->setObjectName(QStringLiteral("copyRow"));
    row->setProperty("fullPath", fullPath);
    row->setFixedHeight(28);
    updatePreviewRowStyle(row, keep);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 0, 6, 0);
    line->setSpacing(0);

    auto* checkbox = new QCheckBox;
    // A tick means remove, so the box shows the opposite of keep.
    checkbox->setChecked(!keep);
    // The clicked signal comes from the user's clicks and not from setChecked, so setting the
    // initial state changes no choice.
    connect(checkbox, &QCheckBox::clicked, this,
            [this, checkbox, fullPath, row] { togglePreviewSelection(checkbox, fullPath, row); });
    line->addWidget(checkbox, 0, Qt::AlignVCenter);
    line->addSpacing(6);
    qor::Label* pathLabel = QORMakeLabel(shortenedPath, QORColors::zinc600(), 11, qor::FontWeight::Regular);
    // The ignored width lets the layout squeeze a long path instead of widening the card; the
    // tooltip holds the full path.
    pathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    qor::setPlainToolTip(pathLabel, fullPath);
    line->addWidget(pathLabel, 1, Qt::AlignVCenter);
    line->addSpacing(8);
    qor::Label* sizeLabel = QORMakeLabel(size, QORColors::zinc500(), 11, qor::FontWeight::Medium);
    sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The minimum lines up the column across rows and still grows for a long text: a hint of 40
    // gives 52, a hint of 60 gives 60.
    sizeLabel->setMinimumWidth(std::max(52, sizeLabel->sizeHint().width()));
    line->addWidget(sizeLabel, 0, Qt::AlignVCenter);
    line->addSpacing(10);
    qor::Label* dateLabel = QORMakeLabel(date, QORColors::zinc400(), 11, qor::FontWeight::Regular);
    dateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dateLabel->setMinimumWidth(std::max(72, dateLabel->sizeHint().width()));
    line->addWidget(dateLabel, 0, Qt::AlignVCenter);
    return row;
}

void QORDuplicatesViewController::updatePreviewRowStyle(qor::LayerView* row, bool kept) {
    if (row == nullptr) {
        return;
    }
    row->setBackgroundColor(kept ? QORColors::successHighlightBackground() : QColor(Qt::transparent));
    row->setCornerRadius(kept ? 4 : 0);
}

void QORDuplicatesViewController::togglePreviewSelection(QCheckBox* checkbox, const QString& fullPath,
                                                         qor::LayerView* row) {
    if (checkbox == nullptr || fullPath.isEmpty() || !selectedGroup_) {
        return;
    }
    // This is a reference to the stored set, so the edit lasts beyond this call. Unticking puts a
    // copy back among the kept ones, and ticking every row leaves an empty set, which counts as a
    // choice and is not replaced by the default.
    QSet<QString>& kept = keptPathsForGroup(*selectedGroup_);
    if (checkbox->isChecked()) {
        kept.remove(fullPath);
    } else {
        kept.insert(fullPath);
    }
    updatePreviewRowStyle(row, !checkbox->isChecked());
    updateActionButtons();
}
