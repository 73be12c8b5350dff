/*
 * Takes in scan snapshots, settles what is selected in them and builds the chips, rows and button
 * texts from the result. A snapshot enters through applySnapshot, which repairs the selection
 * first and then queues rebuildResultsUI on the main queue. Clicks on chips, rows and checkboxes
 * change the selection and rebuild just the parts that depend on it. Checked groups and kept
 * copies are stored by hash key, not by pointer, so they can outlive the snapshot they were made
 * in. The kept set of a group is created the first time something asks for it.
 */
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "platform/dispatch/DispatchQueue.h"
#include "screens/duplicates/QORDuplicatesViewController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

// The results: the snapshot shown, the category chips, the group list with its header, the
// path bar and the state of both remove buttons; and the selection state they share with the
// preview and the removals (the category shown, the highlighted group, the checked groups, the
// copies kept in each group).

namespace {

// Limits the widgets built for one category, not the selection: totals, the header checkbox and
// the removals still cover the groups beyond it.
constexpr qsizetype kMaximumGroupRows = 80;
// A 12 point chip title may thus shrink to 8.4 points, and the 10.5 point line under it to 7.35.
constexpr double kChipTextMinimumScale = 0.7;
// Also the category chosen when no category has any groups.
const QString kPhotos = QStringLiteral("photos");

// A row that reports a click anywhere on it that no child control took.
class ClickableRow : public qor::LayerView {
public:
    explicit ClickableRow(std::function<void()> onClick) : onClick_(std::move(onClick)) {}

protected:
    // The press has to be accepted here, since Qt sends the release to the widget that took the
    // press; if it were passed on, the release handler would not run.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Releasing outside the row cancels the click, as with a button, and an empty callback is
        // allowed.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) {
            onClick_();
        }
    }

private:
    std::function<void()> onClick_;
};

QString thumbnailSymbolForCategory(const QString& categoryType) {
    if (categoryType == kPhotos || categoryType == QStringLiteral("images")) {
        return QStringLiteral("photo");
    }
    if (categoryType == QStringLiteral("videos")) {
        return QStringLiteral("film");
    }
    if (categoryType == QStringLiteral("audios")) {
        return QStringLiteral("music.note");
    }
    if (categoryType == QStringLiteral("archives")) {
        return QStringLiteral("doc.zipper");
    }
    return QStringLiteral("doc");
}

} // namespace

void QORDuplicatesViewController::clearStack(QWidget* stack) {
    qor::removeAllViews(stack->layout());
}

// ----- Snapshot -----

void QORDuplicatesViewController::applySnapshot(const std::optional<QORDuplicateSnapshot>& snapshot) {
    // An empty optional changes nothing: the results shown and the selection stay.
    if (!snapshot) {
        return;
    }
    snapshot_ = *snapshot;
    const QORDuplicateCategorySummary* selected =
        selectedCategoryType_ ? categorySummaryForType(*selectedCategoryType_) : nullptr;
    // The user's category stays as long as it still has groups; otherwise the first one with
    // groups takes over. This comes before the group is chosen below, because that choice reads
    // the selected category.
    if (selected == nullptr || selected->groupCount == 0) {
        selectedCategoryType_ = firstCategoryTypeWithGroupsInSnapshot(*snapshot_);
    }
    // Once a scan has ended with nothing checked, every group in every category starts out
    // checked. A set that already holds keys is left as it is.
    if (!snapshot_->isScanning && selectedGroupKeys_.isEmpty()) {
        for (const QORDuplicateCategorySummary& summary : std::as_const(snapshot_->categories)) {
            for (const QORDuplicateGroup& group : summary.groups) {
                selectedGroupKeys_.insert(group.hashKey);
            }
        }
    }
    // The highlighted group is a copy held by this screen, so it would outlive a snapshot that no
    // longer lists it. It is looked up by key and dropped when gone, and the first group of the
    // category then takes its place.
    if (selectedGroup_ && groupWithHashKey(selectedGroup_->hashKey) == nullptr) {
        selectedGroup_.reset();
    }
    if (!selectedGroup_) {
        const QList<QORDuplicateGroup> groups = groupsForSelectedCategory();
        if (!groups.isEmpty()) {
            selectedGroup_ = groups.first();
        }
    }
    scheduleResultsRebuild();
}

// Snapshots applied in one turn of the main queue cause one rebuild: a newer request replaces
// the pending one.
void QORDuplicatesViewController::scheduleResultsRebuild() {
    const quint64 number = ++pendingRebuild_;
    // The queued block may run after the screen is destroyed; the guarded pointer is null by then
    // and the block does nothing.
    QPointer<QORDuplicatesViewController> screen(this);
    qor::mainQueue()->async([screen, number] {
        if (screen && screen->pendingRebuild_ == number) {
            screen->rebuildResultsUI();
        }
    });
}

void QORDuplicatesViewController::rebuildResultsUI() {
    // While the results are not showing, a request is dropped and not kept for later.
    if (!snapshot_ || !showingResults_) {
        return;
    }
    updateInlineScanProgress();
    // Painting is off while the parts are emptied and refilled, so no half-built state appears.
    // Any early return added before the matching call below would leave the whole view frozen.
    rootView_->setUpdatesEnabled(false);
    rebuildTypeFilters();
    rebuildList();
    rebuildPreview();
    updateActionButtons();
    rootView_->setUpdatesEnabled(true);
}

// Goes by the order of the snapshot's categories. The result is a type even when no category has
// groups, so callers can store it without a check, but it need not match a category that is in the
// snapshot.
QString
QORDuplicatesViewController::firstCategoryTypeWithGroupsInSnapshot(const QORDuplicateSnapshot& snapshot) {
    for (const QORDuplicateCategorySummary& summary : snapshot.categories) {
        if (summary.groupCount > 0) {
            return summary.categoryType;
        }
    }
    return kPhotos;
}

// The pointer leads into snapshot_ itself, so it must not be kept across a new snapshot or a
// change to the list of categories.
QORDuplicateCategorySummary*
QORDuplicatesViewController::categorySummaryForType(const QString& categoryType) {
    if (!snapshot_) {
        return nullptr;
    }
    for (QORDuplicateCategorySummary& summary : snapshot_->categories) {
        if (summary.categoryType == categoryType) {
            return &summary;
        }
    }
    return nullptr;
}

// Searches all categories, not just the one shown. The pointer leads into snapshot_ and holds only
// until the groups change; null means that the group has left the results.
const QORDuplicateGroup* QORDuplicatesViewController::groupWithHashKey(const QString& hashKey) const {
    if (!snapshot_) {
        return nullptr;
    }
    for (const QORDuplicateCategorySummary& summary : snapshot_->categories) {
        for (const QORDuplicateGroup& group : summary.groups) {
            if (group.hashKey == hashKey) {
                return &group;
            }
        }
    }
    return nullptr;
}

// Returns a list of its own, so callers can go on using it after the snapshot is edited. No
// snapshot, no selected category and an unknown type all give an empty list.
QList<QORDuplicateGroup> QORDuplicatesViewController::groupsForSelectedCategory() const {
    if (!snapshot_ || !selectedCategoryType_) {
        return {};
    }
    for (const QORDuplicateCategorySummary& summary : snapshot_->categories) {
        if (summary.categoryType == *selectedCategoryType_) {
            return summary.groups;
        }
    }
    return {};
}

// ----- Kept copies -----

QSet<QString>& QORDuplicatesViewController::keptPathsForGroup(const QORDuplicateGroup& group) {
    // A stored entry wins even when it is empty, because an empty set means that the user marked
    // every copy for removal. The default is made only when there is no entry at all.
    auto found = keptPathsByGroupKey_.find(group.hashKey);
    if (found == keptPathsByGroupKey_.end()) {
        QSet<QString> kept;
        // By default the first copy in the group's list is kept: for files a, b and c the set
        // starts as {a}, which leaves b and c to remove.
        if (!group.files.isEmpty() && !group.files.first().path.isEmpty()) {
            kept.insert(group.files.first().path);
        }
        found = keptPathsByGroupKey_.insert(group.hashKey, kept);
    }
    // The caller gets the stored set itself. Code that only reads takes a copy of it, while the
    // preview's checkboxes write through the reference.
    return found.value();
}

// Null is accepted and gives an empty list, which lets updateActionButtons pass on a missing
// highlight without a check of its own.
QStringList QORDuplicatesViewController::removablePathsForGroup(const QORDuplicateGroup* group) {
    if (group == nullptr) {
        return {};
    }
    const QSet<QString> kept = keptPathsForGroup(*group);
    QStringList paths;
    for (const QORDuplicateFileRecord& record : group->files) {
        if (!kept.contains(record.path)) {
            paths.append(record.path);
        }
    }
    return paths;
}

// Adds up the copies that are really marked, across all categories, and so can differ from the
// reclaimable figures in the summaries. A checked group of three 10 MB copies counts 20 MB with
// one kept, 30 MB with none kept and 0 with all kept.
quint64 QORDuplicatesViewController::removableBytesForSelectedGroups() {
    if (!snapshot_) {
        return 0;
    }
    quint64 bytes = 0;
    for (const QORDuplicateCategorySummary& summary : std::as_const(snapshot_->categories)) {
        for (const QORDuplicateGroup& group : summary.groups) {
            if (!selectedGroupKeys_.contains(group.hashKey)) {
                continue;
            }
            const QSet<QString> kept = keptPathsForGroup(group);
            for (const QORDuplicateFileRecord& record : group.files) {
                if (!kept.contains(record.path)) {
                    bytes += record.bytes;
                }
            }
        }
    }
    return bytes;
}

// ----- Chips -----

void QORDuplicatesViewController::rebuildTypeFilters() {
    clearStack(typeFiltersStack_);
    if (!snapshot_) {
        return;
    }
    // The cast relies on the chip container having been given a horizontal box layout; addWidget
    // with a stretch factor is not part of the plain QLayout interface.
    auto* row = static_cast<QHBoxLayout*>(typeFiltersStack_->layout());
    for (const QORDuplicateCategorySummary& summary : std::as_const(snapshot_->categories)) {
        const QString meta = QStringLiteral("%1 groups · %2")
                                 .arg(QORSystemInfo::formatCount(summary.groupCount),
                                      QORSystemInfo::formatBytesShort(summary.reclaimableBytes));
        // The equal stretch of 1, together with the ignored width of each chip, shares the row
        // evenly however long the names are.
        row->addWidget(typeChipButton(summary.symbol, summary.name, meta,
                                      selectedCategoryType_ == summary.categoryType, summary.categoryType),
                       1);
    }
}

QWidget* QORDuplicatesViewController::typeChipButton(const QString& symbol, const QString& name,
                                                     const QString& meta, bool selected,
                                                     const QString& categoryType) {
    auto* chip = new QPushButton;
    chip->setObjectName(QStringLiteral("categoryChip"));
    chip->setProperty("categoryType", categoryType);
    chip->setFlat(true);
    chip->setFixedHeight(48);
    chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    chip->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    // The type is captured by value because the summary it came from may have been replaced by the
    // time of the click.
    connect(chip, &QPushButton::clicked, this, [this, categoryType] {
        if (!categoryType.isEmpty()) {
            selectCategory(categoryType);
        }
    });

    auto* card = new qor::LayerView;
    // The card covers the whole button, so it has to let mouse events through for the button to
    // get its clicks.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->setCornerRadius(8);
    card->setBackgroundColor(selected ? QORColors::filterChipBackground() : QORColors::cardBackground());
    card->setBorder(selected ? QORColors::blue500() : QORColors::borderColor(), 1);
    auto* fill = new QVBoxLayout(chip);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(card);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 8, 8, 6);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(
        QORMakeFirstAvailableSymbolImageView({symbol, QStringLiteral("doc")},
                                             selected ? QORColors::blue600() : QORColors::zinc500(), 12),
        0, Qt::AlignVCenter);
    // Six chips share the row: their texts shrink a little before they are cut.
    qor::Label* title = QORMakeLabel(name, QORColors::zinc800(), 12, qor::FontWeight::Semibold);
    title->setObjectName(QStringLiteral("chipTitle"));
    title->setMinimumScaleFactor(kChipTextMinimumScale);
    top->addWidget(title, 1, Qt::AlignVCenter);
    layout->addLayout(top);
    auto* metaRow = new QHBoxLayout;
    // The sum is 22: the symbol's size of 12, the top row's spacing of 6 and 4 more. A change to
    // either of the first two has to be made here as well.
    metaRow->setContentsMargins(12 + 4 + 6, 0, 0, 0); // under the name
    qor::Label* metaLabel = QORMakeLabel(meta, QORColors::zinc500(), 10.5, qor::FontWeight::Regular);
    metaLabel->setObjectName(QStringLiteral("chipMeta"));
    metaLabel->setMinimumScaleFactor(kChipTextMinimumScale);
    metaRow->addWidget(metaLabel);
    layout->addLayout(metaRow);
    layout->addStretch(1);
    return chip;
}

// ----- List -----

void QORDuplicatesViewController::rebuildList() {
    clearStack(listStack_);
    QLayout* stack = listStack_->layout();
    if (!snapshot_) {
        return;
    }
    // During a scan the list stays empty and the header checkbox is off, so groups cannot be
    // checked in bulk before the results are final.
    if (snapshot_->isScanning) {
        listSummaryLabel_->setText(QStringLiteral("Scanning…"));
        headerCheckbox_->setEnabled(false);
        return;
    }
    const QList<QORDuplicateGroup> groups = groupsForSelectedCategory();
    if (groups.isEmpty()) {
        // The status text, when there is one, takes precedence; after the last group has been
        // removed it reads "No duplicate files found".
        listSummaryLabel_->setText(
            snapshot_->statusText.value_or(QStringLiteral("No duplicate groups in this category")));
        stack->addWidget(placeholderRow(QStringLiteral("No duplicate files found in this category")));
        headerCheckbox_->setEnabled(false);
        return;
    }
    headerCheckbox_->setEnabled(true);
    // Needs no null check: the list of groups above is not empty, so a category is selected and
    // its summary is in this same snapshot.
    const QORDuplicateCategorySummary* summary = categorySummaryForType(*selectedCategoryType_);
    listSummaryLabel_->setText(QStringLiteral("%1 duplicate groups · %2 recoverable")
                                   .arg(QORSystemInfo::formatCount(summary->groupCount),
                                        QORSystemInfo::formatBytesShort(summary->reclaimableBytes)));
    // With 200 groups, 80 rows are built and a last row says "Showing 80 of 200 groups"; with 80
    // or fewer that note is left out.
    const qsizetype shown = std::min(groups.size(), kMaximumGroupRows);
    for (qsizetype i = 0; i < shown; ++i) {
        const QORDuplicateGroup& group = groups.at(i);
        stack->addWidget(duplicateRowForGroup(group, selectedGroupKeys_.contains(group.hashKey),
                                              selectedGroup_ && selectedGroup_->hashKey == group.hashKey));
    }
    if (groups.size() > kMaximumGroupRows) {
        stack->addWidget(placeholderRow(QStringLiteral("Showing %1 of %2 groups")
                                            .arg(kMaximumGroupRows)
                                            .arg(QORSystemInfo::formatCount(quint64(groups.size())))));
    }
    // Counts over the whole category, rows beyond the limit included: with 200 groups of which 80
    // are checked, the header shows the partial state even if every visible row is ticked.
    const qsizetype checked =
        std::count_if(groups.cbegin(), groups.cend(), [this](const QORDuplicateGroup& group) {
            return selectedGroupKeys_.contains(group.hashKey);
        });
    // Setting the partial state also makes a QCheckBox tristate from then on, which
    // toggleAllGroups has to allow for.
    headerCheckbox_->setCheckState(checked == groups.size() ? Qt::Checked
                                   : checked > 0            ? Qt::PartiallyChecked
                                                            : Qt::Unchecked);
}

// Used by the group list and by the preview card. The height equals that of a group row, so a note
// fits in among the rows.
QWidget* QORDuplicatesViewController::placeholderRow(const QString& text) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("placeholderRow"));
    row->setFixedHeight(52);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    qor::Label* label = QORMakeLabel(text, QORColors::zinc500(), 12, qor::FontWeight::Regular);
    label->setObjectName(QStringLiteral("placeholderText"));
    layout->addWidget(label, 1, Qt::AlignVCenter);
    return row;
}

// Shows a symbol for the category and reads no file, which keeps building up to 80 rows cheap.
QWidget* QORDuplicatesViewController::thumbnailForGroup(const QORDuplicateGroup& group) {
    auto* tile = new qor::LayerView;
    tile->setFixedSize(36, 36);
    tile->setCornerRadius(6);
    tile->setBackgroundColor(QORColors::zinc100());
    tile->setBorder(QORColors::zinc100(), 1);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(QORMakeFirstAvailableSymbolImageView(
                          {thumbnailSymbolForCategory(group.categoryType), QStringLiteral("doc")},
                          QORColors::zinc400(), 14),
                      0, Qt::AlignCenter);
    return tile;
}

QWidget* QORDuplicatesViewController::duplicateRowForGroup(const QORDuplicateGroup& group, bool selected,
                                                           bool highlighted) {
    const QString hashKey = group.hashKey;
    // The row remembers only the key and looks the group up at the click, so it holds no pointer
    // into a snapshot that may have changed. If the group is gone, the click does nothing.
    auto* row = new ClickableRow([this, hashKey] {
        if (const QORDuplicateGroup* found = groupWithHashKey(hashKey)) {
            selectDuplicateGroup(*found);
        }
    });
    row->setObjectName(QStringLiteral("duplicateRow"));
    row->setProperty("hashKey", hashKey);
    row->setFixedHeight(52);
    if (highlighted) {
        row->setBackgroundColor(QORColors::selectionHighlightBackground());
    }
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(0);

    auto* checkbox = new QCheckBox;
    checkbox->setChecked(selected);
    // The checkbox takes its own clicks, so ticking a group does not also highlight it.
    connect(checkbox, &QCheckBox::clicked, this,
            [this, checkbox, hashKey] { toggleGroupSelection(checkbox, hashKey); });
    line->addWidget(checkbox, 0, Qt::AlignVCenter);
    line->addSpacing(8);
    line->addWidget(thumbnailForGroup(group), 0, Qt::AlignVCenter);
    line->addSpacing(10);

    const qsizetype copies = group.files.size();
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 8, 0);
    texts->setSpacing(2);
    texts->addWidget(QORMakeLabel(group.fileName, QORColors::zinc800(), 12.5, qor::FontWeight::Semibold));
    // The figures follow from the number of copies alone, not from the kept set: three copies read
    // "keep 1 · remove 2". The guard avoids a remove count of -1 for a group without files.
    texts->addWidget(QORMakeLabel(QStringLiteral("%1 each · %2 copies · keep 1 · remove %3")
                                      .arg(QORSystemInfo::formatBytesShort(group.fileSize))
                                      .arg(copies)
                                      .arg(copies > 0 ? copies - 1 : 0),
                                  QORColors::zinc500(), 10.5, qor::FontWeight::Regular));
    line->addLayout(texts, 1);

    const QString each = QORSystemInfo::formatBytesShort(group.fileSize);
    // Size on disk of all copies together, the kept one included: three copies of 10 MB show 30
    // MB.
    const QString total = QORSystemInfo::formatBytesShort(group.fileSize * quint64(copies));
    qor::Label* totalLabel = QORMakeLabel(total, QORColors::zinc600(), 11, qor::FontWeight::Medium);
    qor::setPlainToolTip(totalLabel, QStringLiteral("%1 per file · %2 total").arg(each, total));
    line->addWidget(totalLabel, 0, Qt::AlignVCenter);
    line->addSpacing(8);
    line->addWidget(
        QORMakeFirstAvailableSymbolImageView({QStringLiteral("chevron.right"), QStringLiteral("arrow.right")},
                                             QORColors::zinc400(), 10),
        0, Qt::AlignVCenter);
    outer->addLayout(line, 1);
    outer->addWidget(QORMakeSeparator());
    return row;
}

// ----- Buttons and path bar -----

void QORDuplicatesViewController::updateActionButtons() {
    if (!snapshot_) {
        return;
    }
    // The two buttons differ in scope. The first acts on the checked groups of all categories, the
    // second on the highlighted group alone, whether that group is checked or not. Both are off
    // during a scan and when there is nothing to remove.
    const quint64 removable = removableBytesForSelectedGroups();
    deleteButton_->setText(
        removable > 0
            ? QStringLiteral("Remove %1 of duplicates").arg(QORSystemInfo::formatBytesShort(removable))
            : QStringLiteral("Remove duplicates"));
    deleteButton_->setEnabled(removable > 0 && !snapshot_->isScanning);
    removeButton_->setText(QStringLiteral("Remove current duplicates"));
    const QORDuplicateGroup* highlighted = selectedGroup_ ? &*selectedGroup_ : nullptr;
    removeButton_->setEnabled(!removablePathsForGroup(highlighted).isEmpty() && !snapshot_->isScanning);
    // Comes last because the new texts, such as a longer byte figure, can change the width the
    // buttons need.
    updateTopToolbarButtonWidths();
}

void QORDuplicatesViewController::updatePathLabel() {
    QStringList shortened;
    for (const QString& path : std::as_const(scanPaths_)) {
        shortened.append(QORSystemInfo::shared().shortenHomePath(path));
    }
    pathLabel_->setText(shortened.isEmpty() ? QStringLiteral("No folders selected") : shortened.join(u", "));
}

// ----- Selection actions -----

void QORDuplicatesViewController::selectCategory(const QString& categoryType) {
    // The category has to be set before its groups are read. The highlight then moves to the first
    // of them, or to none, which makes the preview show its hint. Checked groups and kept copies
    // are not touched.
    selectedCategoryType_ = categoryType;
    const QList<QORDuplicateGroup> groups = groupsForSelectedCategory();
    selectedGroup_ = groups.isEmpty() ? std::nullopt : std::optional<QORDuplicateGroup>(groups.first());
    rebuildTypeFilters();
    rebuildList();
    rebuildPreview();
    updateActionButtons();
}

// The chips are left alone, since moving the highlight changes neither the category nor its
// figures.
void QORDuplicatesViewController::selectDuplicateGroup(const QORDuplicateGroup& group) {
    selectedGroup_ = group;
    rebuildList();
    rebuildPreview();
    updateActionButtons();
}

void QORDuplicatesViewController::toggleGroupSelection(QCheckBox* checkbox, const QString& hashKey) {
    if (checkbox == nullptr || hashKey.isEmpty()) {
        return;
    }
    if (checkbox->isChecked()) {
        selectedGroupKeys_.insert(hashKey);
    } else {
        selectedGroupKeys_.remove(hashKey);
    }
    // The list is rebuilt for the sake of the header checkbox, whose state depends on all groups
    // of the category. The preview stays as it is, because checking a group does not change which
    // of its copies are kept.
    rebuildList();
    updateActionButtons();
}

// Acts on every group of the shown category, also those beyond the row limit, and leaves the
// checks in other categories alone.
void QORDuplicatesViewController::toggleAllGroups() {
    const QList<QORDuplicateGroup> groups = groupsForSelectedCategory();
    if (groups.isEmpty()) {
        return;
    }
    // The click has already moved the box to its next state. Once tristate, it goes from unchecked
    // to partial, from partial to checked and from checked to unchecked, so partial has to count
    // as a request to check all; otherwise a click on the empty box would check nothing.
    const bool checkAll = headerCheckbox_->checkState() != Qt::Unchecked;
    for (const QORDuplicateGroup& group : groups) {
        if (checkAll) {
            selectedGroupKeys_.insert(group.hashKey);
        } else {
            selectedGroupKeys_.remove(group.hashKey);
        }
    }
    // Rebuilding also sets the header box from the stored keys, so a partial state left by the
    // click turns into checked.
    rebuildList();
    updateActionButtons();
}
