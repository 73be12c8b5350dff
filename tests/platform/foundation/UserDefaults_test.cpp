/*
 * Checks that UserDefaults keeps each domain's values in its own property-list file, and what it
 * does when that file is corrupt, special or cannot be written. Most tests change values through a
 * suite, call resetForTesting, and read again, so that the second read has to come from disk and
 * not from memory. They share the session home and its Library/Preferences folder, which is
 * removed after each test, and each uses a domain of its own. Tests that move the process home
 * have to reset afterwards, since the file is looked up anew only then.
 */
#include "platform/environment/Environment.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/QORError.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <thread>
#include <vector>

using qor::Environment;
using qor::UserDefaults;

namespace {

// Builds the expected path by hand instead of asking UserDefaults for it, so the tests also pin
// the location. With home "/h" and domain "qor.test.home" it gives
// "/h/Library/Preferences/qor.test.home.plist".
QString preferencesFile(const QString& home, const QString& domain) {
    return home + QStringLiteral("/Library/Preferences/") + domain + QStringLiteral(".plist");
}

} // namespace

class UserDefaultsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each data row, also when one has
    // failed. The environment comes back first, because a test may leave the process home on a
    // temporary folder. The reset comes last, when the home is right and the files are gone, so
    // the next test starts with nothing loaded.
    void cleanup() {
        qor::test::restoreSessionEnvironment();
        QDir(qor::test::session().home + QStringLiteral("/Library/Preferences")).removeRecursively();
        UserDefaults::resetForTesting();
    }

    void valuesPersistInABinaryFileAcrossReset() {
        UserDefaults& defaults = UserDefaults::suite(QStringLiteral("qor.test.persist"));
        QCOMPARE(defaults.domain(), QStringLiteral("qor.test.persist"));
        defaults.setValue(QStringLiteral("name"), QStringLiteral("Caf\u00e9"));
        defaults.setValue(QStringLiteral("count"), 42);
        // The length is passed because the data starts with a zero byte: taken as a C string it
        // would be empty.
        defaults.setValue(QStringLiteral("blob"), QByteArray("\x00\x01", 2));
        defaults.setBool(QStringLiteral("flag"), true);

        // The file is read before any reset or synchronize call, so this also shows that the
        // setters write by themselves. "bplist00" is the header of a binary property list; an XML
        // one would start differently.
        QFile file(preferencesFile(qor::test::session().home, defaults.domain()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("bplist00"));

        // A reset drops the loaded values but keeps the suite objects. References taken earlier
        // must stay usable, which is why the addresses are compared and the old reference is used
        // for the reads below.
        UserDefaults::resetForTesting();
        QCOMPARE(&UserDefaults::suite(QStringLiteral("qor.test.persist")), &defaults);
        QCOMPARE(defaults.stringForKey(QStringLiteral("name")), QStringLiteral("Caf\u00e9"));
        QCOMPARE(defaults.integerForKey(QStringLiteral("count")), 42);
        QCOMPARE(defaults.dataForKey(QStringLiteral("blob")), QByteArray("\x00\x01", 2));
        QVERIFY(defaults.boolForKey(QStringLiteral("flag")));
        // A missing key gives an invalid QVariant, while the typed getter turns it into false.
        // Only value() can tell "not set" from "set to false".
        QVERIFY(!defaults.value(QStringLiteral("missing")).isValid());
        QVERIFY(!defaults.boolForKey(QStringLiteral("missing")));
    }

    void suitesAreSeparateAndStandardIsTheBundleDomain() {
        UserDefaults& first = UserDefaults::suite(QStringLiteral("qor.test.first"));
        UserDefaults& second = UserDefaults::suite(QStringLiteral("qor.test.second"));
        // The same name gives the same object, as the test above checks; different names must give
        // different ones, or the key written next would show up in both.
        QVERIFY(&first != &second);
        first.setValue(QStringLiteral("shared key"), QStringLiteral("first"));
        QVERIFY(!second.value(QStringLiteral("shared key")).isValid());
        QCOMPARE(UserDefaults::standard().domain(), QStringLiteral("rez.aderurivozad.RirEdivazuze"));
        QVERIFY(!UserDefaults::standard().value(QStringLiteral("shared key")).isValid());
        UserDefaults::standard().setBool(QStringLiteral("standard key"), true);
        // The write to the standard domain must land in a file named after that domain, and must
        // not leak into the first suite either.
        QVERIFY(QFile::exists(
            preferencesFile(qor::test::session().home, QStringLiteral("rez.aderurivozad.RirEdivazuze"))));
        QVERIFY(!first.value(QStringLiteral("standard key")).isValid());
    }

    void removingDropsTheKeyFromTheFile() {
        UserDefaults& defaults = UserDefaults::suite(QStringLiteral("qor.test.remove"));
        defaults.setValue(QStringLiteral("a"), 1);
        defaults.setValue(QStringLiteral("b"), 2);
        defaults.setValue(QStringLiteral("c"), 3);
        // There are two ways to remove a key: removeObject, and setting an invalid QVariant. Both
        // must reach the file, so the check follows a reset. The key "c" shows that its neighbours
        // survive.
        defaults.removeObject(QStringLiteral("a"));
        defaults.setValue(QStringLiteral("b"), QVariant());
        UserDefaults::resetForTesting();
        QVERIFY(!defaults.value(QStringLiteral("a")).isValid());
        QVERIFY(!defaults.value(QStringLiteral("b")).isValid());
        QCOMPARE(defaults.integerForKey(QStringLiteral("c")), 3);
    }

    // Each row gives a stored value and what the three getters make of it. "YES" is true as a bool
    // but has no digits, so it is 0 as an integer. The string " 42 " converts to 42 yet comes back
    // as a string with its spaces.
    void typedGettersConvertLikeThePlatform_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<qint64>("asInteger");
        QTest::addColumn<QString>("asString");
        QTest::newRow("YES") << QVariant(QStringLiteral("YES")) << true << qint64(0) << QStringLiteral("YES");
        QTest::newRow("numeric string")
            << QVariant(QStringLiteral(" 42 ")) << true << qint64(42) << QStringLiteral(" 42 ");
        // The fraction is cut off and not rounded: 3.9 gives 3.
        QTest::newRow("real") << QVariant(3.9) << true << qint64(3) << QStringLiteral("3.9");
        QTest::newRow("integer") << QVariant(qint64(-7)) << true << qint64(-7) << QStringLiteral("-7");
        // A stored bool reads as the string "1", not "true".
        QTest::newRow("bool") << QVariant(true) << true << qint64(1) << QStringLiteral("1");
        // Data and arrays are not converted at all, even when the bytes look like a number:
        // QByteArray("5") gives false, 0 and an empty string. QCOMPARE takes a null and an empty
        // QString as equal, so the row does not tell these apart.
        QTest::newRow("data") << QVariant(QByteArray("5")) << false << qint64(0) << QString();
        QTest::newRow("array") << QVariant(QVariantList{1}) << false << qint64(0) << QString();
    }
    void typedGettersConvertLikeThePlatform() {
        QFETCH(QVariant, stored);
        QFETCH(bool, asBool);
        QFETCH(qint64, asInteger);
        QFETCH(QString, asString);
        UserDefaults& defaults = UserDefaults::suite(QStringLiteral("qor.test.typed"));
        // The value makes the trip through the property list before it is read, so the row also
        // covers what the file format does to its type. A bool has to come back as something that
        // still reads as true, 1 and "1".
        defaults.setValue(QStringLiteral("key"), stored);
        UserDefaults::resetForTesting(); // read back from the file
        QCOMPARE(defaults.boolForKey(QStringLiteral("key")), asBool);
        QCOMPARE(defaults.integerForKey(QStringLiteral("key")), asInteger);
        QCOMPARE(defaults.stringForKey(QStringLiteral("key")), asString);
    }

    void aValueWithoutAPropertyListFormIsRefused() {
        UserDefaults& defaults = UserDefaults::suite(QStringLiteral("qor.test.refused"));
        defaults.setValue(QStringLiteral("key"), QStringLiteral("kept"));
        // The expected warning has to be announced before the call that logs it. Qt Test also
        // fails the test if the message never comes, so this line checks the logging as well as
        // silencing it.
        QTest::ignoreMessage(QtWarningMsg, "UserDefaults: the value for key has no property-list form");
        // A QUrl has no counterpart in a property list. The refused value must leave the earlier
        // "kept" in place instead of removing it, and must not stop the change to "other" that
        // follows.
        defaults.setValue(QStringLiteral("key"), QUrl(QStringLiteral("https://example.org")));
        defaults.setValue(QStringLiteral("other"), 1);
        UserDefaults::resetForTesting();
        QCOMPARE(defaults.stringForKey(QStringLiteral("key")), QStringLiteral("kept"));
        QCOMPARE(defaults.integerForKey(QStringLiteral("other")), 1);
    }

    // One batch mixes the cases: an invalid QVariant removes "gone", "name" and "big" are added,
    // "bad" is skipped with a warning, and "kept" is not mentioned and so stays. One bad value
    // does not make the rest of the batch fail.
    void setValuesChangesAndRemovesKeysInOneWrite() {
        const QString domain = QStringLiteral("qor.test.batch");
        UserDefaults& defaults = UserDefaults::suite(domain);
        defaults.setValue(QStringLiteral("gone"), 1);
        defaults.setValue(QStringLiteral("kept"), 2);
        QTest::ignoreMessage(QtWarningMsg, "UserDefaults: the value for bad has no property-list form");
        defaults.setValues({{QStringLiteral("gone"), QVariant()},
                            {QStringLiteral("name"), QStringLiteral("a")},
                            {QStringLiteral("big"), QVariant::fromValue(quint64(1) << 63)},
                            {QStringLiteral("bad"), QUrl(QStringLiteral("https://example.org"))}});
        // The file is parsed directly, without a reset, so the result does not depend on how
        // UserDefaults reads its own values back.
        const auto file = qor::PropertyList::readFile(preferencesFile(qor::test::session().home, domain));
        QVERIFY(file.has_value());
        const QVariantMap stored = file->toMap();
        // A QVariantMap lists its keys in sorted order, hence "big", "kept", "name" and not the
        // order of the batch. Comparing the whole list also proves that "gone" and "bad" are
        // absent.
        QCOMPARE(stored.keys(), QStringList({"big", "kept", "name"}));
        // 1 << 63 is 9223372036854775808, one more than the largest qint64. It survives only if
        // the number is written and read as unsigned.
        QCOMPARE(stored.value("big").toULongLong(), quint64(1) << 63);
        QCOMPARE(stored.value("name").toString(), QStringLiteral("a"));
    }

    void aCorruptFileReadsAsEmptyAndIsReplaced() {
        const QString path = preferencesFile(qor::test::session().home, QStringLiteral("qor.test.corrupt"));
        // The header is right and only the rest is broken, so a look at the first eight bytes
        // would not find the damage; the parser has to.
        qor::test::writeFile(path, QByteArray("bplist00 this is not a property list"));
        UserDefaults& defaults = UserDefaults::suite(QStringLiteral("qor.test.corrupt"));
        UserDefaults::resetForTesting();
        QVERIFY(!defaults.value(QStringLiteral("anything")).isValid());
        // The next change replaces the broken file with a readable one, so a damaged domain
        // recovers without help.
        defaults.setValue(QStringLiteral("fresh"), true);
        const std::optional<QVariant> written = qor::PropertyList::readFile(path);
        QVERIFY(written);
        QCOMPARE(written->toMap().value(QStringLiteral("fresh")), QVariant(true));
    }

    // A FIFO in the file's place would block the load for ever and /dev/zero would fill
    // memory: both read as an empty domain. A change then puts a real file in the FIFO's
    // place (the link is left alone: the machine's /dev/zero must not be at stake here).
    void aPreferencesFileThatIsNoFileReadsAsEmpty_data() {
        QTest::addColumn<bool>("fifo"); // else a link to /dev/zero
        QTest::newRow("fifo") << true;
        QTest::newRow("link to an endless device") << false;
    }
    void aPreferencesFileThatIsNoFileReadsAsEmpty() {
        QFETCH(bool, fifo);
        const QString path = preferencesFile(qor::test::session().home, QStringLiteral("qor.test.special"));
        // No value has been written yet in this test, so the Preferences folder does not exist.
        // mkfifo and the link both need their parent folder.
        qor::test::makeFolder(QFileInfo(path).absolutePath());
        const QByteArray native = QFile::encodeName(path);
        QVERIFY(fifo ? ::mkfifo(native.constData(), 0600) == 0
                     : QFile::link(QStringLiteral("/dev/zero"), path));
        UserDefaults& defaults = UserDefaults::suite(QStringLiteral("qor.test.special"));
        UserDefaults::resetForTesting();
        QVERIFY(!defaults.value(QStringLiteral("key")).isValid());
        if (!fifo) {
            return;
        }

        defaults.setValue(QStringLiteral("key"), QStringLiteral("value"));
        // QFileInfo::isFile follows links and would also be true for a link to a regular file, so
        // the second condition is needed to show that a real file stands at the path.
        QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        UserDefaults::resetForTesting();
        QCOMPARE(defaults.stringForKey(QStringLiteral("key")), QStringLiteral("value"));
    }

    void resetAfterAHomeChangeMovesTheFile() {
        UserDefaults& defaults = UserDefaults::suite(QStringLiteral("qor.test.home"));
        defaults.setValue(QStringLiteral("where"), QStringLiteral("session home"));

        QTemporaryDir otherHome;
        QVERIFY(otherHome.isValid());
        // Changing the home is followed by a reset both times: the reset is what makes the suite,
        // through the same reference, look under the new home.
        Environment::setProcessHomeForTesting(otherHome.path());
        UserDefaults::resetForTesting();
        QVERIFY(!defaults.value(QStringLiteral("where")).isValid());
        defaults.setValue(QStringLiteral("where"), QStringLiteral("other home")); // makes Library/Preferences
        QVERIFY(QFile::exists(preferencesFile(otherHome.path(), defaults.domain())));

        // Back at the first home the first value must still be there, which shows that the write
        // in between went to the other file and did not overwrite this one.
        Environment::setProcessHomeForTesting(qor::test::session().home);
        UserDefaults::resetForTesting();
        QCOMPARE(defaults.stringForKey(QStringLiteral("where")), QStringLiteral("session home"));
    }

    // A change that cannot be written is reported to its caller and logged, and the values go
    // back to what the file holds (here nothing); once the way is clear the next change lands.
    void aFailedWriteIsReportedAndTheValuesGoBackToTheFile_data() {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("code");
        // With a file named Library no folder can be made beneath it, hence ENOTDIR. In the second
        // row the parents exist but the target path itself is a folder, hence EISDIR. The code is
        // compared exactly, so the system's own error has to reach the caller unchanged.
        QTest::newRow("a file where the Library folder should be") << "Library" << false << int(ENOTDIR);
        QTest::newRow("a folder where the file should be")
            << "Library/Preferences/qor.test.failed.plist" << true << int(EISDIR);
    }
    void aFailedWriteIsReportedAndTheValuesGoBackToTheFile() {
        QFETCH(QString, blocker);
        QFETCH(bool, folder);
        QFETCH(int, code);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString blocking = home.path() + QLatin1Char('/') + blocker;
        if (folder) {
            // A file inside makes sure the blocking folder is not empty, so it cannot be removed
            // by a plain rmdir or replaced by a rename.
            qor::test::writeFile(blocking + QStringLiteral("/inside"), "x");
        } else {
            qor::test::writeFile(blocking, "a file, not a folder");
        }
        Environment::setProcessHomeForTesting(home.path());
        UserDefaults::resetForTesting();
        UserDefaults& defaults = UserDefaults::suite(QStringLiteral("qor.test.failed"));
        // The middle of the path is left open because the temporary home has another name on each
        // run. The ending asks for some reason after the colon without fixing its words.
        const QRegularExpression logged(
            QStringLiteral("^UserDefaults: cannot write .*qor\\.test\\.failed\\.plist: .+$"));
        // Each ignoreMessage call accounts for one message. Two changes fail below, a single value
        // and a batch, so two warnings are expected.
        QTest::ignoreMessage(QtWarningMsg, logged);
        QTest::ignoreMessage(QtWarningMsg, logged);
        QORError error;
        QVERIFY(!defaults.setValue(QStringLiteral("key"), QStringLiteral("value"), &error));
        QCOMPARE(error.domain, QStringLiteral("NSPOSIXErrorDomain"));
        QCOMPARE(error.code, qint64(code));
        QVERIFY(!defaults.value(QStringLiteral("key")).isValid());
        QVERIFY(!defaults.setValues({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}, &error));
        QCOMPARE(error.domain, QStringLiteral("NSPOSIXErrorDomain"));
        QCOMPARE(error.code, qint64(code));
        QVERIFY(!defaults.value(QStringLiteral("a")).isValid());
        // Since the failed values were dropped, there is nothing to write and synchronize succeeds
        // although the way is still blocked.
        QVERIFY(defaults.synchronize()); // nothing is left pending

        // After the first row Library is gone altogether, so the next write must also make the
        // folders. The error pointer is left out this time: it is optional.
        QVERIFY(folder ? QDir(blocking).removeRecursively() : QFile::remove(blocking));
        QVERIFY(defaults.setValue(QStringLiteral("key"), QStringLiteral("value")));
        UserDefaults::resetForTesting();
        QCOMPARE(defaults.stringForKey(QStringLiteral("key")), QStringLiteral("value"));
    }

    void aDomainThatIsNoFileNameStaysInMemory() {
        // Appended to Library/Preferences/, this name would lead one folder up, to
        // Library/escape.plist, which is the path checked below. The suite still works in memory
        // and synchronize reports success, but a reset loses the value because no file holds it.
        UserDefaults& defaults = UserDefaults::suite(QStringLiteral("../escape"));
        defaults.setValue(QStringLiteral("key"), 1);
        QCOMPARE(defaults.integerForKey(QStringLiteral("key")), 1);
        QVERIFY(defaults.synchronize());
        QVERIFY(!QFile::exists(qor::test::session().home + QStringLiteral("/Library/escape.plist")));
        UserDefaults::resetForTesting();
        QVERIFY(!defaults.value(QStringLiteral("key")).isValid());
    }

    void writesFromManyThreadsAllLand() {
        UserDefaults& defaults = UserDefaults::suite(QStringLiteral("qor.test.threads"));
        constexpr int kThreads = 4;
        constexpr int kKeysPerThread = 25;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The suite is shared by reference, while t is copied: the loop goes on counting while
            // the threads run. Each thread writes its own keys, "t0-k0" to "t3-k24", 100 in all,
            // and reads one common key in between so that reads and writes overlap.
            threads.emplace_back([&defaults, t] {
                for (int k = 0; k < kKeysPerThread; ++k) {
                    defaults.setValue(QStringLiteral("t%1-k%2").arg(t).arg(k), k);
                    (void)defaults.integerForKey(QStringLiteral("t0-k0"));
                }
            });
        }
        // All threads must be done before the reset, which drops the loaded values. The checks
        // then run on the main thread and read what reached the file; a lost update would show as
        // a missing key.
        for (std::thread& thread : threads) {
            thread.join();
        }
        UserDefaults::resetForTesting();
        for (int t = 0; t < kThreads; ++t) {
            for (int k = 0; k < kKeysPerThread; ++k) {
                QCOMPARE(defaults.integerForKey(QStringLiteral("t%1-k%2").arg(t).arg(k)), k);
            }
        }
    }
};

// The .moc include after this line is needed because a Q_OBJECT class defined in a .cpp file gets
// its meta-object code from there.
QOR_TEST_MAIN(UserDefaultsTest)
#include "UserDefaults_test.moc"
