/*
 * Checks how the origin of an item in the Trash is found again, and how the sizes of home folders
 * are collected. Small helpers build the bytes of a .DS_Store file, which the tests either hand
 * straight to the TrashSources parser or write into the Trash of a fixture home for the shared
 * manager to scan. The folder sizes come from a fake du script, so their numbers are fixed. The
 * fake tools and the changed environment are shared by the whole process, so cleanup has to undo
 * them between tests.
 */
#include "engine/utilities/QORUtilitiesManager.h"
#include "engine/utilities/TrashSources.h"
#include "platform/environment/Environment.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/Trash.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QtEndian>

using qor::TrashSources;

namespace {

QORUtilitiesManager& manager() {
    return QORUtilitiesManager::sharedManager();
}

// The most significant byte comes first whatever the byte order of the host: 3 becomes 00 00 00
// 03.
QByteArray bigEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// High byte first, with no byte order mark and no terminator: "a" becomes 00 61. A character
// beyond 16 bits is two QChars and so takes four bytes.
QByteArray utf16(const QString& text) {
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    }
    return bytes;
}

// The length in front counts UTF-16 units, not bytes: "a.txt" is written as the number 5 followed
// by ten bytes.
QByteArray storeName(const QString& name) {
    return bigEndian32(quint32(name.size())) + utf16(name);
}

// The two records the store keeps for an item put into the Trash: ptbL (its folder), then ptbN.
QByteArray putBackRecords(const QString& name, const QString& folder) {
    // Each record repeats the item's name, then holds a four-letter field, the type ustr and a
    // value with its own length. The folder record has to stand before the name record, as the
    // parser is tested with that order only.
    return storeName(name) + "ptbLustr" + storeName(folder) + storeName(name) + "ptbNustr" + storeName(name);
}

// The explicit length 8 is needed because the literal starts with zero bytes, where a plain C
// string would end. With the 24 bytes of padding, records start at offset 32.
QByteArray store(const QByteArray& records) {
    return QByteArray("\0\0\0\1Bud1", 8) + QByteArray(24, '\0') + records;
}

// The comparison is case-sensitive, so A.txt and a.txt stay apart. The result points into the
// given list and is valid only as long as that list is unchanged; it is null for an unknown name.
const QORTrashSourceRecord* findByName(const QList<QORTrashSourceRecord>& records, const QString& name) {
    for (const auto& record : records) {
        if (record.fileName == name) {
            return &record;
        }
    }
    return nullptr;
}

} // namespace

class TrashSourcesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, also after a failed check, so
    // a fake du cannot leak into the next test.
    void cleanup() {
        qor::test::removeFakeTools();
        qor::test::restoreSessionEnvironment();
    }

    void theStoreGivesTheOriginalPathsInFileOrder() {
        const QByteArray data =
            store(putBackRecords("Report.pdf", "Users/someone/Documents/") + putBackRecords("a.txt", "tmp"));
        // One folder was stored with a slash at its end and one without; both give exactly one
        // slash before the name. No leading slash is added.
        QCOMPARE(TrashSources::originalPathsFromTrashDSStoreData(data),
                 QStringList({"Users/someone/Documents/Report.pdf", "tmp/a.txt"}));
    }

    void storesThatHoldNoPaths_data() {
        QTest::addColumn<QByteArray>("data");
        const QByteArray records = putBackRecords("Report.pdf", "Users/someone");
        QTest::newRow("empty") << QByteArray();
        // The 32 zero bytes are as long as the normal header, so only the missing signature sets
        // this row apart.
        QTest::newRow("no signature") << QByteArray(32, '\0') + records;
        QTest::newRow("marker only") << store("ptbNustr");
        // The signature takes 8 bytes and the marker the other 8, so there is no room for a name
        // before the marker.
        QTest::newRow("marker at the start") << QByteArray("\0\0\0\1Bud1ptbNustr", 16);
        // Keeping 6 bytes from the marker on leaves "ptbNus", a field whose type is cut short.
        QTest::newRow("cut in the marker") << store(records.left(records.indexOf("ptbN") + 6));
        // A count of 3 would need six bytes of UTF-16, but only three stand between it and the
        // marker.
        QTest::newRow("odd name length")
            << store(storeName("dir") + bigEndian32(3) + QByteArray("\0a\0", 3) + "ptbNustr");
        // The name is readable, but without a ptbL record there is no folder to join it to.
        QTest::newRow("no folder field") << store(storeName("Report.pdf") + "ptbNustr");
    }
    void storesThatHoldNoPaths() {
        QFETCH(QByteArray, data);
        QCOMPARE(TrashSources::originalPathsFromTrashDSStoreData(data), QStringList());
    }

    void itemsTakeTheirOriginsFromAttributesStoreAndInfoRecord() {
        qor::test::FixtureHome layout;
        const QString trash = qor::files::userTrashFolder();
        // The store also knows "plain", though no such file is in the Trash. The list of names
        // below shows that a store entry alone makes no record.
        qor::test::writeFile(trash + "/.DS_Store",
                             store(putBackRecords("Report.pdf", "Users/someone/Documents/") +
                                   putBackRecords("a.txt", "one") + putBackRecords("plain", "old")));
        qor::test::writeFile(trash + "/Report.pdf", "pdf");
        // Downloaded: the first where-from address wins, and takes the store's path of its name away
        // from the other item of that name (compared case-insensitively).
        const QString downloaded = qor::test::writeFile(trash + "/A.txt", "a");
        QVERIFY(qor::files::setExtendedAttribute(
            downloaded, "com.apple.metadata:kMDItemWhereFroms",
            qor::PropertyList::serialize(QVariantList{"https://example.com/A.txt", "https://example.com/"},
                                         qor::PlistFormat::Binary)));
        // The fields are separated by semicolons; the third, "Browser", is expected below as
        // deletedBy.
        QVERIFY(
            qor::files::setExtendedAttribute(downloaded, "com.apple.quarantine", "0083;5f1e2d3c;Browser;ID"));
        qor::test::writeFile(trash + "/a.txt", "a");
        const QString fromUrl = qor::test::writeFile(trash + "/setup.bin", "s");
        QVERIFY(qor::files::setExtendedAttribute(fromUrl, "xdg.origin.url",
                                                 "https://example.com/files/setup.bin"));
        // Moved to the Trash by this system: the info record tells where it came from.
        const QString moved = qor::test::writeFile(layout.inHome("Work/notes 1.txt"), "n");
        const std::optional<QString> trashed = qor::files::moveItemToTrash(moved);
        QVERIFY(trashed);
        qor::test::writeFile(trash + "/nothing", "x");

        const QList<QORTrashSourceRecord> records = manager().scanTrashSourceItems();
        QStringList names;
        for (const auto& record : records) {
            names << record.fileName;
        }
        // The order ignores case, which puts Report.pdf between nothing and setup.bin, and
        // .DS_Store itself is left out. A mismatch ends the test here, so the lookups below do not
        // meet a null pointer.
        QCOMPARE(names, QStringList({"A.txt", "a.txt", "notes 1.txt", "nothing", "Report.pdf", "setup.bin"}));
        QCOMPARE(findByName(records, "Report.pdf")->originalLocation,
                 QString("Users/someone/Documents/Report.pdf"));
        QCOMPARE(findByName(records, "Report.pdf")->trashPath, trash + "/Report.pdf");
        QCOMPARE(findByName(records, "Report.pdf")->deletedBy, QString("Finder"));
        QCOMPARE(findByName(records, "A.txt")->originalLocation, QString("https://example.com/A.txt"));
        QCOMPARE(findByName(records, "A.txt")->deletedBy, QString("Browser"));
        QCOMPARE(findByName(records, "a.txt")->originalLocation, QString("Unknown"));
        // The address from xdg.origin.url is cut back to its folder, while the where-from address
        // of A.txt is kept whole.
        QCOMPARE(findByName(records, "setup.bin")->originalLocation, QString("https://example.com/files/"));
        QCOMPARE(findByName(records, "notes 1.txt")->originalLocation, moved);
        QCOMPARE(findByName(records, "nothing")->originalLocation, QString("Unknown"));
        QCOMPARE(findByName(records, "nothing")->deletedBy, QString("Finder"));
    }

    void twoItemsOfOneNameTakeTheStorePathsInOrder() {
        // The set carries the claimed paths from call to call. Paths that match the exact case go
        // first, so third/x is given out before second/X; once all three are claimed, the answer
        // is Unknown.
        QSet<QString> used;
        const QStringList paths{"first/x", "second/X", "third/x"};
        QCOMPARE(TrashSources::originalLocationFromBud1Paths(paths, "x", used), QString("first/x"));
        QCOMPARE(TrashSources::originalLocationFromBud1Paths(paths, "x", used), QString("third/x"));
        QCOMPARE(TrashSources::originalLocationFromBud1Paths(paths, "x", used), QString("second/X"));
        QCOMPARE(TrashSources::originalLocationFromBud1Paths(paths, "x", used), QString("Unknown"));
    }

    void aMissingTrashHasNoItems() {
        // The fixture needs a name although it is not used again: a temporary would be destroyed
        // before the scan runs.
        qor::test::FixtureHome layout;
        QVERIFY(manager().scanTrashSourceItems().isEmpty());
    }

    void homeFolderSizes() {
        qor::test::FixtureHome layout;
        for (const char* name : {"Documents", "Downloads", "Library", "Movies", "Applications"}) {
            qor::test::makeFolder(layout.inHome(QString::fromLatin1(name)));
        }
        qor::test::writeFile(layout.inHome("Public"), "a file, not a folder");
        // The script picks its answer by the fourth argument, the folder, after -k, -d and 0.
        // Library prints a size but exits with 1, to show that the output of a failed run is not
        // used.
        qor::test::installFakeTool("/usr/bin/du", "case \"$4\" in\n"
                                                  "  */Documents|*/Downloads) printf '12\\t%s\\n' \"$4\" ;;\n"
                                                  "  */Library) printf '99\\t%s\\n' \"$4\"; exit 1 ;;\n"
                                                  "  */Movies) printf '0\\t%s\\n' \"$4\" ;;\n"
                                                  "  *) printf '3\\t%s\\n' \"$4\" ;;\n"
                                                  "esac\n");
        bool finished = false;
        QList<QORDiskFolderRecord> records;
        // The lambda writes to locals by reference, so the test must wait for it before leaving.
        // It sets finished before QVERIFY, which on failure returns from the lambda only and would
        // otherwise leave the wait below to run out.
        manager().scanHomeDirectoryFolderSizesWithCompletion(
            [&](const QList<QORDiskFolderRecord>& result, quint64, quint64 total) {
                records = result;
                finished = true;
                QVERIFY(total > 0);
            });
        QVERIFY(qor::test::waitUntil([&] { return finished; }, "the folder sizes"));
        QStringList names;
        for (const auto& record : records) {
            names << record.name + "=" + QString::number(record.bytes);
        }
        // Sizes are in units of 1024 bytes: 12 becomes 12288. Larger folders come first and equal
        // sizes are ordered by name; the failed Library counts as 0, and the plain file Public is
        // missing.
        QCOMPARE(names, QStringList({"Documents=12288", "Downloads=12288", "Applications=3072", "Library=0",
                                     "Movies=0"}));
        QCOMPARE(records.first().path, layout.inHome("Documents"));
        QCOMPARE(qor::test::fakeToolCalls("/usr/bin/du").first(),
                 "-k\t-d\t0\t" + layout.inHome("Applications"));
    }
};

// The moc file is included after this because the Q_OBJECT class is defined in a .cpp file.
QOR_TEST_MAIN(TrashSourcesTest)
#include "TrashSources_test.moc"
