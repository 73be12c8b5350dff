#pragma once

#include "report/ReportNoValue.h"

#include <QList>
#include <QString>

#include <optional>

// The display records of the system report. Producers make an empty record and set its members;
// once a record has been handed to the main queue nobody changes it, so it is read without locks.
// Colours are the palette's colour names ("blue500", "emerald500"), resolved by the screen.

// How the report screen colours a row's value; any other value is drawn as plain.
enum QORReportValueStyle : qint64 {
    QORReportValueStylePlain = 0,
    QORReportValueStyleGood = 1,
    QORReportValueStyleWarning = 2,
    QORReportValueStyleBad = 3,
};

// One label/value line of a section. Within a section the labels are unique: the screen finds a
// row by its section's position and its label.
struct QORReportRow {
    QString label;
    QString value;
    qint64 valueStyle = QORReportValueStylePlain;

    // A nil label becomes "", a nil value "—"; the style is kept as given. Any thread.
    static QORReportRow rowWithLabel(const std::optional<QString>& label, const std::optional<QString>& value,
                                     qint64 style = QORReportValueStylePlain);
};

// One titled block of rows.
struct QORReportSection {
    QString title;      // "Memory Information"
    QString symbolName; // the symbol of the section's icon
    QString iconColor;  // a palette accent name
    std::optional<QString> subtitle;
    QList<QORReportRow> rows; // in display order
};

// One of the four cards above the sections ("macOS", "Chip", "Storage", "Security").
struct QORReportSummaryCard {
    QString title;
    QString symbolName;            // "display", "cpu", "internaldrive" or "shield.fill"
    QString iconColor;             // a palette accent name
    std::optional<QString> value;  // the card's large text
    std::optional<QString> detail; // the card's small text
};
