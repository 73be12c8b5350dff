#pragma once

#include "report/QORReportRecords.h"
#include "platform/files/FileContents.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct QORError;

// The whole system report: four summary cards and fourteen sections, with its two exports.
// Built on the report service's queue and handed to the main queue as a value.
struct QORSystemReportSnapshot {
    std::optional<QDateTime> generatedAt;     // nil: the exports use the time of the export
    QString machineTitle;                     // the model identifier, "Mac" when unknown
    QString generatedSubtitle;                // one line of provenance
    QList<QORReportSummaryCard> summaryCards; // macOS, Chip, Storage, Security
    QList<QORReportSection> sections;

    // The report as UTF-8-ready plain text: the header, the "Generated" line, the machine and
    // subtitle lines when not empty, the cards, then each section with its rows, every part
    // followed by one blank line. An absent card value or detail prints as "—". Any thread.
    QString plainTextExport() const;

    // Renders plainTextExport() into a US Letter PDF in memory and writes it to the path with
    // files::writeFileAtomically. False with NSCocoaErrorDomain 512 "Could not create PDF." when
    // the PDF cannot be made (nothing is written), or with the write's own error; no partial or
    // temporary file is left. Needs a QGuiApplication (for fonts); runs on the caller's thread.
    bool writePDFToURL(const QString& path, QORError* error = nullptr) const;
};
