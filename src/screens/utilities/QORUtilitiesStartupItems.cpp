/*
 * Lists the startup items found by the utilities manager, with a badge for their impact and a
 * button that disables those that allow it. Building the panel scans anew and keeps the result in
 * the screen, because a later click carries only a path and looks its record up in that list.
 * After the user confirms, the record goes to the manager, and success reloads the detail view. A
 * failure shows an alert and leaves the table standing.
 */
#include "screens/utilities/QORUtilitiesViewController.h"

#include "engine/utilities/QORUtilitiesManager.h"
#include "kit/KitViews.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "kit/SystemInteraction.h"
#include "screens/utilities/UtilitiesRows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using qor::FontWeight;
using qor::screens::ColumnRow;

QWidget* QORUtilitiesViewController::startupItemsDetailView() {
    QORUtilitiesManager& manager = QORUtilitiesManager::sharedManager();
    // Must be stored before the rows are built: the summary, the count and the rows all use this
    // list, and disableStartupItemClicked searches it later.
    startupItems_ = manager.scanStartupItems();
    const QString summary = manager.bootImpactSummaryForItems(startupItems_);

    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 16, 0, 8);
    column->setSpacing(0);

    auto* header = new QWidget;
    header->setFixedHeight(24);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 16, 0);
    headerRow->setSpacing(0);
    headerRow->addWidget(QORMakeLabel(QStringLiteral("Startup Items · %1 detected").arg(startupItems_.size()),
                                      QORColors::zinc800(), 13, FontWeight::Semibold),
                         1, Qt::AlignVCenter);
    headerRow->addWidget(
        QORMakeLabel(QStringLiteral("Boot impact:"), QORColors::zinc500(), 11, FontWeight::Regular), 0,
        Qt::AlignVCenter);
    headerRow->addSpacing(4);
    headerRow->addWidget(QORMakeLabel(summary, QORColors::orange500(), 11, FontWeight::Semibold), 0,
                         Qt::AlignVCenter);
    column->addWidget(header);
    column->addSpacing(10);
    column->addWidget(QORMakeSeparator());
    // The starts 16, 180, 310 and 400 are the ones startupRowForRecord uses for its cells. The
    // last title is empty because the buttons need no heading.
    QWidget* columns = tableColumnHeaderRow({QStringLiteral("App"), QStringLiteral("Type"),
                                             QStringLiteral("Impact"), QStringLiteral("Path"), QString()},
                                            {16, 180, 310, 400, 0});
    columns->setFixedHeight(28);
    column->addWidget(columns);
    column->addWidget(QORMakeSeparator());

    if (startupItems_.isEmpty()) {
        column->addWidget(emptyStateRow(QStringLiteral("No startup items detected on this Mac.")));
    }
    for (qsizetype i = 0; i < startupItems_.size(); ++i) {
        column->addWidget(startupRowForRecord(startupItems_.at(i), i == startupItems_.size() - 1));
    }
    column->addStretch(1);
    return panel;
}

// Builds one row from a record that is only borrowed for the call. An item that cannot be disabled
// keeps its button as a grey, disabled "System" mark, so the button column has an entry in each
// row.
QWidget* QORUtilitiesViewController::startupRowForRecord(const QORStartupItemRecord& record, bool last) {
    auto* row = new ColumnRow(40, last);
    row->setObjectName(QStringLiteral("startupRow"));
    row->place(QORMakeLabel(record.name, QORColors::zinc800(), 12, FontWeight::Semibold), 16, 150);
    row->place(QORMakeLabel(record.typeLabel, QORColors::zinc600(), 11.5, FontWeight::Regular), 180, 120);
    row->place(impactBadge(record.impact), 310, ColumnRow::kOwnWidth);
    qor::Label* path = QORMakeLabel(record.path, QORColors::zinc500(), 11, FontWeight::Regular);
    path->setElideMode(Qt::ElideMiddle);
    // The label shortens a long path in its middle, so the full path is offered as a tool tip.
    qor::setPlainToolTip(path, record.path);
    row->place(path, 400, ColumnRow::kUpToTrailing);

    qor::FilledButton* button = QORMakeFilledButton(
        record.canDisable ? QStringLiteral("Disable") : QStringLiteral("System"), Qt::transparent,
        record.canDisable ? QORColors::blue600() : QORColors::zinc400(), 11);
    button->setFont(QORSystemFont(11, FontWeight::Semibold));
    button->setObjectName(record.path);
    button->setEnabled(record.canDisable);
    // The path is captured by copy, because record refers to an element of startupItems_, which
    // the next scan replaces.
    connect(button, &QPushButton::clicked, this,
            [this, path = record.path] { disableStartupItemClicked(path); });
    row->placeTrailing(button, 16);
    return row;
}

// Picks the badge colours by exact, case-sensitive text: "High" gives red and "Medium" gives
// orange. Whatever else arrives, including an empty text, gets the green badge with its own text,
// so a new level needs its own case here.
QWidget* QORUtilitiesViewController::impactBadge(const QString& impact) {
    if (impact == QStringLiteral("High")) {
        return QORMakePill(impact, QORColors::dynamicColorWithLightHex(0xFFE4E6, 0x881337, 0.45),
                           QORColors::dynamicColorWithLightHex(0xBE123C, 0xFDA4AF, 1));
    }
    if (impact == QStringLiteral("Medium")) {
        return QORMakePill(impact, QORColors::dynamicColorWithLightHex(0xFFEDD5, 0x7C2D12, 0.45),
                           QORColors::dynamicColorWithLightHex(0xC2410C, 0xFDBA74, 1));
    }
    // In the dark appearance the green text is lightened as the other badges' texts are, so that it
    // stays readable on the dark success background.
    return QORMakePill(
        impact, QORColors::successHighlightBackground(),
        QORColors::dynamicColorWithLight(QORColors::emerald700(), QORColors::colorWithHex(0x6EE7B7, 1)));
}

// Looks the item up by path and not by row number, so a click stays tied to its item whatever the
// order of the list. A path that is no longer listed is ignored without a message.
void QORUtilitiesViewController::disableStartupItemClicked(const QString& path) {
    const auto found = std::find_if(startupItems_.cbegin(), startupItems_.cend(),
                                    [&path](const QORStartupItemRecord& item) { return item.path == path; });
    if (found == startupItems_.cend()) {
        return;
    }
    // A copy, because the alert below may let other events run, and a rebuild of the panel would
    // replace the list that found points into.
    const QORStartupItemRecord record = *found;
    qor::AlertRequest confirm;
    confirm.style = qor::AlertRequest::Style::Warning;
    confirm.messageText = QStringLiteral("Disable %1?").arg(record.name);
    confirm.informativeText = QStringLiteral(
        "This will stop the item from launching at login. You can re-enable it manually later.");
    confirm.buttonTitles = {QStringLiteral("Disable"), QStringLiteral("Cancel")};
    // Disable is the first title, so 0 means consent; any other result leaves the item as it is.
    if (qor::SystemInteraction::shared().runAlert(confirm, view() ? view()->window() : nullptr) != 0) {
        return;
    }
    QORError error;
    if (QORUtilitiesManager::sharedManager().disableStartupItem(record, &error)) {
        // The reload builds the table from a new scan, so the row shows the state that the manager
        // now finds and not an assumed one.
        reloadDetailForCurrentTool();
        return;
    }
    // The manager's own description comes first; the general sentence stands in when it is empty,
    // so the alert never appears without a text.
    showErrorAlert(error.localizedDescription.isEmpty() ? QStringLiteral("Could not disable startup item.")
                                                        : error.localizedDescription);
}
