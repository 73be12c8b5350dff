// The façade's formatting operations: each one hands over to the display formatting and the
// folder helpers.

#include "engine/sysinfo/DisplayFormatting.h"
#include "engine/sysinfo/FolderAccess.h"
#include "engine/sysinfo/QORSystemInfo.h"

// Reads no member state, so the text depends on the argument and the display code alone; the same
// holds for the other formatters here.
QString QORSystemInfo::formatBytesShort(quint64 bytes) {
    return qor::display::formatBytesShort(bytes);
}

QString QORSystemInfo::formatBytes(quint64 bytes) {
    return qor::display::formatBytes(bytes);
}

// The signed type must be kept up to the display call: passed to formatBytesShort() instead, -1
// would wrap to 18446744073709551615.
QString QORSystemInfo::formatSignedBytesShort(qint64 bytes) {
    return qor::display::formatSignedBytesShort(bytes);
}

// Takes megabytes per second, not bytes, and converts nothing on the way.
QString QORSystemInfo::formatThroughput(double megabytesPerSecond) {
    return qor::display::formatThroughput(megabytesPerSecond);
}

QString QORSystemInfo::formatCount(quint64 count) {
    return qor::display::formatCount(count);
}

QString QORSystemInfo::formatDuration(double seconds) {
    return qor::display::formatDuration(seconds);
}

QString QORSystemInfo::formatApproximateUsageDuration(double seconds) {
    return qor::display::formatApproximateUsageDuration(seconds);
}

// A missing date is passed on as an empty optional.
QString QORSystemInfo::formatRelativeScanTime(const std::optional<QDateTime>& date) {
    return qor::display::formatRelativeScanTime(date);
}

QString QORSystemInfo::shortenHomePath(const QString& path) const {
    return folders_->shortenHomePath(path);
}
