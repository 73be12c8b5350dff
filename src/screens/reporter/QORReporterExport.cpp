/*
 * Saves the report held in snapshot_ as plain text or PDF and reports a failed write in an alert.
 * Both button handlers lead to exportReport, which asks for a path, writes the file and passes an
 * error text to presentExportError.
 */
#include "screens/reporter/QORReporterViewController.h"

#include "kit/SystemInteraction.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/formatting/Formatting.h"
#include "platform/foundation/QORError.h"

// Both exports save the report the screen holds when the user confirms the panel (a delivery that
// arrived meanwhile included); before the first delivery they do nothing.

void QORReporterViewController::exportTXTClicked() {
    exportReport(ExportFormat::Text);
}

void QORReporterViewController::exportPDFClicked() {
    exportReport(ExportFormat::Pdf);
}

void QORReporterViewController::exportReport(ExportFormat format) {
    // Without a delivered report there is nothing to write, so no panel opens.
    if (!snapshot_) {
        return;
    }
    const bool text = format == ExportFormat::Text;
    const QString extension = text ? QStringLiteral("txt") : QStringLiteral("pdf");
    qor::SavePanelRequest request;
    request.message = QStringLiteral("Export System Report");
    request.suggestedName = defaultExportName(extension);
    request.allowedExtensions = {extension};
    request.defaultSuffix = extension;
    const std::optional<QString> path =
        qor::SystemInteraction::shared().runSavePanel(request, view() ? view()->window() : nullptr);
    // A cancelled panel or an empty path ends the export silently. The snapshot is tested again
    // because refreshClicked can reset it if events are handled while the panel is open, and the
    // code below dereferences it.
    if (!path || path->isEmpty() || !snapshot_) {
        return;
    }
    QORError error;
    const bool written =
        text ? qor::files::writeFileAtomically(*path, snapshot_->plainTextExport().toUtf8(), &error)
             : snapshot_->writePDFToURL(*path, &error);
    if (written) {
        return;
    }
    const QString fallback = text ? QStringLiteral("Could not write the text file.")
                                  : QStringLiteral("Could not write the PDF file.");
    // The writer's own description wins; the fixed sentence for the format is used when it left
    // none, so the alert has a text to show.
    presentExportError(error.localizedDescription.isEmpty() ? fallback : error.localizedDescription);
}

QString QORReporterViewController::defaultExportName(const QString& extension) {
    // The name carries the day but no time, so two exports of one format on the same day suggest
    // the same name.
    const QString day = qor::format::datePattern(qor::Environment::now(), QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral("RirEdivazuze-SystemReport-%1.%2").arg(day, extension);
}

void QORReporterViewController::presentExportError(const QString& message) {
    qor::AlertRequest alert;
    alert.style = qor::AlertRequest::Style::Warning;
    alert.messageText = QStringLiteral("Export Failed");
    alert.informativeText = message;
    alert.buttonTitles = {QStringLiteral("OK")};
    qor::SystemInteraction::shared().runAlert(alert, view() ? view()->window() : nullptr);
}
