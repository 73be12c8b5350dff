// Every size, count, rate and duration the screens and the report show. Sizes count in
// units of 1024 bytes; numbers round as printf does.

#include "engine/sysinfo/DisplayFormatting.h"

#include "platform/environment/Environment.h"
#include "platform/formatting/Formatting.h"

#include <cmath>
#include <limits>

namespace {

// Turns raw numbers into short English text by picking a unit from the value's range and then
// rounding. The unit is fixed before the rounding, so 59.7 seconds reads "60 sec" and not "1 min".
// Short sizes fall back on formatBytes below 1 MiB, and signed sizes put a sign before the short
// form. No state is kept between calls, and only the relative scan time reads the clock, through
// Environment.
constexpr double kKiB = 1024.0;
constexpr double kMiB = kKiB * 1024.0;
constexpr double kGiB = kMiB * 1024.0;
constexpr double kTiB = kGiB * 1024.0;

// The unit is passed in the singular and must form its plural with a plain "s". Zero takes the
// plural too.
QString plural(qint64 count, const char* unit) {
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(unit) +
           (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

namespace qor::display {

// Only terabytes keep a decimal here: 1.5 TiB reads "1.5 TB", while 2.4 GiB reads "2 GB".
QString formatBytesShort(quint64 bytes) {
    const double value = static_cast<double>(bytes);
    if (value >= kTiB) {
        return qor::format::fixed(value / kTiB, 1) + QStringLiteral(" TB");
    }
    if (value >= kGiB) {
        return qor::format::fixed(value / kGiB, 0) + QStringLiteral(" GB");
    }
    if (value >= kMiB) {
        return qor::format::fixed(value / kMiB, 0) + QStringLiteral(" MB");
    }
    return formatBytes(bytes);
}

QString formatBytes(quint64 bytes) {
    // Zero needs its own text, since the branch for values below 1024 prints a decimal, as in
    // "512.0 B".
    if (bytes == 0) {
        return QStringLiteral("0 B");
    }
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    if (value < kKiB) {
        return qor::format::fixed(value, 1) + QStringLiteral(" B");
    }
    int unit = 0;
    // The value is at least 1024 here, so one division is always due. Stopping at 4 keeps the
    // index inside units, and larger sizes stay in TB.
    do {
        value /= kKiB;
        ++unit;
    } while (value >= kKiB && unit < 4);
    // Only KB keeps a decimal: 1536 bytes give "1.5 KB", 5 MiB give "5 MB".
    return qor::format::fixed(value, unit == 1 ? 1 : 0) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString formatSignedBytesShort(qint64 bytes) {
    if (bytes == 0) {
        return QStringLiteral("0 B");
    }
    // The magnitude in unsigned arithmetic, so the most negative value has one too.
    const quint64 magnitude = bytes > 0 ? static_cast<quint64>(bytes) : 0 - static_cast<quint64>(bytes);
    // The minus is U+2212, not the ASCII hyphen, so -1536 reads "−1.5 KB" and a search for "-"
    // does not match it.
    return (bytes > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + formatBytesShort(magnitude);
}

QString formatThroughput(double megabytesPerSecond) {
    if (megabytesPerSecond >= 1024.0) {
        return qor::format::fixed(megabytesPerSecond / 1024.0, 1) + QStringLiteral(" GB/s");
    }
    if (megabytesPerSecond >= 1.0) {
        return qor::format::fixed(megabytesPerSecond, 1) + QStringLiteral(" MB/s");
    }
    return qor::format::fixed(megabytesPerSecond * 1024.0, 0) + QStringLiteral(" KB/s");
}

QString formatCount(quint64 count) {
    // groupedInteger takes a signed number, so a count above the qint64 maximum skips it and is
    // shown as plain digits, as is one whose grouping comes back empty.
    const QString grouped = count <= static_cast<quint64>(std::numeric_limits<qint64>::max())
                                ? qor::format::groupedInteger(static_cast<qint64>(count))
                                : QString();
    return grouped.isEmpty() ? QString::number(count) : grouped;
}

QString formatDuration(double seconds) {
    if (seconds < 60.0) {
        return qor::format::fixed(seconds, 0) + QStringLiteral(" sec");
    }
    if (seconds < 3600.0) {
        return qor::format::fixed(seconds / 60.0, 0) + QStringLiteral(" min");
    }
    if (seconds < 86400.0) {
        // Hours and minutes are cut off, not rounded: 5400 seconds give "1h 30m", 3659 give "1h".
        const auto hours = static_cast<qint64>(seconds / 3600.0);
        const auto minutes = static_cast<qint64>(std::fmod(seconds, 3600.0) / 60.0);
        if (minutes == 0) {
            return QStringLiteral("%1h").arg(hours);
        }
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    }
    // Unlike zero minutes above, zero hours stay visible: 86400 seconds give "1d 0h".
    const auto days = static_cast<qint64>(seconds / 86400.0);
    const auto hours = static_cast<qint64>(std::fmod(seconds, 86400.0) / 3600.0);
    return QStringLiteral("%1d %2h").arg(days).arg(hours);
}

QString formatApproximateUsageDuration(double seconds) {
    // The negated comparison also catches NaN, which must not reach llround.
    if (!(seconds >= 30.0)) {
        return QStringLiteral("Less than 1 minute");
    }
    // Halves away from zero, as lround does.
    qint64 minutes = std::llround(seconds / 60.0);
    if (minutes < 1) {
        minutes = 1;
    }
    // From 1440 minutes, one day, the leftover minutes are dropped: 1501 minutes read "1 day 1
    // hour".
    if (minutes >= 1440) {
        QString text = plural(minutes / 1440, "day");
        const qint64 hours = (minutes / 60) % 24;
        if (hours != 0) {
            text += QLatin1Char(' ') + plural(hours, "hour");
        }
        return text;
    }
    if (minutes / 60 != 0) {
        QString text = plural(minutes / 60, "hour");
        if (minutes % 60 != 0) {
            text += QLatin1Char(' ') + plural(minutes % 60, "minute");
        }
        return text;
    }
    return plural(minutes, "minute");
}

QString formatRelativeScanTime(const std::optional<QDateTime>& date) {
    if (!date || !date->isValid()) {
        return QStringLiteral("just now");
    }
    const double elapsed = static_cast<double>(date->msecsTo(qor::Environment::now())) / 1000.0;
    // A date ahead of the clock gives a negative elapsed time and ends here too.
    if (elapsed < 60.0) {
        return QStringLiteral("just now");
    }
    if (elapsed < 3600.0) {
        return qor::format::fixed(elapsed / 60.0, 0) + QStringLiteral(" min ago");
    }
    if (elapsed < 86400.0) {
        return qor::format::fixed(elapsed / 3600.0, 0) + QStringLiteral(" hr ago");
    }
    return qor::format::fixed(elapsed / 86400.0, 0) + QStringLiteral(" days ago");
}

} // namespace qor::display
