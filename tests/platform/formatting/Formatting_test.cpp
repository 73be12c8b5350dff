/*
 * Checks the number, date and collation helpers of qor::format against exact expected strings. The
 * tests are data-driven: a method ending in _data fills a table, and the method with the same name
 * without that suffix runs once for each row. Two pieces of process-wide state steer the results,
 * the TZ environment variable and the default QLocale; tests change them freely and cleanup() puts
 * them back. Several tests call a helper before the switch and again after it, so a formatter
 * cached under the old zone or locale would show up as a wrong string.
 */
#include "platform/formatting/Formatting.h"
#include "tests/support/TestMain.h"

#include <QLocale>
#include <QTimeZone>

#include <limits>
#include <optional>
#include <time.h>

using namespace qor::format;

namespace {

// 18 December 2026, 15:05:09 UTC, a Friday.
QDateTime sampleInstant() {
    // Pinned to UTC, so the instant stays the same whatever TZ says; only its rendering moves with
    // the zone.
    return QDateTime(QDate(2026, 12, 18), QTime(15, 5, 9), QTimeZone::utc());
}

// Changes the local zone for the whole process, so whatever a test sets here lasts until the next
// call.
void setZone(const QByteArray& zone) {
    qputenv("TZ", zone);
    // The C library may keep using the zone it has already read; tzset() makes it read TZ again.
    tzset();
}

} // namespace

// Qt Test finds the private slots by name through the meta-object, so a test and its _data method
// have to be renamed together.
class FormattingTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each data row. A failing QCOMPARE
    // returns from the test early, so restoring the state here rather than at the end of a test
    // keeps one failure from spoiling the rows after it.
    void cleanup() {
        setZone("UTC");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void fixedRoundsLikePrintf_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // 0.5 is exact in binary and so a true tie, which goes to the even neighbour: 0 here, and
        // 2 for both 1.5 and 2.5.
        QTest::newRow("half to even 0.5") << 0.5 << 0 << "0";
        QTest::newRow("half to even 1.5") << 1.5 << 0 << "2";
        QTest::newRow("half to even 2.5") << 2.5 << 0 << "2";
        QTest::newRow("negative half") << -1.5 << 0 << "-2";
        // The sign survives rounding to zero, as it does with printf.
        QTest::newRow("negative zero") << -0.4 << 0 << "-0";
        // The double nearest to 1023.95 lies slightly above it, so this is no tie and rounds up.
        // The same holds for 99.95 in the next row, where the carry adds a digit.
        QTest::newRow("binary above the tie") << 1023.95 << 1 << "1024.0";
        QTest::newRow("carry into tens") << 99.95 << 1 << "100.0";
        // The stored double is about 2.67499999999999982, below the tie, so it rounds down
        // although the decimal text suggests 2.68.
        QTest::newRow("binary below the tie") << 2.675 << 2 << "2.67";
        // 0.125 and 0.375 are exact in binary. The first lies between 0.12 and 0.13 and takes the
        // even digit 2; the second lies between 0.37 and 0.38 and takes the even digit 8.
        QTest::newRow("exact tie 0.125") << 0.125 << 2 << "0.12";
        QTest::newRow("exact tie 0.375") << 0.375 << 2 << "0.38";
        QTest::newRow("padding") << 7.0 << 3 << "7.000";
        QTest::newRow("large, no exponent") << 1e21 << 0 << "1000000000000000000000";
        QTest::newRow("no grouping") << 1234567.891 << 2 << "1234567.89";
        // A negative count acts like zero decimals: 3.7 becomes 4 and is not rounded to hundreds,
        // which would give 0.
        QTest::newRow("negative decimals") << 3.7 << -2 << "4";
    }
    void fixedRoundsLikePrintf() {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(fixed(value, decimals), expected);
    }

    void fixedIgnoresTheLocale() {
        // German uses a comma as decimal separator, so a locale-aware formatter would fail the
        // next line.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(fixed(1234.5, 1), QStringLiteral("1234.5"));
    }

    void groupedIntegers_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("expected");
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("zero") << english << qint64(0) << "0";
        QTest::newRow("below a thousand") << english << qint64(999) << "999";
        QTest::newRow("thousand") << english << qint64(1000) << "1,000";
        QTest::newRow("millions") << english << qint64(1234567) << "1,234,567";
        QTest::newRow("negative") << english << qint64(-1234567) << "-1,234,567";
        // A detour through double would round this value up to 9223372036854775808, so the row
        // also proves that the integer keeps full precision.
        QTest::newRow("largest") << english << std::numeric_limits<qint64>::max()
                                 << "9,223,372,036,854,775,807";
        QTest::newRow("german") << QLocale(QLocale::German, QLocale::Germany) << qint64(1234567)
                                << "1.234.567";
    }
    void groupedIntegers() {
        QFETCH(QLocale, locale);
        QFETCH(qint64, value);
        QFETCH(QString, expected);
        groupedInteger(value); // formatted under en_US first, so a formatter kept too long shows
        QLocale::setDefault(locale);
        QCOMPARE(groupedInteger(value), expected);
    }

    void datePatterns_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        const QDateTime sample = sampleInstant();
        // 02:00 UTC on the 19th is 21:00 on the 18th in New York, five hours behind, so the zone
        // changes the day as well as the hour.
        const QDateTime lateEvening = QDateTime(QDate(2026, 12, 19), QTime(2, 0), QTimeZone::utc());
        QTest::newRow("month and day") << QByteArray("UTC") << sample << "MMM d"
                                       << "Dec 18";
        QTest::newRow("time") << QByteArray("UTC") << sample << "h:mm a"
                              << "3:05 PM";
        QTest::newRow("narrow week day") << QByteArray("UTC") << sample << "EEEEE"
                                         << "F";
        QTest::newRow("iso day") << QByteArray("UTC") << sample << "yyyy-MM-dd"
                                 << "2026-12-18";
        // Letters inside single quotes are literal text; unquoted, the "a" would be read as the
        // AM/PM field.
        QTest::newRow("quoted text") << QByteArray("UTC") << sample << "'at' HH:mm"
                                     << "at 15:05";
        QTest::newRow("new york time") << QByteArray("America/New_York") << sample << "h:mm a"
                                       << "10:05 AM";
        QTest::newRow("new york day before")
            << QByteArray("America/New_York") << lateEvening << "yyyy-MM-dd EEEEE"
            << "2026-12-18 F";
        // Nine hours ahead, 15:05 becomes 00:05 on the 19th, and the "h" field writes midnight as
        // 12.
        QTest::newRow("tokyo next day") << QByteArray("Asia/Tokyo") << sample << "MMM d h:mm a"
                                        << "Dec 19 12:05 AM";
        // New York is four hours behind UTC in July but five in December, so the offset has to
        // come from the formatted instant, not from a constant.
        QTest::newRow("new york summer time")
            << QByteArray("America/New_York") << QDateTime(QDate(2026, 7, 1), QTime(12, 0), QTimeZone::utc())
            << "h:mm a"
            << "8:00 AM";
    }
    void datePatterns() {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, instant);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(datePattern(instant, pattern), datePattern(instant, pattern)); // cache warm in UTC
        setZone(zone);
        QCOMPARE(datePattern(instant, pattern), expected);
    }

    void datePatternFollowsTheLocale() {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QCOMPARE(datePattern(sampleInstant(), QStringLiteral("d MMMM")), QStringLiteral("18 d\u00e9cembre"));
        // An invalid date gives an empty string.
        QVERIFY(datePattern(QDateTime(), QStringLiteral("MMM d")).isEmpty());
    }

    void dateStyles_data() {
        QTest::addColumn<DateStyle>("date");
        QTest::addColumn<DateStyle>("time");
        QTest::addColumn<QString>("expected");
        // ICU puts a narrow no-break space before AM/PM in its time styles.
        const QString pm = QStringLiteral("\u202fPM");
        // The expected texts in this table hold for en_US and UTC, the state that cleanup() leaves
        // behind.
        QTest::newRow("medium date") << DateStyle::Medium << DateStyle::None << "Dec 18, 2026";
        QTest::newRow("short date") << DateStyle::Short << DateStyle::None << "12/18/26";
        QTest::newRow("long date") << DateStyle::Long << DateStyle::None << "December 18, 2026";
        QTest::newRow("full date") << DateStyle::Full << DateStyle::None << "Friday, December 18, 2026";
        QTest::newRow("short time") << DateStyle::None << DateStyle::Short << QStringLiteral("3:05") + pm;
        QTest::newRow("medium date and short time")
            << DateStyle::Medium << DateStyle::Short << QStringLiteral("Dec 18, 2026, 3:05") + pm;
        // With both parts switched off there is nothing to format, and the result is empty.
        QTest::newRow("neither") << DateStyle::None << DateStyle::None << "";
    }
    void dateStyles() {
        QFETCH(DateStyle, date);
        QFETCH(DateStyle, time);
        QFETCH(QString, expected);
        QCOMPARE(dateStyle(sampleInstant(), date, time), expected);
    }

    void dateStyleFollowsTheZone() {
        QCOMPARE(dateStyle(sampleInstant(), DateStyle::None, DateStyle::Short),
                 QStringLiteral("3:05\u202fPM"));
        // 15:05 UTC is already 00:05 on the 19th in Tokyo, so the date alone reveals whether the
        // new zone was picked up.
        setZone("Asia/Tokyo");
        QCOMPARE(dateStyle(sampleInstant(), DateStyle::Medium, DateStyle::None),
                 QStringLiteral("Dec 19, 2026"));
    }

    // Each row holds the same pattern twice: the text that must not change, and the text the
    // user's locale gives. The second proves that the locale really would have altered the output.
    void fixedLocaleDatePatternsIgnoreTheUserLocale_data() {
        QTest::addColumn<QString>("userLocale");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("fixedLocale");
        QTest::addColumn<QString>("inUserLocale");
        const QString backup = QStringLiteral("yyyy-MM-dd HH:mm");
        QTest::newRow("english as control") << "en_US" << backup << "2026-12-18 15:05"
                                            << "2026-12-18 15:05";
        // The Thai locale counts years in the Buddhist era, 543 ahead: 2026 + 543 = 2569.
        QTest::newRow("thai buddhist year") << "th_TH" << backup << "2026-12-18 15:05"
                                            << "2569-12-18 15:05";
        QTest::newRow("thai names") << "th_TH"
                                    << "EEE d MMM yyyy h:mm a"
                                    << "Fri 18 Dec 2026 3:05 PM"
                                    << QStringLiteral(
                                           "\u0e28. 18 \u0e18.\u0e04. 2569 3:05 "
                                           "\u0e2b\u0e25\u0e31\u0e07\u0e40\u0e17\u0e35\u0e48\u0e22\u0e07");
        // The escapes spell 2026-12-18 15:05 in Arabic-Indic digits; calendar and field order stay
        // the same.
        QTest::newRow("egyptian arabic digits")
            << "ar_EG" << backup << "2026-12-18 15:05"
            << QStringLiteral("\u0662\u0660\u0662\u0666-\u0661\u0662-\u0661\u0668 "
                              "\u0661\u0665:\u0660\u0665");
        // Both calendar and digits differ: the escapes read 1405-09-27 in the Persian calendar,
        // written with the extended Arabic-Indic digits.
        QTest::newRow("persian calendar and digits")
            << "fa_IR"
            << "yyyy-MM-dd"
            << "2026-12-18" << QStringLiteral("\u06f1\u06f4\u06f0\u06f5-\u06f0\u06f9-\u06f2\u06f7");
        QTest::newRow("german month name") << "de_DE"
                                           << "d MMMM"
                                           << "18 December"
                                           << "18 Dezember";
    }
    void fixedLocaleDatePatternsIgnoreTheUserLocale() {
        QFETCH(QString, userLocale);
        QFETCH(QString, pattern);
        QFETCH(QString, fixedLocale);
        QFETCH(QString, inUserLocale);
        QCOMPARE(fixedLocaleDatePattern(sampleInstant(), pattern), fixedLocale); // cache warm in en_US
        QLocale::setDefault(QLocale(userLocale));
        // Formatting the same pattern under the user's locale between the two fixed-locale calls
        // would expose a cache that looks up formatters by pattern alone.
        QCOMPARE(datePattern(sampleInstant(), pattern), inUserLocale);
        QCOMPARE(fixedLocaleDatePattern(sampleInstant(), pattern), fixedLocale);
    }

    void fixedLocaleDatePatternZones_data() {
        QTest::addColumn<QByteArray>("localZone");
        QTest::addColumn<std::optional<QTimeZone>>("zone");
        QTest::addColumn<QString>("expected");
        // An empty optional asks for the local zone, the same as leaving the argument out.
        const std::optional<QTimeZone> local;
        QTest::newRow("local zone") << QByteArray("Asia/Tokyo") << local << "2026-12-19 00:05";
        QTest::newRow("given utc") << QByteArray("Asia/Tokyo") << std::optional<QTimeZone>(QTimeZone::utc())
                                   << "2026-12-18 15:05";
        QTest::newRow("given new york")
            << QByteArray("UTC") << std::optional<QTimeZone>(QTimeZone("America/New_York"))
            << "2026-12-18 10:05";
        // The offset is in seconds: 5400 is one and a half hours, which takes 15:05 to 16:35.
        QTest::newRow("given fixed offset")
            << QByteArray("UTC") << std::optional<QTimeZone>(QTimeZone(5400)) << "2026-12-18 16:35";
        // An unknown zone name makes an invalid QTimeZone, and the result is then empty instead of
        // falling back to local time.
        QTest::newRow("given invalid zone")
            << QByteArray("UTC") << std::optional<QTimeZone>(QTimeZone("No/Such_Zone")) << "";
    }
    void fixedLocaleDatePatternZones() {
        QFETCH(QByteArray, localZone);
        QFETCH(std::optional<QTimeZone>, zone);
        QFETCH(QString, expected);
        // The first call below uses Kolkata, five and a half hours ahead, so 15:05 becomes 20:35,
        // a time that no row expects.
        const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm");
        // A zone given to an earlier call must not stay with the cached formatter.
        QCOMPARE(fixedLocaleDatePattern(sampleInstant(), pattern, QTimeZone("Asia/Kolkata")),
                 QStringLiteral("2026-12-18 20:35"));
        setZone(localZone);
        QCOMPARE(fixedLocaleDatePattern(sampleInstant(), pattern, zone), expected);
        // Without a zone argument the local zone applies again, even right after a call that named
        // another one. The choice covers just the two local zones in the table, so a row with a
        // third one needs its own expected text here.
        QCOMPARE(fixedLocaleDatePattern(sampleInstant(), pattern), localZone == "UTC"
                                                                       ? QStringLiteral("2026-12-18 15:05")
                                                                       : QStringLiteral("2026-12-19 00:05"));
        QVERIFY(fixedLocaleDatePattern(QDateTime(), pattern).isEmpty());
    }

    void collation_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected"); // sign
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
        // By code point "B" (66) comes before "a" (97); collation compares the letters first and
        // puts apple ahead.
        QTest::newRow("case is not first") << english << "apple"
                                           << "Banana" << -1;
        QTest::newRow("accent sorts with its letter")
            << english << QStringLiteral("\u00e9clair") << "fig" << -1;
        // The digits compare as characters, and "1" sorts before "9", so item 10 comes first; a
        // numeric order would reverse this.
        QTest::newRow("digits by value is not collation") << english << "item 10"
                                                          << "item 9" << -1;
        QTest::newRow("equal") << english << "Notes"
                               << "Notes" << 0;
        QTest::newRow("greater") << english << "zebra"
                                 << "Yak" << 1;
        // The same pair of words appears under both locales: English treats the umlaut as a
        // variant of a, while Swedish has it as a separate letter after z.
        QTest::newRow("english umlaut before z") << english << QStringLiteral("\u00e4pple") << "zoo" << -1;
        QTest::newRow("swedish umlaut after z") << swedish << QStringLiteral("\u00e4pple") << "zoo" << 1;
    }
    void collation() {
        QFETCH(QLocale, locale);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QLocale::setDefault(locale);
        const int order = compareLocalized(a, b);
        // Only the sign is compared, so the size of the result does not matter: -7 gives 0 - 1 =
        // -1, and 5 gives 1 - 0 = 1.
        QCOMPARE((order > 0) - (order < 0), expected);
        // Swapping the arguments must flip the sign, and equal strings must stay at 0; sorting
        // relies on this symmetry.
        const int reverse = compareLocalized(b, a);
        QCOMPARE((reverse > 0) - (reverse < 0), -expected);
    }

    // Case never orders; the letters, their accents and the locale's alphabet still do.
    void caseInsensitiveCollation_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected"); // sign
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
        QTest::newRow("case alone is equal") << english << "notes"
                                             << "NOTES" << 0;
        QTest::newRow("lower before upper of the next letter") << english << "apple"
                                                               << "Banana" << -1;
        QTest::newRow("upper before lower of the next letter") << english << "Apple"
                                                               << "banana" << -1;
        // The case of the R is ignored, but the accents still decide, and the plain spelling sorts
        // first.
        QTest::newRow("accent still counts")
            << english << "resume" << QStringLiteral("R\u00e9sum\u00e9") << -1;
        QTest::newRow("swedish umlaut after z") << swedish << QStringLiteral("\u00c4pple") << "zoo" << 1;
    }
    // Runs the case-insensitive comparison in both directions and then the case-sensitive one
    // under the same locale, so settings leaking from one to the other would make the last check
    // return 0.
    void caseInsensitiveCollation() {
        QFETCH(QLocale, locale);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QLocale::setDefault(locale);
        const int order = compareLocalizedCaseInsensitive(a, b);
        QCOMPARE((order > 0) - (order < 0), expected);
        const int reverse = compareLocalizedCaseInsensitive(b, a);
        QCOMPARE((reverse > 0) - (reverse < 0), -expected);
        // The case-sensitive order is not disturbed by the other collator of the same thread.
        QVERIFY(compareLocalized(QStringLiteral("notes"), QStringLiteral("NOTES")) != 0);
    }
};

// The .moc include that follows is needed because a Q_OBJECT class defined in a .cpp file gets its
// meta-object code that way.
QOR_TEST_MAIN(FormattingTest)
#include "Formatting_test.moc"
