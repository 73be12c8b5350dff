#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QORSystemInfo;
struct QORReportContext;
struct QORReportSection;
struct QORReportSummaryCard;
struct QORSystemReportSnapshot;

namespace qor {

class MachineProbes;
class ProfilerCache;
class ReportSections;

// The assembly of a report from a context: the machine title, the subtitle, the four summary
// cards and the fourteen sections; the loading report with the same cards, sections and row
// labels; and the empty context a gathering starts from. A build runs on the report service's
// queue (its sections run tools and read the profiler's cache).
class ReportAssembly {
public:
    ReportAssembly(ReportSections& sections, MachineProbes& machine, ProfilerCache& profiler)
        : sections_(sections), machine_(machine), profiler_(profiler) {}

    static QORReportSummaryCard summaryCard(const QString& title, const QString& symbol, const QString& color,
                                            const std::optional<QString>& value,
                                            const std::optional<QString>& detail);
    static QORReportSection loadingSectionWithTitle(const QString& title, const QString& symbol,
                                                    const QString& color,
                                                    const std::optional<QString>& subtitle,
                                                    const QStringList& rowLabels);
    // A context of the engine with the initial facts: an empty weekly snapshot marked partial, no
    // start-up items.
    static QORReportContext emptyContext(QORSystemInfo& engine);
    // The cards and sections of a built report, every value "Loading…". Any thread.
    static QORSystemReportSnapshot placeholderSnapshot();
    // The complete report from the context as it stands.
    QORSystemReportSnapshot buildSnapshotFromContext(const QORReportContext& context,
                                                     const std::optional<QString>& chipHint);

private:
    ReportSections& sections_;
    MachineProbes& machine_;
    ProfilerCache& profiler_;
};

} // namespace qor
