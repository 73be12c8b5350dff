#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class QORSystemInfo;
struct QORReporterSnapshot;

namespace qor {

struct NetworkWeek;

// The report's network week: the traffic of the last seven calendar days from the activity
// history, and the application used longest over those days, from the Knowledge store or the
// engine's weekly usage reader. Takes the engine for its calendar days, its byte counters, its
// usage reader and its application names. Synchronous on the report service's queue; each call
// opens and closes its own read-only connection to the Knowledge store.
class NetworkProbes {
public:
    explicit NetworkProbes(QORSystemInfo& engine) : engine_(engine) {}

    // The traffic and the top application of the last seven calendar days, every fact filled.
    NetworkWeek networkSevenDayTotalsFromHistory(const QVariantList& history,
                                                 const std::shared_ptr<const QORReporterSnapshot>& weekly);
    QString historyDayKeyForDate(const QDateTime& date) const;
    // {"summary": "Name (N active)"} from the Knowledge store, else the fallback's answer.
    QVariantMap topNetworkAppFromKnowledgeSinceDays(qint64 days);
    // {"summary": "Name (detail)"} from the weekly usage reader, else {"summary": "—", "domain": "—"}.
    QVariantMap topNetworkAppFromUsageFallbackSinceDays(qint64 days);
    // The Knowledge store's query of the application used longest since parameter 1.
    static const QString& topNetworkAppQuery();

private:
    // The name an application goes by in the row.
    QString applicationNameForIdentifier(const QString& identifier) const;

    QORSystemInfo& engine_;
};

} // namespace qor
