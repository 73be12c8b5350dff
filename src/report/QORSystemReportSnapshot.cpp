/*
 * Turns a finished report into plain text and into a PDF. The text is put together from small
 * helpers, one each for the date line, a card and a section, and the PDF is rendered from that
 * same text split into lines, so a change to the text changes both exports. Neither export alters
 * the snapshot.
 */
#include "report/QORSystemReportSnapshot.h"

#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FileErrors.h"
#include "platform/formatting/Formatting.h"
#include "platform/foundation/QORError.h"
#include "report/ReportPdf.h"

namespace {

QString generatedLine(const std::optional<QDateTime>& generatedAt) {
    // The current time stands in when the snapshot has none, so two exports of such a report can
    // show different times.
    const QDateTime instant = generatedAt.value_or(qor::Environment::now());
    return QStringLiteral("Generated ") +
           qor::format::dateStyle(instant, qor::format::DateStyle::Medium, qor::format::DateStyle::Short) +
           QLatin1Char('\n');
}

QString cardLine(const QORReportSummaryCard& card) {
    // A card with no value and no detail still prints, as "Chip: — (—)".
    return card.title + QStringLiteral(": ") + card.value.value_or(qor::kReportNoValue) +
           QStringLiteral(" (") + card.detail.value_or(qor::kReportNoValue) + QStringLiteral(")\n");
}

QString sectionText(const QORReportSection& section) {
    QString text = QStringLiteral("=== ") + section.title + QStringLiteral(" ===\n");
    // The subtitle can be absent or present but empty; either way its line is left out, so no
    // stray blank line follows the heading.
    if (section.subtitle && !section.subtitle->isEmpty()) {
        text += *section.subtitle + QLatin1Char('\n');
    }
    for (const QORReportRow& row : section.rows) {
        text += QStringLiteral("  ") + row.label + QStringLiteral(": ") + row.value + QLatin1Char('\n');
    }
    return text + QLatin1Char('\n');
}

void fillCouldNotCreatePdf(QORError* error) {
    // Callers may pass no error object, so the pointer is tested before it is filled.
    if (error != nullptr) {
        *error = QORError{qor::files::kCocoaErrorDomain,
                          qor::files::FileWriteUnknownError,
                          QStringLiteral("Could not create PDF."),
                          {}};
    }
}

} // namespace

QString QORSystemReportSnapshot::plainTextExport() const {
    QString text = QStringLiteral("Rir Edivazuze 3 — System Report\n");
    text += generatedLine(generatedAt);
    if (!machineTitle.isEmpty()) {
        text += machineTitle + QLatin1Char('\n');
    }
    if (!generatedSubtitle.isEmpty()) {
        text += generatedSubtitle + QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
    for (const QORReportSummaryCard& card : summaryCards) {
        text += cardLine(card);
    }
    text += QLatin1Char('\n');
    for (const QORReportSection& section : sections) {
        text += sectionText(section);
    }
    return text;
}

bool QORSystemReportSnapshot::writePDFToURL(const QString& path, QORError* error) const {
    const std::optional<QByteArray> document =
        qor::ReportPdf::render(plainTextExport().split(QLatin1Char('\n')));
    // Leaves before the write, so a file already at the path stays as it was.
    if (!document) {
        fillCouldNotCreatePdf(error);
        return false;
    }
    return qor::files::writeFileAtomically(path, *document, error);
}
