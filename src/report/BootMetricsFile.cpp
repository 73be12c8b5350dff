/*
 * Keeps one dictionary on disk that carries boot timing from one run to the next. A save reads the
 * file, lets LaunchFacts merge in the new total for the current boot, stamps the time and writes
 * the whole dictionary back. Without an Application Support folder, loading gives an empty map and
 * saving does nothing.
 */
#include "report/BootMetricsFile.h"

#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/host/BootTime.h"
#include "report/LaunchFacts.h"
#include "report/ReportFacts.h"

namespace qor {

namespace {

const QString kMetricsFileName = QStringLiteral("report-metrics.plist");
const QString kSavedAtKey = QStringLiteral("savedAt");

} // namespace

QString BootMetricsFile::metricsPath() const {
    const QString folder = Environment::applicationSupportFolder();
    return folder.isEmpty() ? QString() : files::appendingPathComponent(folder, kMetricsFileName);
}

QVariantMap BootMetricsFile::loadPreviousBootMetrics() const {
    const QString path = metricsPath();
    if (path.isEmpty()) {
        return {};
    }
    const std::optional<QVariant> root = PropertyList::readFile(path);
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        return {};
    }
    return root->toMap();
}

void BootMetricsFile::persistBootMetrics(const BootMetrics& metrics) {
    const QString path = metricsPath();
    if (path.isEmpty()) {
        return;
    }
    // A folder that cannot be made shows as a failed write below, which is ignored too.
    files::createDirectoryWithIntermediates(Environment::applicationSupportFolder());
    // The merge starts from what is on disk, so a file that cannot be read counts as empty and the
    // write below replaces it.
    QVariantMap file = LaunchFacts::metricsFileWithLatestFigure(
        loadPreviousBootMetrics(), metrics.totalDesktopSeconds, host::bootIdentifier());
    file.insert(kSavedAtKey, Environment::now().toUTC());
    PropertyList::writeFile(path, file, PlistFormat::Xml);
}

} // namespace qor
