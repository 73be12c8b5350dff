/*
 * Turns the full app list into a filtered one, settles the selection within it and builds a row
 * widget for each app in it. A chip click changes the filter, then rebuilds the rows and the
 * detail panel; a row click sets the selection and does the same. Since records may be replaced by
 * new objects between snapshots, the selection is matched by bundle identifier. Rows place their
 * own children by fixed column offsets, which the header row shares, so headings and cells line
 * up.
 */
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "screens/apps/QORAppManageRows.h"
#include "screens/apps/QORAppManageViewController.h"

#include <QMouseEvent>
#include <QVBoxLayout>

// The left half: the filter chips, the column header, the rows built from the filtered list,
// and the selection carried across every rebuild by bundle identifier.

namespace qor {

// The handler may be empty, as it is for the header and placeholder rows; a click on these does
// nothing.
AppListRow::AppListRow(std::function<void()> onClick, QWidget* parent)
    : LayerView(parent), onClick_(std::move(onClick)) {}

// The row becomes the label's parent and owner. Cells are added before the row is shown, because
// Qt does not show a child added to a visible parent by itself.
void AppListRow::placeInColumn(Label* label, qint64 column) {
    label->setParent(this);
    label->setAlignment(QORAppManageViewController::columnAlignment(column) | Qt::AlignVCenter);
    label->setElideMode(Qt::ElideRight);
    columns_.append({label, column});
    layoutCells();
}

Label* AppListRow::cellInColumn(qint64 column) const {
    // Returns the first label placed in the column, or null if it has none.
    for (const auto& [label, placed] : columns_) {
        if (placed == column) {
            return label;
        }
    }
    return nullptr;
}

void AppListRow::resizeEvent(QResizeEvent* event) {
    LayerView::resizeEvent(event);
    layoutCells();
}

// There is no Qt layout in a row: this sets every position and runs again on each resize and each
// added cell. Children that are still null are skipped, so it works on half-built rows and on
// those without an icon or name.
void AppListRow::layoutCells() {
    const auto centred = [this](QWidget* view, int x, int width) {
        const int h = view->sizeHint().height();
        view->setGeometry(x, (height() - h) / 2, width, h);
    };
    for (const auto& [label, column] : columns_) {
        // Column 0 takes the label's natural width, which lets a placeholder text run across the
        // other columns. The rest get their fixed column width.
        const int x = qRound(QORAppManageViewController::columnOffset(column));
        const int width =
            column == 0 ? label->sizeHint().width() : qRound(QORAppManageViewController::columnWidth(column));
        centred(label, x, width);
    }
    if (iconView != nullptr) {
        iconView->move(16, (height() - iconView->height()) / 2);
    }
    if (nameLabel != nullptr) {
        // The text starts at 58, after the icon, and may be at most 112 wide. It thus ends by 170,
        // 4 before the Source column at 174.
        const int x = 16 + 32 + 10;
        const int width = std::min(nameLabel->sizeHint().width(), 170 - x);
        nameLabel->setGeometry(x, 9, width, nameLabel->sizeHint().height());
        if (versionLabel != nullptr) {
            // QRect::bottom() is the last pixel inside the label, so the first + 1 steps below it
            // and the second leaves a gap of one pixel. A name 15 high at y 9 ends at 23, and the
            // version starts at 25.
            versionLabel->setGeometry(x, nameLabel->geometry().bottom() + 1 + 1,
                                      std::min(versionLabel->sizeHint().width(), 170 - x),
                                      versionLabel->sizeHint().height());
        }
    }
    if (moreSymbol != nullptr) {
        moreSymbol->move(width() - 12 - moreSymbol->width(), (height() - moreSymbol->height()) / 2);
    }
    if (separator != nullptr) {
        separator->setGeometry(0, height() - 1, width(), 1);
    }
}

void AppListRow::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes the row receive the matching release and keeps the press from
    // going on to the parent.
    event->accept();
}

void AppListRow::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the row cancels the click, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) {
        // Must stay the last step: the handler rebuilds the list, which hides this row and
        // schedules its deletion.
        onClick_();
    }
}

} // namespace qor

// ----- Chips -----

qor::FilledButton* QORAppManageViewController::filterChip(const QString& title, bool active) {
    auto* chip = new qor::FilledButton(title);
    chip->setCornerRadius(6);
    chip->setFixedHeight(26);
    chip->setMinimumWidth(52);
    styleFilterChip(chip, active);
    return chip;
}

// Used both for new chips and to restyle existing ones. The state is also stored as a dynamic
// property on the chip.
void QORAppManageViewController::styleFilterChip(qor::FilledButton* chip, bool active) {
    chip->setFont(QORSystemFont(11, active ? qor::FontWeight::Semibold : qor::FontWeight::Regular));
    chip->setFillColor(active ? QORColors::zinc900() : QORColors::zinc100());
    chip->setContentTintColor(active ? QColor(Qt::white) : QORColors::zinc700());
    chip->setProperty("active", active);
}

void QORAppManageViewController::filterChipClicked(qor::FilledButton* sender) {
    if (sender == nullptr) {
        return;
    }
    // The filter's number travels with the chip as its "tag" property; without one the conversion
    // yields 0.
    activeFilter_ = sender->property("tag").toLongLong();
    for (qor::FilledButton* chip : std::as_const(filterChips_)) {
        styleFilterChip(chip, chip == sender);
    }
    // Filtering comes first because it can change the selection, which the rows highlight and the
    // panel displays.
    applyActiveFilterKeepingSelection(true);
    rebuildAppRows();
    updateDetailPanelWithApp(selectedApp_);
}

// ----- Filtering and selection -----

bool QORAppManageViewController::appPassesFilter(const QORInstalledAppRecord& app, qint64 filter) {
    switch (filter) {
    case QORAppListFilterAppStore:
        return app.source() == QORInstalledAppSourceAppStore;
    case QORAppListFilterDirect:
        return app.source() == QORInstalledAppSourceDirect;
    case QORAppListFilterSystem:
        return app.source() == QORInstalledAppSourceSystem;
    case QORAppListFilterUnused:
        // Cuts across the source filters: an unused app shows up here whatever its source.
        return app.isUnused();
    // Any value without a case of its own leaves the list unfiltered.
    default:
        return true;
    }
}

void QORAppManageViewController::applyActiveFilterKeepingSelection(bool keep) {
    filteredApps_.clear();
    for (const QORInstalledAppRecordPtr& app : std::as_const(allApps_)) {
        if (appPassesFilter(*app, activeFilter_)) {
            filteredApps_.append(app);
        }
    }
    if (keep && selectedApp_) {
        // Points the selection at the object in the present list, which may be a newer record for
        // the same app.
        if (QORInstalledAppRecordPtr kept = filteredAppWithIdentifier(selectedApp_->bundleIdentifier())) {
            selectedApp_ = kept;
            return;
        }
    }
    // Reached when the selected app is filtered out, when there was none, or when the caller did
    // not want it kept.
    selectFirstFilteredApp();
}

QORInstalledAppRecordPtr
QORAppManageViewController::filteredAppWithIdentifier(const QString& bundleIdentifier) const {
    for (const QORInstalledAppRecordPtr& app : filteredApps_) {
        // With duplicate identifiers the first one in list order wins.
        if (app->bundleIdentifier() == bundleIdentifier) {
            return app;
        }
    }
    return nullptr;
}

void QORAppManageViewController::selectFirstFilteredApp() {
    // An empty list clears the selection, which puts the detail panel into its state without an
    // app.
    selectedApp_ = filteredApps_.isEmpty() ? nullptr : filteredApps_.first();
}

void QORAppManageViewController::appRowClicked(const QORInstalledAppRecordPtr& app) {
    // The pointer is null if the record was gone by the time of the click.
    if (app) {
        selectAppRecord(app);
    }
}

void QORAppManageViewController::selectAppRecord(const QORInstalledAppRecordPtr& app) {
    selectedApp_ = app;
    // Raised before the panel is updated, since that update may start a load that captures the
    // number. Raised afterwards, it would make the load's own answer look outdated.
    ++relatedPathsGeneration_;
    rebuildAppRows();
    updateDetailPanelWithApp(app);
}

// ----- Columns -----

double QORAppManageViewController::columnOffset(qint64 column) {
    // The left edges pair with the widths in columnWidth and have to be changed together with
    // them: column 3 runs from 350 to 398, which leaves 12 before column 4 at 410.
    static constexpr double kOffsets[] = {16, 174, 252, 350, 410, 498};
    // Column 0 and any number out of range start at the left padding of 16.
    return column >= 1 && column <= 5 ? kOffsets[column] : 16;
}

double QORAppManageViewController::columnWidth(qint64 column) {
    static constexpr double kWidths[] = {72, 72, 92, 48, 88, 90};
    // Columns 0 and 1 also get 72 through the fallback, the same value as their table entries.
    return column >= 2 && column <= 5 ? kWidths[column] : 72;
}

Qt::Alignment QORAppManageViewController::columnAlignment(qint64 column) {
    // Just the size column is aligned to the right, so its figures end at a common edge.
    return column == 3 ? Qt::AlignRight : Qt::AlignLeft;
}

QWidget* QORAppManageViewController::tableHeaderRow() {
    // The header is a row of the same class, so its labels use the same offsets as the cells
    // below. Having no record, it would be passed over by an in-place refresh.
    auto* row = new qor::AppListRow;
    row->setObjectName(QStringLiteral("tableHeaderRow"));
    row->setFixedHeight(30);
    const QStringList headers{QStringLiteral("Name"),      QStringLiteral("Source"),
                              QStringLiteral("Type"),      QStringLiteral("Size"),
                              QStringLiteral("Installed"), QStringLiteral("Last Opened")};
    for (qsizetype column = 0; column < headers.size(); ++column) {
        row->placeInColumn(
            QORMakeLabel(headers.at(column).toUpper(), QORColors::zinc500(), 10.5, qor::FontWeight::Medium),
            column);
    }
    return row;
}

// ----- Rows -----

// The rows are made into a new stack that is not yet in the window, which then takes the old
// one's place: filling a stack that is on screen would lay out and queue events for every row
// added, which for thousands of rows makes the rebuild quadratic. The scroll position stays.
void QORAppManageViewController::rebuildAppRows() {
    QWidget* stack = makeAppRowsStack();
    // Holds because makeAppRowsStack gives the stack a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(stack->layout());
    if (filteredApps_.isEmpty()) {
        layout->addWidget(placeholderRow(isScanning_ ? QStringLiteral("Scanning applications…")
                                                     : QStringLiteral("No apps match this filter")));
    } else {
        // The highlight goes by identifier, like the selection itself, so it does not depend on
        // both lists holding the same object.
        const QString selected = selectedApp_ ? selectedApp_->bundleIdentifier() : QString();
        for (const QORInstalledAppRecordPtr& app : std::as_const(filteredApps_)) {
            layout->addWidget(appRowForRecord(app, selectedApp_ && app->bundleIdentifier() == selected));
        }
    }
    QWidget* old = appRowsStack_;
    // replaceWidget returns the layout item of the old widget, which the caller must delete. The
    // widget itself is not deleted by this and is dealt with below.
    delete appListScrollView_->widget()->layout()->replaceWidget(old, stack);
    appRowsStack_ = stack;
    // The new stack was made without a parent and joins one that may be visible already, so it has
    // to be shown explicitly.
    stack->show();
    // Hidden now, deleted on the next turn: a click handler of one of its rows may be running.
    old->hide();
    old->deleteLater();
    updateAppRowsScrollHeight();
}

QWidget* QORAppManageViewController::makeAppRowsStack() {
    auto* stack = new QWidget;
    stack->setObjectName(QStringLiteral("appRowsStack"));
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return stack;
}

// The stack's height follows its rows: the document below it closes with a stretch that takes
// the rest of the visible area, and is as tall as the rows once they no longer fit.
void QORAppManageViewController::updateAppRowsScrollHeight() {
    // Computes the layout at once, so the scrollable height matches the new rows without waiting
    // for the event loop.
    appListScrollView_->widget()->layout()->activate();
}

QWidget* QORAppManageViewController::placeholderRow(const QString& text) {
    auto* row = new qor::AppListRow;
    row->setObjectName(QStringLiteral("placeholderRow"));
    row->setFixedHeight(56);
    qor::Label* label = QORMakeLabel(text, QORColors::zinc500(), 12, qor::FontWeight::Regular);
    label->setObjectName(QStringLiteral("placeholderText"));
    // The minimum keeps the message from being shortened, since it is wider than a normal cell.
    label->setMinimumWidth(label->sizeHint().width());
    row->placeInColumn(label, 0);
    return row;
}

QWidget* QORAppManageViewController::appRowForRecord(const QORInstalledAppRecordPtr& app, bool selected) {
    QPointer<QORAppManageViewController> screen(this);
    // The click handler holds the record weakly, so the handler alone does not keep it alive;
    // appRowClicked accepts the null this can give.
    std::weak_ptr<QORInstalledAppRecord> weakApp = app;
    auto* row = new qor::AppListRow([screen, weakApp] {
        if (screen) {
            screen->appRowClicked(weakApp.lock());
        }
    });
    row->setObjectName(QStringLiteral("appRow"));
    row->setFixedHeight(48);
    if (selected) {
        row->setBackgroundColor(QORColors::selectionHighlightBackground());
    }
    // Marks this as an app row: refreshExistingAppRows reads its new values from this record.
    row->record = app;

    // Icon, name and version are set as members and not placed in a column; layoutCells positions
    // them from there.
    row->iconView = new qor::AppIconView(app->icon(), 32, row);
    row->iconView->setCornerRadius(8);
    row->nameLabel = QORMakeLabel(app->name(), QORColors::zinc800(), 12, qor::FontWeight::Semibold);
    row->nameLabel->setParent(row);
    row->versionLabel = QORMakeLabel(QStringLiteral("v%1").arg(app->version()), QORColors::zinc500(), 10.5,
                                     qor::FontWeight::Regular);
    row->versionLabel->setParent(row);

    const auto cell = [](const QString& text, bool semibold) {
        return QORMakeLabel(text, QORColors::zinc700(), 11.5,
                            semibold ? qor::FontWeight::Semibold : qor::FontWeight::Regular);
    };
    row->placeInColumn(cell(QORSystemInfo::sourceLabelForInstalledAppSource(app->source()), false), 1);
    // The label is looked up when first needed and stored on the record, so later rebuilds reuse
    // it. An empty result is not remembered as such and is asked for again at the next rebuild.
    if (app->architectureLabel().isEmpty() && !app->bundlePath().isEmpty()) {
        app->setArchitectureLabel(
            QORSystemInfo::shared().architectureLabelForAppBundlePath(app->bundlePath()));
    }
    const QString architecture = app->architectureLabel();
    row->placeInColumn(cell(architecture.isEmpty() ? QStringLiteral("—") : architecture, false), 2);
    const quint64 bundleBytes = app->bundleSizeBytes();
    // This cell and the last opened one are kept as members, because their values can arrive after
    // the row is built and are then rewritten in place.
    row->sizeCell =
        cell(bundleBytes == 0 ? QStringLiteral("—") : QORSystemInfo::formatBytesShort(bundleBytes), true);
    row->sizeCell->setMinimumScaleFactor(0.75); // "912.0 KB" fits the 48-point column
    row->placeInColumn(row->sizeCell, 3);
    row->placeInColumn(cell(QORSystemInfo::formatAppManageInstalledDate(app->installedDate()), false), 4);
    row->lastOpenedCell = cell(QORSystemInfo::formatAppManageLastOpened(app->lastOpenedDate()), false);
    row->placeInColumn(row->lastOpenedCell, 5);

    // The symbol and the separator are added after the last placeInColumn call, so they get their
    // position from the row's next resize.
    row->moreSymbol = QORMakeFirstAvailableSymbolImageView(
        {QStringLiteral("ellipsis"), QStringLiteral("ellipsis.circle")}, QORColors::zinc400(), 12);
    row->moreSymbol->setParent(row);
    row->separator = QORMakeSeparator();
    row->separator->setParent(row);
    return row;
}
