/*
 * Checks how qor::DiskFacts reads diskutil output, both plain text and property lists, and turns
 * it into the status, wear, container and external-disk texts of a report. The table tests for
 * text feed one input to several parsers at once, so a row also shows that a line meant for one
 * parser does not disturb the others. Input without the wanted fact must give a fixed placeholder
 * or an empty result. The external-disk summary is tested with a callback that stands in for the
 * lookup of media names and records who was asked for.
 */
#include "engine/sysinfo/QORSystemInfo.h"
#include "report/DiskFacts.h"
#include "tests/support/TestMain.h"

#include <QFile>

using qor::DiskFacts;

namespace {

QByteArray fixture(const QString& name) {
    return qor::test::staticFixture(QStringLiteral("report/") + name);
}

// Trimming takes white space off both ends of the whole recording only; the spaces inside its
// lines stay, and the wear level expected below depends on them.
QString text(const QString& name) {
    return QString::fromUtf8(fixture(name)).trimmed();
}

} // namespace

class DiskFactsTest : public QObject {
    Q_OBJECT

private slots:
    // A fact that is not found is a dash for the status and the wear level, but an empty text for
    // the media name.
    void infoLines_data() {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("smart");
        QTest::addColumn<QString>("wear");
        QTest::addColumn<QString>("mediaName");
        // The wear level keeps the spaces that follow the colon, while the status and the media
        // name are trimmed.
        QTest::newRow("recorded disk0") << text("diskutil-info-disk0.txt") << "✓ Verified"
                                        << "           2%"
                                        << "APPLE SSD AP0512Q";
        QTest::newRow("no output") << ""
                                   << "—"
                                   << "—"
                                   << "";
        QTest::newRow("not supported") << "SMART Status:   Not Supported\nAvailable Spare: 99%"
                                       << "✓ Not Supported"
                                       << " 99%"
                                       << "";
        // "Failing" must come without the check mark, and the spaces and the line break around it
        // are removed.
        QTest::newRow("failing, shown alone") << "  SMART Status: Failing  \n"
                                              << "Failing"
                                              << "—"
                                              << "";
        // The key is matched with its case, so this line is not taken for the status line.
        QTest::newRow("lower-case key is not the line") << "smart status: Verified"
                                                        << "—"
                                                        << "—"
                                                        << "";
        // Values are cut after the last colon of the line, not the first: "a: verified" gives
        // "verified" and "X: Y " gives "Y". The lower-case "verified" still gets its check mark.
        QTest::newRow("value after the last colon") << "SMART Status: a: verified\nDevice / Media Name: X: Y "
                                                    << "✓ verified"
                                                    << "—"
                                                    << "Y";
        // The text ends within the key, so there is no status line at all and the result is the
        // same as for no output.
        QTest::newRow("truncated") << "   SMART Stat"
                                   << "—"
                                   << "—"
                                   << "";
    }
    void infoLines() {
        QFETCH(QString, info);
        QFETCH(QString, smart);
        QFETCH(QString, wear);
        QFETCH(QString, mediaName);
        QCOMPARE(DiskFacts::smartStatusFromInfo(info), smart);
        QCOMPARE(DiskFacts::wearLevelFromInfo(info), wear);
        QCOMPARE(DiskFacts::mediaNameFromInfo(info), mediaName);
    }

    void listings_data() {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("externalSmart");
        QTest::addColumn<QString>("apfsHealth");
        QTest::addColumn<QString>("containers");
        // Each container has its heading and its reference line, so it counts twice.
        QTest::newRow("recorded apfs list") << text("diskutil-apfs-list.txt") << "✓ Verified"
                                            << "✓ Healthy"
                                            << "4 (disk3, disk3, disk5, disk5)";
        // Nothing was checked, so neither health row claims success.
        QTest::newRow("failed run") << ""
                                    << "—"
                                    << "—"
                                    << "—";
        // "No External" is found whatever its case and turns the SMART text into a dash. The APFS
        // health still reads healthy, because there is output and no error in it.
        QTest::newRow("no external, any case") << "No External disks found"
                                               << "—"
                                               << "✓ Healthy"
                                               << "—";
        // "ERROR" in capitals is enough to ask for a check. It affects the APFS health alone; the
        // external SMART text stays verified.
        QTest::newRow("error") << "Container disk3\nContainer disk3: I/O ERROR"
                               << "✓ Verified"
                               << "⚠ Check required"
                               << "2 (disk3, disk3)";
        // The line counts as a container, but "disks" has no number to list, hence a count of 1
        // with empty parentheses.
        QTest::newRow("container without a disk number") << "Container disks"
                                                         << "✓ Verified"
                                                         << "✓ Healthy"
                                                         << "1 ()";
        // Without a space after "Container" the line is not counted, and a count of zero is shown
        // as a dash, not as "0 ()".
        QTest::newRow("no trailing space") << "Containerdisk3"
                                           << "✓ Verified"
                                           << "✓ Healthy"
                                           << "—";
    }
    void listings() {
        QFETCH(QString, listing);
        QFETCH(QString, externalSmart);
        QFETCH(QString, apfsHealth);
        QFETCH(QString, containers);
        QCOMPARE(DiskFacts::externalSmartFromList(listing), externalSmart);
        QCOMPARE(DiskFacts::apfsHealthFromList(listing), apfsHealth);
        QCOMPARE(DiskFacts::apfsContainersFromList(listing), containers);
    }

    void externalPhysicalDisks_data() {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QStringList>("ids");
        // Only the two external, physical disks are wanted; disk5 is internal. The expected list
        // is in text order, where disk12 comes before disk4 because "1" sorts before "4".
        QTest::newRow("two disks") << "/dev/disk4 (external, physical):\n   #: TYPE NAME\n"
                                      "/dev/disk12 (external, physical):\n/dev/disk5 (internal, physical):"
                                   << QStringList{"disk12", "disk4"};
        QTest::newRow("none") << "" << QStringList{};
        // The phrase, in any case and on any line, empties the whole result, even though disk4 is
        // listed above it.
        QTest::newRow("no external") << "/dev/disk4 (external, physical):\nno EXTERNAL" << QStringList{};
        QTest::newRow("synthesized") << "/dev/disk7 (synthesized):" << QStringList{};
    }
    void externalPhysicalDisks() {
        QFETCH(QString, listing);
        QFETCH(QStringList, ids);
        // Sorting makes the comparison independent of the order in which values() hands out the
        // identifiers.
        QStringList found = DiskFacts::externalPhysicalDiskIDsFromList(listing).values();
        found.sort();
        QCOMPARE(found, ids);
    }

    void externalDisksFromTheListing() {
        const QVariantMap listing = DiskFacts::dictionaryFromPlist(fixture("diskutil-list-plist.xml"));
        // Stops here if the recording cannot be read as a dictionary; otherwise the summary below
        // would fail for a reason that is hard to see.
        QVERIFY(!listing.isEmpty());
        QStringList asked;
        // Knows a name for disk6 only. The empty answer for disk7 makes the summary fall back to
        // the identifier itself.
        const auto mediaName = [&asked](const QString& identifier) {
            asked.append(identifier);
            return identifier == "disk6" ? QStringLiteral("WD Elements") : QString();
        };
        const QString summary =
            DiskFacts::externalDisksSummaryFromList(listing, {"disk4", "disk6", "disk7", "disk9"}, mediaName);
        // The sizes go through the same formatter as the report, so a change of number format does
        // not break this test. disk7 is expected without a size, and disk9 does not appear at all.
        QCOMPARE(summary, "STICK (" + QORSystemInfo::formatBytesShort(32017047552) + "), WD Elements (" +
                              QORSystemInfo::formatBytesShort(2000398934016) + "), disk7");
        // disk4 gets its name STICK from the listing, so no lookup is made for it, nor for disk9.
        // This is compared before the next call, which shares the same list and would add to it if
        // it asked for a name.
        QCOMPARE(asked, (QStringList{"disk6", "disk7"}));
        QCOMPARE(DiskFacts::externalDisksSummaryFromList(listing, {"disk9"}, mediaName), "None detected");
    }

    // Covers the ways a reply can fail to be a dictionary: nothing, a recording cut off after 300
    // bytes, a well-formed property list whose root is an array, and a plain message in place of a
    // property list. Each must give an empty map, which callers can test with isEmpty().
    void propertyListsThatAreNoDictionary_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << fixture("diskutil-list-plist.xml").left(300);
        QTest::newRow("array") << QByteArray("<plist><array><string>a</string></array></plist>");
        QTest::newRow("text") << QByteArray("Could not find disk: disk9");
    }
    void propertyListsThatAreNoDictionary() {
        QFETCH(QByteArray, data);
        QVERIFY(DiskFacts::dictionaryFromPlist(data).isEmpty());
    }
};

QOR_TEST_GUI_MAIN(DiskFactsTest)
#include "DiskFacts_test.moc"
