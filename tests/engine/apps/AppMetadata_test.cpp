/*
 * Checks how the engine derives what it shows about an application bundle: architecture,
 * developer, category, source, display name, dates and the light record that combines several of
 * them. Most tests build small bundles under a FixtureHome, hand their paths to the shared
 * QORSystemInfo and compare the label or record that comes back. Executables are made byte by byte
 * with thin() and universal(), so a row can cut a header at an exact length. Tests whose result
 * depends on today's date install a ManualClock before the call. The engine object is shared by
 * the whole run, so it is reset both before and after a test function.
 */
#include "engine/apps/QORAppInventoryRecords.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QtEndian>

#include <sys/stat.h>

using qor::Environment;
using qor::test::FixtureHome;

namespace {

// These are the processor type numbers of the Mach-O format. The 64-bit types carry the extra bit
// 0x01000000, so x86_64 is the i386 value 7 with that bit set. A reader that compared only the low
// bits could not tell the two apart.
constexpr quint32 kX86_64 = 0x01000007, kI386 = 7, kArm64 = 0x0100000C, kPowerPC = 18;

// Writes four bytes in the order asked for, whatever the byte order of the machine running the
// test. 0xCAFEBABE becomes CA FE BA BE when bigEndian is set and BE BA FE CA otherwise.
void appendWord(QByteArray& bytes, quint32 value, bool bigEndian) {
    char buffer[4];
    if (bigEndian) {
        qToBigEndian(value, buffer);
    } else {
        qToLittleEndian(value, buffer);
    }
    bytes.append(buffer, 4);
}

// A thin Mach-O header: magic, processor type, the rest zero up to the header's length.
QByteArray thin(quint32 magic, quint32 type, bool swapped = false, int length = -1) {
    QByteArray bytes;
    // Swapping the magic and then writing it little-endian gives the bytes of a big-endian file:
    // 0xFEEDFACF is stored as CF FA ED FE normally and as FE ED FA CF when swapped. The type on
    // the next line has to follow the same order, or the header would contradict itself.
    appendWord(bytes, swapped ? qbswap(magic) : magic, false);
    appendWord(bytes, type, swapped);
    const bool is64 = magic == 0xFEEDFACF;
    // Eight bytes are already written, so 24 zero bytes complete the 32-byte 64-bit header and 20
    // complete the 28-byte 32-bit one.
    bytes.append(QByteArray((is64 ? 32 : 28) - 8, '\0'));
    // A negative length keeps the whole header. Any other length keeps only that many leading
    // bytes, which the truncated rows use.
    return length < 0 ? bytes : bytes.left(length);
}

// A universal header, written big-endian as on disk (or little-endian when swapped), claiming
// `claimed` entries and holding one 20-byte entry for each type.
QByteArray universal(const QList<quint32>& types, quint32 claimed, bool littleEndian = false) {
    QByteArray bytes;
    appendWord(bytes, 0xCAFEBABE, !littleEndian);
    // The count is written as given and never checked against the list, so a row can claim more
    // entries than the bytes hold.
    appendWord(bytes, claimed, !littleEndian);
    for (const quint32 type : types) {
        appendWord(bytes, type, !littleEndian);
        // Four zero words after the type bring an entry to 4 + 16 = 20 bytes. The entry size
        // matters to the rows that cut or pad the data by a single byte.
        for (int field = 0; field < 4; ++field) {
            appendWord(bytes, 0, !littleEndian);
        }
    }
    return bytes;
}

// Builds the bundle first and writes the executable afterwards, so that the bytes at
// Contents/MacOS/Probe are the caller's. Returns the bundle path, which is what the engine takes,
// not the path of the executable.
QString bundleWithExecutable(const FixtureHome& layout, const QByteArray& executable) {
    const QString bundle = qor::test::writeAppBundle(layout.inRoot(QStringLiteral("Applications")), "Probe",
                                                     "com.example.probe");
    qor::test::writeFile(bundle + QStringLiteral("/Contents/MacOS/Probe"), executable);
    return bundle;
}

// Gives a UTC time on the calendar day that lies daysBefore days before now. With now on 6 March
// 2024, at(34, 9, 0, now) is 1 February 2024, 09:00, because February has 29 days that year.
QDateTime at(int daysBefore, int hour, int minute, const QDateTime& now) {
    return QDateTime(now.date().addDays(-daysBefore), QTime(hour, minute), Qt::UTC);
}

} // namespace

class AppMetadataTest : public QObject {
    Q_OBJECT

private slots:
    // Rows run in one process against one engine object, so anything it kept from an earlier row
    // would otherwise reach the next one.
    void init() { QORSystemInfo::shared().resetForTesting(); }
    void cleanup() {
        qor::test::restoreSessionEnvironment();
        QORSystemInfo::shared().resetForTesting();
    }

    // Expected labels for header bytes, with a dash wherever no known processor can be read. The
    // label does not depend on the order of the entries: the little-endian row lists arm64 before
    // i386 and still expects Intel first.
    void architectureFromTheExecutableHeader_data() {
        QTest::addColumn<QByteArray>("executable");
        QTest::addColumn<QString>("label");
        const QString none = QStringLiteral("—");
        QTest::newRow("universal x86_64 and arm64")
            << universal({kX86_64, kArm64}, 2) << "Intel & Apple Silicon";
        QTest::newRow("universal little-endian")
            << universal({kArm64, kI386}, 2, true) << "Intel & Apple Silicon";
        QTest::newRow("universal arm64 only") << universal({kArm64}, 1) << "Apple Silicon";
        // The header is well formed here, but its only type belongs to neither label, so the
        // result is the dash and not an error.
        QTest::newRow("universal powerpc only") << universal({kPowerPC}, 1) << none;
        // The count claims 4294967295 entries while the data holds one. Reading has to end with
        // the bytes present, and the entry that is there still counts.
        QTest::newRow("universal claiming billions holds one")
            << universal({kX86_64}, 0xFFFFFFFFu) << "Intel";
        // Two whole entries are followed by 19 bytes, one short of a third. The data is 8 + 40 +
        // 19 = 67 bytes long where three entries would need 68, so the remainder is ignored and
        // the first two decide.
        QTest::newRow("universal claiming more than it holds")
            << universal({kArm64, kX86_64}, 3).append(QByteArray(19, '\0')) << "Intel & Apple Silicon";
        // Only the last byte of the second entry is gone, 47 of 48 bytes remain, and its type word
        // is still complete. The expected label is Intel alone, so an entry counts only when all
        // 20 bytes are there.
        QTest::newRow("universal entry cut short") << universal({kX86_64, kArm64}, 2).chopped(1) << "Intel";
        QTest::newRow("universal header only") << universal({}, 2) << none;
        // Six bytes hold the magic and half of the count, so even the number of entries cannot be
        // read.
        QTest::newRow("universal shorter than its count") << universal({}, 0).left(6) << none;
        QTest::newRow("thin arm64") << thin(0xFEEDFACF, kArm64) << "Apple Silicon";
        QTest::newRow("thin x86_64") << thin(0xFEEDFACF, kX86_64) << "Intel";
        QTest::newRow("thin i386, 32 bit") << thin(0xFEEDFACE, kI386) << "Intel";
        QTest::newRow("thin 64 bit, other byte order") << thin(0xFEEDFACF, kArm64, true) << "Apple Silicon";
        QTest::newRow("thin 32 bit, other byte order") << thin(0xFEEDFACE, kI386, true) << "Intel";
        // The type word sits in bytes 4 to 7 and survives the cut, yet 31 of 32 bytes is not a
        // full header and gives no label. The next row does the same for the 32-bit header with 27
        // of 28 bytes.
        QTest::newRow("thin 64 bit truncated") << thin(0xFEEDFACF, kArm64, false, 31) << none;
        QTest::newRow("thin 32 bit truncated") << thin(0xFEEDFACE, kI386, false, 27) << none;
        QTest::newRow("script") << QByteArray("#!/bin/sh\necho hello\n") << none;
        // These are the first three bytes of a little-endian 64-bit magic. With the fourth missing
        // there is no magic to compare.
        QTest::newRow("three bytes") << QByteArray("\xCF\xFA\xED") << none;
        QTest::newRow("empty") << QByteArray() << none;
    }
    void architectureFromTheExecutableHeader() {
        QFETCH(QByteArray, executable);
        QFETCH(QString, label);
        FixtureHome layout;
        QCOMPARE(QORSystemInfo::shared().architectureLabelForAppBundlePath(
                     bundleWithExecutable(layout, executable)),
                 label);
    }

    // The ways a bundle can lack a usable executable. The rows share one expected result, the
    // dash, so the data holds only the kind and the test body builds the matching layout.
    void architectureOfBundlesWithoutAnExecutable_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no executable key") << "no-key";
        QTest::newRow("executable missing") << "missing";
        QTest::newRow("executable is a fifo") << "fifo";
        QTest::newRow("executable outside the bundle") << "escape";
        QTest::newRow("empty path") << "empty-path";
    }
    void architectureOfBundlesWithoutAnExecutable() {
        QFETCH(QString, kind);
        FixtureHome layout;
        // A valid header outside the bundle, where an escaping name would lead.
        qor::test::writeFile(layout.inRoot(QStringLiteral("Applications/Outside")), thin(0xFEEDFACF, kArm64));
        QVariantMap extra;
        if (kind == "no-key") {
            extra.insert(QStringLiteral("CFBundleExecutable"), QString());
        } else if (kind == "escape") {
            // Three parent steps lead from Contents/MacOS through Contents and Probe.app to
            // Applications, where the arm64 file Outside was written. Following the name would
            // give Apple Silicon instead of the dash, so a wrong result shows up at once.
            extra.insert(QStringLiteral("CFBundleExecutable"), QStringLiteral("../../../Outside"));
        }
        QString bundle = qor::test::writeAppBundle(layout.inRoot(QStringLiteral("Applications")), "Probe",
                                                   "com.example.probe", extra);
        const QString executable = bundle + QStringLiteral("/Contents/MacOS/Probe");
        // Clears the executable's path for every row. The fifo row depends on it, because mkfifo
        // fails when the path already exists.
        QFile::remove(executable);
        if (kind == "fifo") {
            // Opening a fifo for reading blocks until a writer appears, and none ever does here.
            // An engine that opened the file without looking at its kind would hang the test
            // rather than fail it.
            QCOMPARE(::mkfifo(QFile::encodeName(executable).constData(), 0600), 0);
        } else if (kind == "empty-path") {
            bundle.clear();
        }
        QCOMPARE(QORSystemInfo::shared().architectureLabelForAppBundlePath(bundle), QStringLiteral("—"));
    }

    void developerFromTheCopyright_data() {
        QTest::addColumn<std::optional<QString>>("copyright");
        QTest::addColumn<std::optional<QString>>("fallback");
        QTest::addColumn<QString>("developer");
        const std::optional<QString> app = QStringLiteral("Probe");
        const std::optional<QString> none;
        // The sign and the dashes take several bytes in the source text, so the literals are
        // decoded as UTF-8.
        auto text = [](const char* value) { return std::optional<QString>(QString::fromUtf8(value)); };
        QTest::newRow("company ending in a full stop")
            << text("© 2021 Example Corp. All rights reserved.") << app << "Example Corp";
        QTest::newRow("year range with an en dash")
            << text("Copyright © 2019–2024 Example Labs") << app << "Example Labs";
        QTest::newRow("year range with a hyphen")
            << text("©2019-2024   Hyphen Works") << app << "Hyphen Works";
        // Only a hyphen or an en dash joins two years. After 2019 the em dash is neither part of a
        // range nor white space before a name, so the fallback Probe is expected.
        QTest::newRow("em dash is no range") << text("© 2019—2024 Dash Works") << app << "Probe";
        QTest::newRow("no year") << text("© Example Corp") << app << "Probe";
        QTest::newRow("no sign") << text("Copyright 2021 Example Corp.") << app << "Probe";
        // A line break counts as the white space between year and name, so the name may stand on
        // the following line.
        QTest::newRow("name on the next line") << text("© 2021\nExample Corp") << app << "Example Corp";
        QTest::newRow("only white space after the year") << text("© 2021    ") << app << "Probe";
        QTest::newRow("only white space") << text("   \n ") << app << "Probe";
        QTest::newRow("nil copyright") << none << app << "Probe";
        QTest::newRow("empty copyright, empty fallback") << text("") << text("") << "Unknown";
        QTest::newRow("nil fallback") << text("no year here") << none << "Unknown";
        // White space goes on both sides of the name, including the two blanks left in front of
        // the full stop that ends it.
        QTest::newRow("trimmed name") << text("© 2020  Spaced Name  .") << app << "Spaced Name";
    }
    void developerFromTheCopyright() {
        QFETCH(std::optional<QString>, copyright);
        QFETCH(std::optional<QString>, fallback);
        QFETCH(QString, developer);
        QCOMPARE(QORSystemInfo::developerFromCopyright(copyright, fallback), developer);
    }

    void categoryLabels_data() {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QString>("label");
        auto value = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
        QTest::newRow("design") << value("public.app-category.graphics-design") << "Design";
        QTest::newRow("music is audio") << value("public.app-category.music") << "Audio";
        QTest::newRow("social") << value("public.app-category.social-networking") << "Social";
        // A value with the public prefix but no label of its own gets one built from its last
        // part: kids-games becomes Kids Games, with the hyphen turned into a space and the words
        // capitalised. Without the prefix the result is Other.
        QTest::newRow("not in the table") << value("public.app-category.kids-games") << "Kids Games";
        QTest::newRow("no prefix") << value("com.example.category") << "Other";
        QTest::newRow("empty") << value("") << "Other";
        QTest::newRow("nil") << std::optional<QString>() << "Other";
    }
    void categoryLabels() {
        QFETCH(std::optional<QString>, value);
        QFETCH(QString, label);
        QCOMPARE(QORSystemInfo::categoryLabelForPlistValue(value), label);
    }

    // The source follows from where the bundle lies and from its receipt folder. The system bundle
    // is given a receipt as well, which shows that its location outweighs the receipt, and the
    // file name rereceipt counts just like receipt.
    void sourceOfABundle() {
        FixtureHome layout;
        QORSystemInfo& info = QORSystemInfo::shared();
        const QString store =
            qor::test::writeAppBundle(layout.inRoot("Applications"), "Store", "com.example.store");
        qor::test::writeFile(store + QStringLiteral("/Contents/_MASReceipt/receipt"), "r");
        const QString renewed =
            qor::test::writeAppBundle(layout.inHome("Applications"), "Renewed", "com.example.r");
        qor::test::writeFile(renewed + QStringLiteral("/Contents/_MASReceipt/rereceipt"), "r");
        const QString system =
            qor::test::writeAppBundle(layout.inRoot("System/Applications"), "Notes", "com.example.notes");
        qor::test::writeFile(system + QStringLiteral("/Contents/_MASReceipt/receipt"), "r");
        const QString direct =
            qor::test::writeAppBundle(layout.inRoot("Applications"), "Direct", "com.example.d");
        QCOMPARE(info.sourceForAppBundlePath(store), QORInstalledAppSourceAppStore);
        QCOMPARE(info.sourceForAppBundlePath(renewed), QORInstalledAppSourceAppStore);
        QCOMPARE(info.sourceForAppBundlePath(system), QORInstalledAppSourceSystem);
        QCOMPARE(info.sourceForAppBundlePath(direct), QORInstalledAppSourceDirect);
        QCOMPARE(QORSystemInfo::sourceLabelForInstalledAppSource(0), QStringLiteral("App Store"));
        QCOMPARE(QORSystemInfo::sourceLabelForInstalledAppSource(2), QStringLiteral("System"));
        // A number outside the known sources falls back to Direct and does not give an empty
        // label.
        QCOMPARE(QORSystemInfo::sourceLabelForInstalledAppSource(7), QStringLiteral("Direct"));
        QCOMPARE(QORSystemInfo::detailSourceLabelForInstalledAppSource(0), QStringLiteral("Mac App Store"));
        QCOMPARE(QORSystemInfo::detailSourceLabelForInstalledAppSource(2), QStringLiteral("macOS System"));
        QCOMPARE(QORSystemInfo::detailSourceLabelForInstalledAppSource(1), QStringLiteral("Direct Download"));
    }

    // The light record is read from the property list, the executable header and the file dates.
    // Sizes and related paths stay at zero and unloaded, so a caller must not take the zeros for
    // measured values.
    void lightweightRecordOfABundle() {
        FixtureHome layout;
        QORSystemInfo& info = QORSystemInfo::shared();
        const QString full = qor::test::writeAppBundle(
            layout.inRoot("Applications"), "Editor", "com.example.editor",
            {{"CFBundleDisplayName", "Text Editor"},
             {"CFBundleShortVersionString", "2.1"},
             {"CFBundleVersion", "210"},
             {"LSApplicationCategoryType", "public.app-category.productivity"},
             {"NSHumanReadableCopyright", "© 2022 Example Software. All rights reserved."}});
        qor::test::writeFile(full + QStringLiteral("/Contents/MacOS/Editor"), thin(0xFEEDFACF, kArm64));
        const auto record = info.lightweightInstalledAppRecordForBundlePath(full);
        QVERIFY(record);
        QCOMPARE(record->bundlePath(), full);
        QCOMPARE(record->bundleIdentifier(), QStringLiteral("com.example.editor"));
        QCOMPARE(record->name(), QStringLiteral("Text Editor"));
        QCOMPARE(record->version(), QStringLiteral("2.1"));
        QCOMPARE(record->buildVersion(), QStringLiteral("210"));
        QCOMPARE(record->category(), QStringLiteral("Productivity"));
        QCOMPARE(record->architectureLabel(), QStringLiteral("Apple Silicon"));
        QCOMPARE(record->source(), QORInstalledAppSourceDirect);
        QCOMPARE(record->developer(), QStringLiteral("Example Software"));
        // The date comes from the fixture's file system and cannot be known beforehand, so only
        // its presence and validity are checked.
        QVERIFY(record->installedDate() && record->installedDate()->isValid());
        QCOMPARE(record->bundleSizeBytes(), quint64(0));
        QCOMPARE(record->totalSizeBytes(), quint64(0));
        QVERIFY(!record->relatedPathsLoaded());

        // Missing and non-string values take their fallbacks; a system bundle is Apple's.
        const QString bare =
            qor::test::writeAppBundle(layout.inRoot("System/Applications"), "Bare", "com.example.bare",
                                      {{"CFBundleName", 7}, {"CFBundleShortVersionString", 2}});
        const auto system = info.lightweightInstalledAppRecordForBundlePath(bare);
        QVERIFY(system);
        QCOMPARE(system->name(), QStringLiteral("Bare"));
        QCOMPARE(system->version(), QStringLiteral("—"));
        QCOMPARE(system->buildVersion(), QString());
        QCOMPARE(system->category(), QStringLiteral("Other"));
        QCOMPARE(system->architectureLabel(), QStringLiteral("—"));
        QCOMPARE(system->developer(), QStringLiteral("Apple Inc."));
        const QString other =
            qor::test::writeAppBundle(layout.inHome("Applications"), "Other", "com.example.other");
        QCOMPARE(info.lightweightInstalledAppRecordForBundlePath(other)->developer(),
                 QStringLiteral("Other"));

        // No identifier, an empty one, or no readable list: no record.
        QVERIFY(!info.lightweightInstalledAppRecordForBundlePath(
            qor::test::writeAppBundle(layout.inRoot("Applications"), "Nameless", "")));
        QVERIFY(!info.lightweightInstalledAppRecordForBundlePath(qor::test::writeAppBundle(
            layout.inRoot("Applications"), "Blank", "com.x", {{"CFBundleIdentifier", QString()}})));
        // The property list itself is a fifo here. It has to be refused by its kind, since opening
        // it to read would wait forever for a writer.
        const QString fifo = layout.inRoot("Applications/Fifo.app");
        qor::test::makeFolder(fifo + QStringLiteral("/Contents"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo + QStringLiteral("/Contents/Info.plist")).constData(), 0600),
                 0);
        QVERIFY(!info.lightweightInstalledAppRecordForBundlePath(fifo));
        QVERIFY(!info.lightweightInstalledAppRecordForBundlePath(layout.inRoot("Applications/Missing.app")));
    }

    void enrichingFillsOnlyWhatIsMissing() {
        FixtureHome layout;
        QORSystemInfo& info = QORSystemInfo::shared();
        const QString bundle = bundleWithExecutable(layout, universal({kX86_64, kArm64}, 2));
        auto record = std::make_shared<QORInstalledAppRecord>();
        record->setBundlePath(bundle);
        info.enrichAppRecordDisplayMetadata(record);
        QCOMPARE(record->architectureLabel(), QStringLiteral("Intel & Apple Silicon"));
        QVERIFY(record->lastOpenedDate()); // the bundle's access date
        QVERIFY(record->displayMetadataLoaded());

        // The preset label and date differ from what the bundle would give: the executable is
        // universal, but the record says Intel. If enriching overwrote known values, both
        // comparisons below would fail.
        auto known = std::make_shared<QORInstalledAppRecord>();
        known->setBundlePath(bundle);
        known->setArchitectureLabel(QStringLiteral("Intel"));
        const QDateTime opened(QDate(2020, 5, 1), QTime(8, 0), Qt::UTC);
        known->setLastOpenedDate(opened);
        info.enrichAppRecordDisplayMetadata(known);
        QCOMPARE(known->architectureLabel(), QStringLiteral("Intel"));
        QCOMPARE(known->lastOpenedDate(), std::optional(opened));
    }

    // The name is looked for in the bundle's property list, where empty values are passed over,
    // then in the bundle's file name without .app. The second argument matters only when the path
    // is empty.
    void displayNames() {
        FixtureHome layout;
        QORSystemInfo& info = QORSystemInfo::shared();
        const QString shown =
            qor::test::writeAppBundle(layout.inRoot("Applications"), "Code", "com.example.code",
                                      {{"CFBundleDisplayName", "Code Studio"}});
        const QString named = qor::test::writeAppBundle(layout.inRoot("Applications"), "Paint",
                                                        "com.example.paint", {{"CFBundleDisplayName", ""}});
        const QString unnamed = qor::test::writeAppBundle(layout.inRoot("Applications"), "Plain Tool",
                                                          "com.example.p", {{"CFBundleName", ""}});
        QCOMPARE(info.displayNameForAppBundlePath(shown, "x"), QStringLiteral("Code Studio"));
        QCOMPARE(info.displayNameForAppBundlePath(named, "x"), QStringLiteral("Paint"));
        QCOMPARE(info.displayNameForAppBundlePath(unnamed, "x"), QStringLiteral("Plain Tool"));
        QCOMPARE(info.displayNameForAppBundlePath(layout.inRoot("Applications/Gone.app"), "x"),
                 QStringLiteral("Gone"));
        // With no path the fallback is used. An identifier comes back whole, while a path is
        // reduced to its last component, which keeps the .app ending.
        QCOMPARE(info.displayNameForAppBundlePath(QString(), "com.example.Editor"),
                 QStringLiteral("com.example.Editor"));
        QCOMPARE(info.displayNameForAppBundlePath(QString(), "/Applications/Mail.app"),
                 QStringLiteral("Mail.app"));
        QCOMPARE(info.displayNameForAppBundlePath(QString(), QString()), QString());
    }

    void lastOpenedTexts_data() {
        QTest::addColumn<int>("secondsBefore"); // -1: nil
        QTest::addColumn<QString>("text");
        QTest::newRow("never") << -1 << "Never";
        QTest::newRow("earlier today") << 3 * 3600 << "Today, 12:30";
        // Sixteen hours before 15:30 is 23:30 on the previous day. Less than 24 hours have passed,
        // so it is the calendar date that makes this Yesterday.
        QTest::newRow("yesterday evening") << 16 * 3600 << "Yesterday";
        QTest::newRow("three days ago") << 3 * 86400 << "3 days ago";
        // Going back 2 days, 16 hours and 1 minute from 6 March 15:30 gives 3 March 23:29. Only
        // two full days have passed, but the dates are three apart.
        QTest::newRow("two and a half days round up") << 2 * 86400 + 16 * 3600 + 60 << "3 days ago";
        QTest::newRow("ten days ago") << 10 * 86400 << "1 week ago";
        QTest::newRow("fifteen days ago") << 15 * 86400 << "2 weeks ago";
        QTest::newRow("thirty days ago") << 30 * 86400 << "1 month ago";
        // Forty days before 6 March 2024 is 26 January. By this age the text is a plain date,
        // while thirty days still reads as a month.
        QTest::newRow("forty days ago") << 40 * 86400 << "Jan 26, 2024";
    }
    void lastOpenedTexts() {
        QFETCH(int, secondsBefore);
        QFETCH(QString, text);
        const QDateTime now(QDate(2024, 3, 6), QTime(15, 30), Qt::UTC);
        // The clock has to be in place before the formatter runs, because the words are relative
        // to its time. Without it the expected texts would hold on one day only.
        Environment::setClockForTesting(std::make_shared<qor::test::ManualClock>(now));
        const std::optional<QDateTime> date =
            secondsBefore < 0 ? std::nullopt : std::optional(now.addSecs(-secondsBefore));
        QCOMPARE(QORSystemInfo::formatAppManageLastOpened(date), text);
    }

    void installedDateTextAndUnusedRecords() {
        const QDateTime now(QDate(2024, 3, 6), QTime(15, 30), Qt::UTC);
        Environment::setClockForTesting(std::make_shared<qor::test::ManualClock>(now));
        QCOMPARE(QORSystemInfo::formatAppManageInstalledDate(std::nullopt), QStringLiteral("—"));
        QCOMPARE(QORSystemInfo::formatAppManageInstalledDate(at(34, 9, 0, now)),
                 QStringLiteral("Feb 01, 2024"));
        // A record with no opening date counts as unused. With the clock fixed, 31 days without
        // opening is unused and 29 days is not, so the limit lies between the two.
        QORInstalledAppRecord record;
        QVERIFY(record.isUnused());
        record.setLastOpenedDate(now.addDays(-31));
        QVERIFY(record.isUnused());
        record.setLastOpenedDate(now.addDays(-29));
        QVERIFY(!record.isUnused());
    }
};

QOR_TEST_MAIN(AppMetadataTest)
#include "AppMetadata_test.moc"
