#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Numbers, dates and comparisons as the user's platform shows them. Every function is safe from
// any thread; ICU formatters are kept per thread and rebuilt when the default QLocale or the
// TZ variable changes.
namespace qor::format {

// Exactly printf("%.*f", decimals, value): locale-free, ties to even on the binary value
// ("%.0f" of 0.5 is "0", of 1.5 and 2.5 is "2"). Negative decimals count as 0.
QString fixed(double value, int decimals);

// The integer with the grouping separators of the default QLocale ("1,234,567" in en_US);
// "" when ICU cannot format it.
QString groupedInteger(qint64 value);

// The instant in an ICU date pattern ("MMM d", "h:mm a", "EEEEE", "yyyy-MM-dd"), in the local
// time zone (TZ is read again at every call) and the default QLocale. "" for an invalid instant.
QString datePattern(const QDateTime& instant, const QString& pattern);

// The instant in an ICU date pattern in the fixed locale en_US_POSIX with the Gregorian
// calendar, for machine-like labels ("yyyy-MM-dd HH:mm" of a backup): ASCII digits and English
// names whatever the user's locale, calendar or numbering system. In the given zone, else in
// the local time zone (TZ is read again at every call). "" for an invalid instant or zone, or
// a pattern ICU rejects.
QString fixedLocaleDatePattern(const QDateTime& instant, const QString& pattern,
                               const std::optional<QTimeZone>& zone = std::nullopt);

enum class DateStyle { None, Short, Medium, Long, Full };
// The instant in the locale's date and time styles ("Dec 18, 2026" for a medium date in en_US),
// in the local time zone. "" when both styles are None or the instant is invalid.
QString dateStyle(const QDateTime& instant, DateStyle date, DateStyle time);

// Orders two strings as the default QLocale sorts them (ICU collator): negative, 0 or positive.
int compareLocalized(const QString& a, const QString& b);
// The same order with case ignored ("alpha" and "Alpha" compare equal; accents still count),
// as lists of names sort for the user.
int compareLocalizedCaseInsensitive(const QString& a, const QString& b);

} // namespace qor::format
