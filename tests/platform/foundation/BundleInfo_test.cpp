/*
 * Checks how a bundle's Contents/Info.plist is read, and that anything unusable there gives no
 * value instead of a partial one. Each test lays out an application folder under a FixtureHome,
 * writes or leaves out the list, and asks BundleInfo for the dictionary. The refusal test builds
 * one obstacle per row and ends in a single check, so a new kind needs both a row and a branch.
 */
#include "platform/foundation/BundleInfo.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"

#include <QFile>

#include <sys/stat.h>

using qor::BundleInfo;

namespace {

QString infoPath(const QString& bundle) {
    return bundle + QStringLiteral("/Contents/Info.plist");
}

} // namespace

class BundleInfoTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each row too, so a changed environment does not leak into the next one.
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void readsXmlAndBinaryLists_data() {
        QTest::addColumn<int>("format");
        // The format crosses the data table as an int and is cast back to PlistFormat in the test.
        QTest::newRow("xml") << int(qor::PlistFormat::Xml);
        QTest::newRow("binary") << int(qor::PlistFormat::Binary);
    }
    void readsXmlAndBinaryLists() {
        QFETCH(int, format);
        qor::test::FixtureHome layout;
        const QString bundle = layout.inRoot(QStringLiteral("Applications/Probe.app"));
        qor::test::writePlist(
            infoPath(bundle),
            QVariantMap{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.probe")},
                        {QStringLiteral("CFBundleVersion"), 42}},
            static_cast<qor::PlistFormat>(format));
        const auto info = BundleInfo::infoDictionary(bundle);
        QVERIFY(info);
        QCOMPARE(BundleInfo::stringValue(*info, QStringLiteral("CFBundleIdentifier")),
                 std::optional<QString>(QStringLiteral("com.example.probe")));
        // A number where a string is expected counts as missing, as does a missing key.
        QVERIFY(!BundleInfo::stringValue(*info, QStringLiteral("CFBundleVersion")));
        // Both cases give an empty optional, so a caller cannot tell a wrong type from an absent
        // key.
        QVERIFY(!BundleInfo::stringValue(*info, QStringLiteral("CFBundleName")));
    }

    // Every list that is not a readable dictionary gives nothing, at once.
    void refusesWhatIsNoDictionary_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no list") << "missing";
        QTest::newRow("empty") << "empty";
        QTest::newRow("truncated binary") << "truncated";
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("array at the top") << "array";
        // Opening a FIFO for reading normally waits for a writer. None exists here, so a plain
        // open would hang the test instead of failing it.
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("too long") << "long";
        QTest::newRow("bundle is a file") << "file-bundle";
    }
    // The kind "missing" matches no branch below: Contents exists, but no list is put in it.
    void refusesWhatIsNoDictionary() {
        QFETCH(QString, kind);
        qor::test::FixtureHome layout;
        const QString bundle = layout.inRoot(QStringLiteral("Applications/Probe.app"));
        const QString list = infoPath(bundle);
        qor::test::makeFolder(bundle + QStringLiteral("/Contents"));
        const QByteArray binary = qor::PropertyList::serialize(
            QVariantMap{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.probe")}},
            qor::PlistFormat::Binary);
        // Stays the bundle folder except in the last branch, which asks about a plain file
        // instead.
        QString asked = bundle;
        if (kind == "empty") {
            qor::test::writeFile(list, {});
        } else if (kind == "truncated") {
            // A binary list ends in a 32-byte trailer that locates its objects, so losing six
            // bytes ruins the trailer while the signature at the front stays intact.
            qor::test::writeFile(list, binary.left(binary.size() - 6));
        } else if (kind == "garbage") {
            qor::test::writeFile(list, "not a list at all");
        } else if (kind == "array") {
            // A valid list, so the refusal comes from the type of its top value and not from
            // parsing.
            qor::test::writePlist(list, QVariantList{QStringLiteral("CFBundleIdentifier")});
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
        } else if (kind == "folder") {
            qor::test::makeFolder(list);
        } else if (kind == "long") {
            // A valid XML list padded with white space beyond the limit.
            QByteArray xml = qor::PropertyList::serialize(
                QVariantMap{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.probe")}},
                qor::PlistFormat::Xml);
            // White space after the root element is legal XML, so only the length can cause the
            // refusal. The file exceeds the limit by exactly the length of the list itself.
            xml.append(QByteArray(BundleInfo::kMaxInfoListBytes, ' '));
            qor::test::writeFile(list, xml);
        } else if (kind == "file-bundle") {
            // The file holds a valid list, but nothing can exist below a regular file, so
            // Contents/Info.plist cannot be found.
            asked = qor::test::writeFile(layout.inRoot(QStringLiteral("Applications/Plain.app")), binary);
        }
        QVERIFY(!BundleInfo::infoDictionary(asked));
    }
};

QOR_TEST_MAIN(BundleInfoTest)
#include "BundleInfo_test.moc"
