#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The texts of sizes, counts, rates and durations that the screens, the report and the pipelines
// show; QORSystemInfo's formatting operations forward here. Any thread, no side effects.
namespace qor::display {

QString formatBytesShort(quint64 bytes);
QString formatBytes(quint64 bytes);
QString formatSignedBytesShort(qint64 bytes);
QString formatThroughput(double megabytesPerSecond);
QString formatCount(quint64 count);
QString formatDuration(double seconds);
QString formatApproximateUsageDuration(double seconds);
QString formatRelativeScanTime(const std::optional<QDateTime>& date);

} // namespace qor::display
