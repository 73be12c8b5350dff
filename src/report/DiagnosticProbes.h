#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>

struct QORStartupItemRecord;

namespace qor {

class CommandRunner;
class DiskProbes;
struct BootMetrics;
struct BrowserExtensions;
struct CrashStats;
struct DiskHealth;
struct SystemExtensions;

// The crash and panic summary, the disk health, the boot estimate and the browser and system
// extensions of the report: the folders, files and tools read here, their contents worked out
// by DiagnosticFacts. Synchronous on the report service's queue, which a running tool blocks.
class DiagnosticProbes {
public:
    DiagnosticProbes(CommandRunner& commands, DiskProbes& disks) : commands_(commands), disks_(disks) {}

    // The crash and panic counts of the two diagnostic report folders, every fact filled.
    CrashStats crashReportSummary();
    // The disk health: the light form runs the internal disk's two queries only.
    DiskHealth diskHealthInfoLight();
    DiskHealth diskHealthInfo();
    // Seconds from boot to login, estimated from the uptime; 12.0 when the boot time is unknown.
    double estimatedBootToLoginSeconds();
    // The boot metrics from the login items and the metrics file, compared with the latest
    // figure of an earlier boot than this one.
    BootMetrics bootMetricsWithStartupItems(const QList<QORStartupItemRecord>& items,
                                            const QVariantMap& previousMetrics);

    BrowserExtensions browserExtensionDetails();
    QStringList safariExtensionNames();
    QStringList chromeExtensionNames();
    SystemExtensions systemExtensionDetails();

private:
    CommandRunner& commands_;
    DiskProbes& disks_;
};

} // namespace qor
