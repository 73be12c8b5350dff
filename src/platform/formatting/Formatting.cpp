/*
 * Turns numbers and instants into text and orders strings by the rules of the user's locale,
 * mostly through ICU. Costly ICU objects are built on first use and kept per thread, so no locking
 * is needed. Each localized function first fetches its thread's set, which is emptied when the
 * default locale changes; the date functions also renew the zone when TZ changes. References and
 * pointers into the set are therefore good only until the next such fetch. Failures give an empty
 * string, or a plain Qt comparison when strings are ordered.
 */
#include "platform/formatting/Formatting.h"

#include <QLocale>
#include <QTimeZone>

#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <charconv>
#include <map>
#include <memory>
#include <string>
#include <time.h>

namespace qor::format {

namespace {

QString fromIcu(const icu::UnicodeString& text) {
    // The length is passed along because ICU's buffer need not end in a null character.
    return QString::fromUtf16(text.getBuffer(), text.length());
}

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

// The ICU objects of one thread, valid for one default locale and one TZ value.
struct Formatters {
    QString localeName;
    QByteArray zoneVariable;
    // An unset TZ compares equal to the initial empty zoneVariable, so that comparison alone would
    // not bring about the first setup.
    bool zoneKnown = false;
    icu::Locale locale;
    std::unique_ptr<icu::TimeZone> zone;
    std::unique_ptr<icu::NumberFormat> integers;
    std::unique_ptr<icu::Collator> collator;
    std::unique_ptr<icu::Collator> caseInsensitiveCollator;            // secondary strength
    std::map<QString, std::unique_ptr<icu::DateFormat>> patterns;      // in `locale`
    std::map<QString, std::unique_ptr<icu::DateFormat>> fixedPatterns; // in fixedDateLocale()
    // Keyed by the date and time style packed into one number, see dateStyle().
    std::map<int, std::unique_ptr<icu::DateFormat>> styles;
};

// Patterns kept per thread before the cache starts over.
constexpr size_t kMaxCachedPatterns = 64;

// This thread's formatters, dropped when the default locale changed.
Formatters& formattersForLocale() {
    thread_local Formatters formatters;
    const QString name = QLocale().name();
    // A new thread starts with an empty name and so enters here on its first call.
    if (formatters.localeName != name || formatters.localeName.isEmpty()) {
        // Replacing the whole object also resets zoneKnown, so the next date call detects the zone
        // again.
        formatters = Formatters();
        formatters.localeName = name;
        formatters.locale = icu::Locale::createFromName(name.toLatin1().constData());
    }
    return formatters;
}

// As formattersForLocale(), also dropping the date formatters when TZ changed.
Formatters& formattersForDates() {
    Formatters& formatters = formattersForLocale();
    const QByteArray variable = qgetenv("TZ");
    if (!formatters.zoneKnown || formatters.zoneVariable != variable || !formatters.zone) {
        // Makes the C library take up the new TZ value before ICU asks for the host's zone.
        tzset();
        formatters.zone.reset(icu::TimeZone::detectHostTimeZone());
        formatters.zoneVariable = variable;
        formatters.zoneKnown = true;
        // The number formatter and the collators do not depend on TZ and stay.
        formatters.patterns.clear();
        formatters.fixedPatterns.clear();
        formatters.styles.clear();
    }
    return formatters;
}

// The locale of machine-like labels: ASCII digits, English names, the Gregorian calendar.
const icu::Locale& fixedDateLocale() {
    static const icu::Locale locale("en_US_POSIX@calendar=gregorian");
    return locale;
}

// The cached formatter of the pattern in the locale, built on first use; nullptr when ICU
// rejects the pattern.
icu::DateFormat* patternFormat(std::map<QString, std::unique_ptr<icu::DateFormat>>& cache,
                               const icu::Locale& locale, const QString& pattern) {
    auto found = cache.find(pattern);
    if (found == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto format = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), locale, status);
        if (U_FAILURE(status)) {
            // A rejected pattern is not remembered: it is tried anew on each call and never pushes
            // out the cached ones.
            return nullptr;
        }
        // With 64 patterns held, the 65th empties the cache and becomes its only entry. This
        // destroys formatters handed out before, so a returned pointer must be used before the
        // next lookup in the same cache.
        if (cache.size() >= kMaxCachedPatterns) {
            cache.clear();
        }
        found = cache.emplace(pattern, std::move(format)).first;
    }
    return found->second.get();
}

// The ICU zone of a given Qt zone: its IANA identifier, or its offset at the instant when ICU
// does not know the identifier (a fixed offset such as "UTC+01:00").
std::unique_ptr<icu::TimeZone> icuZone(const QTimeZone& zone, const QDateTime& instant) {
    const QByteArray id = zone.id();
    std::unique_ptr<icu::TimeZone> known(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(id.constData(), static_cast<int32_t>(id.size())))));
    // For an identifier it does not know, ICU returns its "unknown" zone, which behaves like GMT,
    // rather than null. Without this comparison such a zone would be taken as a match and the
    // offset lost.
    if (known && *known != icu::TimeZone::getUnknown()) {
        return known;
    }
    // Qt gives seconds and ICU wants milliseconds: one hour east is 3600 * 1000 = 3600000. The
    // offset holds for this instant only, so the zone is made afresh for each call and not cached.
    return std::make_unique<icu::SimpleTimeZone>(zone.offsetFromUtc(instant) * 1000,
                                                 toIcu(QString::fromLatin1(id)));
}

// The instant through the formatter, in the zone (the formatter keeps the zone it was last
// given). "" without a formatter.
QString formatDate(icu::DateFormat* format, const icu::TimeZone& zone, const QDateTime& instant) {
    if (format == nullptr) {
        return {};
    }
    // A cached formatter may still carry the zone of an earlier call, for example one given
    // explicitly to fixedLocaleDatePattern(). Comparing first spares the change when the zone is
    // the same.
    if (format->getTimeZone() != zone) {
        format->setTimeZone(zone);
    }
    icu::UnicodeString text;
    // UDate is a count of milliseconds since the Unix epoch held in a double, so Qt's value needs
    // no scaling.
    format->format(static_cast<UDate>(instant.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

icu::DateFormat::EStyle icuStyle(DateStyle style) {
    switch (style) {
    case DateStyle::None:
        return icu::DateFormat::kNone;
    case DateStyle::Short:
        return icu::DateFormat::kShort;
    case DateStyle::Medium:
        return icu::DateFormat::kMedium;
    case DateStyle::Long:
        return icu::DateFormat::kLong;
    case DateStyle::Full:
        return icu::DateFormat::kFull;
    }
    // Reached only by a value outside the enumerators.
    return icu::DateFormat::kNone;
}

} // namespace

QString fixed(double value, int decimals) {
    const int precision = decimals < 0 ? 0 : decimals;
    // The longest fixed form of a double: sign, 309 integer digits, point, the decimals.
    std::string buffer(static_cast<size_t>(precision) + 320, '\0');
    // std::to_chars ignores the locale, so the point is always "." and digits are not grouped. It
    // rounds the stored binary value: 2.675 with two decimals gives "2.67", because the nearest
    // double lies just below 2.675. Infinities and NaN come out as words such as "inf".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    if (result.ec != std::errc()) {
        return {};
    }
    // std::to_chars writes no terminator; result.ptr marks the end of the text, and the rest of
    // the buffer is padding.
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString groupedInteger(qint64 value) {
    Formatters& formatters = formattersForLocale();
    if (!formatters.integers) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> format(
            icu::NumberFormat::createInstance(formatters.locale, UNUM_DECIMAL, status));
        if (U_FAILURE(status) || !format) {
            return {};
        }
        format->setGroupingUsed(true);
        // Stored only once it is fully set up, so a failed creation leaves the slot empty and the
        // next call tries again.
        formatters.integers = std::move(format);
    }
    icu::UnicodeString text;
    formatters.integers->format(static_cast<int64_t>(value), text);
    return fromIcu(text);
}

QString datePattern(const QDateTime& instant, const QString& pattern) {
    if (!instant.isValid()) {
        return {};
    }
    Formatters& formatters = formattersForDates();
    return formatDate(patternFormat(formatters.patterns, formatters.locale, pattern), *formatters.zone,
                      instant);
}

QString fixedLocaleDatePattern(const QDateTime& instant, const QString& pattern,
                               const std::optional<QTimeZone>& zone) {
    // An invalid explicit zone gives "" rather than falling back to the host's zone.
    if (!instant.isValid() || (zone && !zone->isValid())) {
        return {};
    }
    // Needed even with an explicit zone, because the pattern cache lives in this set.
    Formatters& formatters = formattersForDates();
    icu::DateFormat* format = patternFormat(formatters.fixedPatterns, fixedDateLocale(), pattern);
    if (!zone) {
        return formatDate(format, *formatters.zone, instant);
    }
    // The temporary zone lives until the end of this statement, which covers the whole formatting
    // call.
    return formatDate(format, *icuZone(*zone, instant), instant);
}

QString dateStyle(const QDateTime& instant, DateStyle date, DateStyle time) {
    // One style may be None, which leaves that part out; with both None there is nothing to show.
    if (!instant.isValid() || (date == DateStyle::None && time == DateStyle::None)) {
        return {};
    }
    Formatters& formatters = formattersForDates();
    // Date style 2 with time style 1 gives 2 * 8 + 1 = 17. The pairs stay distinct as long as the
    // time style's value is below 8. Since there are few pairs, this cache needs no size limit.
    const int key = static_cast<int>(date) * 8 + static_cast<int>(time);
    auto found = formatters.styles.find(key);
    if (found == formatters.styles.end()) {
        std::unique_ptr<icu::DateFormat> format(
            icu::DateFormat::createDateTimeInstance(icuStyle(date), icuStyle(time), formatters.locale));
        // This ICU call has no status argument and reports failure by a null pointer.
        if (!format) {
            return {};
        }
        found = formatters.styles.emplace(key, std::move(format)).first;
    }
    return formatDate(found->second.get(), *formatters.zone, instant);
}

namespace {

// The locale's collator, made on first use; null when ICU cannot make one.
icu::Collator* collatorWithStrength(std::unique_ptr<icu::Collator>& slot, const icu::Locale& locale,
                                    icu::Collator::ECollationStrength strength) {
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) {
            // An empty slot makes the caller fall back to Qt's comparison and lets the next call
            // try again.
            slot.reset();
        } else {
            slot->setStrength(strength);
        }
    }
    return slot.get();
}

int compareWith(icu::Collator* collator, const QString& a, const QString& b,
                Qt::CaseSensitivity fallbackCase) {
    if (!collator) {
        // Unlike the ICU path, which yields exactly -1, 0 or 1, QString::compare promises only the
        // sign, so callers must not test for 1 or -1.
        return QString::compare(a, b, fallbackCase);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order = collator->compare(
        reinterpret_cast<const char16_t*>(a.utf16()), static_cast<int32_t>(a.size()),
        reinterpret_cast<const char16_t*>(b.utf16()), static_cast<int32_t>(b.size()), status);
    if (U_FAILURE(status)) {
        return QString::compare(a, b, fallbackCase);
    }
    return order == UCOL_LESS ? -1 : (order == UCOL_GREATER ? 1 : 0);
}

} // namespace

int compareLocalized(const QString& a, const QString& b) {
    Formatters& formatters = formattersForLocale();
    // Tertiary strength tells case apart as well as letters and accents. The strength belongs to
    // the collator, so each of the two comparisons has its own slot instead of switching a shared
    // one.
    return compareWith(collatorWithStrength(formatters.collator, formatters.locale, icu::Collator::TERTIARY),
                       a, b, Qt::CaseSensitive);
}

int compareLocalizedCaseInsensitive(const QString& a, const QString& b) {
    Formatters& formatters = formattersForLocale();
    // Secondary strength ignores case but not accents: "abc" and "ABC" give 0, "resume" and
    // "résumé" do not. A result of 0 therefore does not mean the strings are identical.
    return compareWith(
        collatorWithStrength(formatters.caseInsensitiveCollator, formatters.locale, icu::Collator::SECONDARY),
        a, b, Qt::CaseInsensitive);
}

} // namespace qor::format
