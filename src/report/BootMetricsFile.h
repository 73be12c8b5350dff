#pragma once

#include <QString>
#include <QVariantMap>

namespace qor {

struct BootMetrics;

// The boot metrics file "report-metrics.plist" in the program's Application Support folder: the
// last total to desktop with the boot it is of and the figure of the boot before (its keys in
// LaunchFacts). Read and written on the report service's queue only.
class BootMetricsFile {
public:
    // "<Application Support>/report-metrics.plist"; "" without a home folder.
    QString metricsPath() const;
    // The file's dictionary; empty when it is missing or not a property-list dictionary.
    QVariantMap loadPreviousBootMetrics() const;
    // Keeps the other keys of the file and sets the metrics' total to desktop as the current
    // boot's figure, and "savedAt"; written atomically as XML. A failed write leaves the old file.
    void persistBootMetrics(const BootMetrics& metrics);
};

} // namespace qor
