/*
 * Builds the default apps table, one row per scanned binding with a popup of candidate apps, and
 * applies the user's pick. The scanned records live only while the panel is being built, so each
 * row leaves in its popup what a later pick needs: the content type as object name and the
 * candidates' bundle identifiers as item data. The handler reads both back and passes them to the
 * utilities manager. A successful change reloads the detail view.
 */
#include "screens/utilities/QORUtilitiesViewController.h"

#include "engine/utilities/QORUtilitiesManager.h"
#include "kit/KitViews.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "screens/utilities/UtilitiesRows.h"

#include <QComboBox>
#include <QVBoxLayout>

using qor::FontWeight;
using qor::screens::ColumnRow;

QWidget* QORUtilitiesViewController::defaultAppsDetailView() {
    const QList<QORDefaultAppRecord> records = QORUtilitiesManager::sharedManager().scanDefaultAppBindings();
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 12, 0, 8);
    column->setSpacing(0);
    // The starts 16, 180 and 480 are repeated in defaultAppRowForRecord for the label, icon and
    // popup; change them together or the titles no longer stand over their columns.
    QWidget* header = tableColumnHeaderRow(
        {QStringLiteral("Extension"), QStringLiteral("Current Default"), QStringLiteral("Change To")},
        {16, 180, 480});
    header->setFixedHeight(28);
    column->addWidget(header);
    column->addWidget(QORMakeSeparator());
    if (records.isEmpty()) {
        column->addWidget(emptyStateRow(QStringLiteral("No default app bindings found.")));
    }
    for (qsizetype i = 0; i < records.size(); ++i) {
        column->addWidget(defaultAppRowForRecord(records.at(i), i == records.size() - 1));
    }
    column->addStretch(1);
    return panel;
}

QWidget* QORUtilitiesViewController::defaultAppRowForRecord(const QORDefaultAppRecord& record, bool last) {
    auto* row = new ColumnRow(44, last);
    row->setObjectName(QStringLiteral("defaultAppRow"));
    row->place(QORMakeLabel(record.extensionLabel, QORColors::zinc800(), 12, FontWeight::Semibold), 16, 140);
    QWidget* icon = nullptr;
    if (record.currentAppIcon.isNull()) {
        icon = QORMakeSymbolImageView(QStringLiteral("app.fill"), QORColors::zinc500(), 12);
    } else {
        icon = new qor::AppIconView(record.currentAppIcon, 16);
    }
    icon->setFixedSize(16, 16);
    row->place(icon, 180, 16);
    row->place(QORMakeLabel(record.currentAppName, QORColors::zinc700(), 11.5, FontWeight::Regular), 204,
               200);

    QStringList titles;
    for (const QORDefaultAppCandidate& candidate : record.candidates) {
        titles << candidate.name;
    }
    QComboBox* popup = QORMakePopUpButton(titles, 11.5);
    popup->setObjectName(record.contentTypeUTI);
    // Clears the selection first, so that the check after the loop can tell "no match" from a
    // match at index 0.
    popup->setCurrentIndex(-1);
    for (qsizetype i = 0; i < record.candidates.size(); ++i) {
        popup->setItemData(int(i), record.candidates.at(i).bundleIdentifier);
        if (record.candidates.at(i).bundleIdentifier == record.currentBundleIdentifier) {
            popup->setCurrentIndex(int(i));
        }
    }
    // The current app is not among the candidates, so the first one is shown. Without candidates
    // the index stays -1 and defaultAppChanged returns at its range check.
    if (popup->currentIndex() < 0 && popup->count() > 0) {
        popup->setCurrentIndex(0);
    }
    popup->setFixedHeight(26);
    // Qt emits activated for user picks, not for setCurrentIndex, so the preselection above
    // triggers no change. It is also emitted when the entry already shown is picked again.
    connect(popup, QOverload<int>::of(&QComboBox::activated), this,
            [this, popup] { defaultAppChanged(popup); });
    row->place(popup, 480, 220);
    return row;
}

void QORUtilitiesViewController::defaultAppChanged(QComboBox* popup) {
    const QString contentType = popup ? popup->objectName() : QString();
    if (contentType.isEmpty()) {
        return;
    }
    const int index = popup->currentIndex();
    if (index < 0 || index >= popup->count()) {
        return;
    }
    const QVariant represented = popup->itemData(index);
    // Item data that was never set is an invalid QVariant, not a QString, and ends here like an
    // empty identifier.
    if (represented.typeId() != QMetaType::QString || represented.toString().isEmpty()) {
        return;
    }
    QORError error;
    if (QORUtilitiesManager::sharedManager().setDefaultAppWithBundleIdentifier(represented.toString(),
                                                                               contentType, &error)) {
        reloadDetailForCurrentTool();
        return;
    }
    showErrorAlert(error.localizedDescription.isEmpty() ? QStringLiteral("Could not change default app.")
                                                        : error.localizedDescription);
}
