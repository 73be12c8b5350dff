/*
 * Exercises the scan, the change and the naming of default apps against app bundles written into a
 * fixture home. A test builds its FixtureHome first, then resets UserDefaults so that the handler
 * suite is read from that home, writes its bundles, and calls the shared manager or the static
 * functions of DefaultApplications. The launch services cache, the forced change status and the
 * defaults are process-wide, so init and cleanup clear them around each test. FullVolume supplies
 * the one condition plain files cannot: a preferences folder with no space left.
 */
#include "engine/utilities/DefaultApplications.h"
#include "engine/utilities/QORUtilitiesManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/LaunchServices.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

using qor::DefaultApplications;
using qor::LaunchServices;

namespace {

QORUtilitiesManager& manager() {
    return QORUtilitiesManager::sharedManager();
}

// One entry of CFBundleDocumentTypes. The role counts in the tests: an app that declares a type as
// "Viewer" is a candidate, but an editor comes before it as the current handler.
QVariantMap documentType(const QStringList& types, const QString& role = "Editor") {
    return {{"CFBundleTypeRole", role}, {"LSItemContentTypes", types}};
}

QVariantMap declaring(const QVariantList& documentTypes) {
    return {{"CFBundleDocumentTypes", documentTypes}};
}

// The result points into the given list, so that list has to be a named variable that outlives it
// and is not changed meanwhile. A type without a row gives nullptr, which the callers check before
// they read a field.
const QORDefaultAppRecord* row(const QList<QORDefaultAppRecord>& records, const QString& type) {
    for (const auto& record : records) {
        if (record.contentTypeUTI == type) {
            return &record;
        }
    }
    return nullptr;
}

// Joins both fields, as in "Mine|com.example.mine", so that one comparison covers names,
// identifiers and the order of the candidates.
QStringList candidateNames(const QORDefaultAppRecord& record) {
    QStringList names;
    for (const auto& candidate : record.candidates) {
        names << candidate.name + "|" + candidate.bundleIdentifier;
    }
    return names;
}

// A full volume at mountPoint: a tmpfs of a few pages, in a mount namespace of this thread's own
// (unshare -m of the test's thread, nothing propagated), holding the given files and filled up;
// unmounted when it goes. problem() is "" when it was made, else why not (for QSKIP).
class FullVolume {
public:
    FullVolume(const QString& mountPoint, const QMap<QString, QByteArray>& files) : mountPoint_(mountPoint) {
        // Static, so the namespace is made once in the process and later volumes reuse the
        // outcome. A new namespace starts with the propagation of the old one; making "/" private,
        // with all below it, keeps the tmpfs from showing up in the mounts of the rest of the
        // system.
        static const bool ownNamespace =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        const QByteArray point = QFile::encodeName(mountPoint);
        if (!ownNamespace || ::mount("tmpfs", point.constData(), "tmpfs", 0, "size=64k") != 0) {
            problem_ = QStringLiteral("no tmpfs in a mount namespace of the test's own: ") +
                       QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        // Set before the files are written, because from here on the destructor has a mount to
        // undo. The early return above leaves it false.
        mounted_ = true;
        // The mount hides what the folder held before, so a file the test still needs must be
        // given here. It also has to go in before the filler takes the remaining pages.
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            qor::test::writeFile(mountPoint + QLatin1Char('/') + it.key(), it.value());
        }
        // With 4096-byte pages, 64k is 16 of them, so the loop ends after 16 writes at the latest.
        // The flush in the condition matters: QFile buffers a write this small and would report
        // success although the volume has no room for it.
        QFile filler(mountPoint + QStringLiteral("/filler"));
        if (filler.open(QIODevice::WriteOnly)) {
            const QByteArray page(4096, 'f');
            while (filler.write(page) == page.size() && filler.flush()) {
            }
        }
    }
    // MNT_DETACH takes the volume out of the tree even if a file on it is still open. A FullVolume
    // declared after its FixtureHome is destroyed before it, so the home is whole again when it
    // goes.
    ~FullVolume() {
        if (mounted_) {
            ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
        }
    }
    const QString& problem() const { return problem_; }

private:
    QString mountPoint_, problem_;
    bool mounted_ = false;
};

} // namespace

class DefaultApplicationsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before the test body and so before its FixtureHome exists; that is why the tests reset
    // UserDefaults once more after making their home.
    void init() {
        LaunchServices::invalidateCache();
        qor::UserDefaults::resetForTesting();
    }
    // Qt Test runs this after a failed check too, so a forced status cannot reach the next test.
    // The environment comes back before the caches are dropped, so what is loaded next belongs to
    // the session and not to the fixture.
    void cleanup() {
        LaunchServices::setHandlerChangeStatusForTesting(0);
        qor::test::restoreSessionEnvironment();
        LaunchServices::invalidateCache();
        qor::UserDefaults::resetForTesting();
    }

    void rowsForTheCommonTypesAndTheDeclaredOnes() {
        qor::test::FixtureHome layout;
        qor::UserDefaults::resetForTesting(); // the handler suite of this home
        const QString apps = layout.inRoot("Applications");
        // One app with two roles: viewer for PNG, editor for the other two types. Its CFBundleName
        // differs from its file name, which shows below where the candidate's name is taken from.
        qor::test::writeAppBundle(apps, "Viewer", "com.example.viewer",
                                  {{"CFBundleName", "Picture Viewer"},
                                   {"CFBundleDocumentTypes",
                                    QVariantList{documentType({"public.png"}, "Viewer"),
                                                 documentType({"public.rtf", "com.example.custom-type"})}}});
        qor::test::writeAppBundle(
            apps, "Editor", "com.example.editor",
            declaring({documentType({"public.png", "org.openxmlformats.wordprocessingml.document",
                                     "public.comma-separated-values-text"})}));
        // The Applications folder of the home is scanned along with the one in the root.
        qor::test::writeAppBundle(layout.inHome("Applications"), "Mine", "com.example.mine",
                                  declaring({documentType({"public.png"})}));
        // Wrong kinds are skipped; nothing below the folders' top level is visited.
        qor::test::writeAppBundle(
            apps, "Odd", "com.example.odd",
            {{"CFBundleDocumentTypes", QVariantList{"text", QVariantMap{{"LSItemContentTypes", 3}}}}});
        qor::test::writeAppBundle(apps + "/Utilities", "Deep", "com.example.deep",
                                  declaring({documentType({"public.deep-type"})}));

        const QList<QORDefaultAppRecord> records = manager().scanDefaultAppBindings();
        QStringList labels;
        for (const auto& record : records) {
            labels << record.extensionLabel;
        }
        // The common row keeps its label; no handler, no row; sorted with case ignored.
        QCOMPARE(labels, QStringList({".csv", ".docx", ".png", ".rtf", "com.example.custom-type"}));
        const auto* png = row(records, "public.png");
        QVERIFY(png);
        QCOMPARE(candidateNames(*png), QStringList({"Editor|com.example.editor", "Mine|com.example.mine",
                                                    "Picture Viewer|com.example.viewer"}));
        // No choice is stored here, so the declarations decide: of the three candidates an editor
        // is current, not the viewer.
        QCOMPARE(png->currentBundleIdentifier, QString("com.example.editor"));
        QCOMPARE(png->currentAppName, QString("Editor"));
        // Only a viewer declares the type: the viewer's default stands in.
        qor::test::writeAppBundle(apps, "Show", "com.example.show",
                                  declaring({documentType({"public.mp3"}, "Viewer")}));
        // The new bundle was written after the first scan; without this the second could answer
        // from what the first had cached.
        LaunchServices::invalidateCache();
        const QList<QORDefaultAppRecord> again = manager().scanDefaultAppBindings();
        const auto* mp3 = row(again, "public.mp3");
        QVERIFY(mp3);
        QCOMPARE(mp3->currentBundleIdentifier, QString("com.example.show"));
        QCOMPARE(mp3->extensionLabel, QString(".mp3"));
    }

    // Reader declares no document types, so the PDF row can come from the stored choice alone.
    // That one choice yields one row, with the chosen app as its single candidate.
    void theUsersChoiceIsTheCurrentHandlerAndMayBeTheOnlyCandidate() {
        qor::test::FixtureHome layout;
        qor::UserDefaults::resetForTesting(); // the handler suite of this home
        qor::test::writeAppBundle(layout.inRoot("Applications"), "Reader", "com.example.reader",
                                  {{"CFBundleName", ""}});
        QORError error;
        QVERIFY(manager().setDefaultAppWithBundleIdentifier("com.example.reader", "com.adobe.pdf", &error));
        const QList<QORDefaultAppRecord> records = manager().scanDefaultAppBindings();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().extensionLabel, QString(".pdf"));
        QCOMPARE(records.first().currentAppName, QString("Reader")); // the file name when the name is empty
        QCOMPARE(candidateNames(records.first()), QStringList({"Reader|com.example.reader"}));
        // The choice is kept in the user's handler suite.
        QCOMPARE(qor::UserDefaults::suite(LaunchServices::kHandlersSuite)
                     .value(LaunchServices::kHandlersKey)
                     .toMap()
                     .value("com.adobe.pdf")
                     .toString(),
                 QString("com.example.reader"));
    }

    // Two kinds of refusal: an empty argument gives the manager's own error 30, while a change
    // turned down by launch services carries the status as its code under NSOSStatusErrorDomain.
    void changesThatAreRefused() {
        qor::test::FixtureHome layout;
        qor::UserDefaults::resetForTesting(); // the handler suite of this home
        qor::test::writeAppBundle(layout.inRoot("Applications"), "Reader", "com.example.reader");
        QORError error;
        QVERIFY(!manager().setDefaultAppWithBundleIdentifier("", "public.png", &error));
        QCOMPARE(error.domain, QString("QORUtilitiesManager"));
        QCOMPARE(error.code, qint64(30));
        QCOMPARE(error.localizedDescription, QString("Missing app or file type."));
        QVERIFY(!manager().setDefaultAppWithBundleIdentifier("com.example.reader", "", &error));
        QCOMPARE(error.code, qint64(30));

        QVERIFY(!manager().setDefaultAppWithBundleIdentifier("com.example.unknown", "public.png", &error));
        QCOMPARE(error.domain, QString("NSOSStatusErrorDomain"));
        QCOMPARE(error.code, qint64(LaunchServices::kApplicationNotFoundStatus));
        QCOMPARE(error.localizedDescription, QString("macOS rejected the default app change."));

        // Reader is installed and both arguments are filled, so the forced status is the sole
        // reason for this refusal. It stays in force until cleanup sets it back to 0.
        LaunchServices::setHandlerChangeStatusForTesting(-54);
        QVERIFY(!manager().setDefaultAppWithBundleIdentifier("com.example.reader", "public.png", &error));
        QCOMPARE(error.code, qint64(-54));
        // Reader declares nothing, so a choice stored by one of the refused calls would show up
        // here as a row.
        QVERIFY(manager().scanDefaultAppBindings().isEmpty());
    }

    // A choice that cannot be written (a full disk) is no change: the status error of the Part
    // with the write's error under it, and the handler stays the one before.
    void aChoiceThatCannotBeWrittenChangesNothing() {
        qor::test::FixtureHome layout;
        qor::UserDefaults::resetForTesting(); // the handler suite of this home
        qor::test::writeAppBundle(layout.inRoot("Applications"), "Reader", "com.example.reader",
                                  declaring({documentType({"com.adobe.pdf"})}));
        qor::test::writeAppBundle(layout.inRoot("Applications"), "Viewer", "com.example.viewer",
                                  declaring({documentType({"com.adobe.pdf"})}));
        QORError error;
        // This change succeeds. It creates the suite's file and sets the handler that has to
        // survive the failed change below.
        QVERIFY(manager().setDefaultAppWithBundleIdentifier("com.example.viewer", "com.adobe.pdf", &error));
        const QString preferences = layout.inHome("Library/Preferences");
        const QString suiteFile = LaunchServices::kHandlersSuite + ".plist";
        // Opened and read before the mount covers the folder; the copy on the full volume then
        // holds the same choice.
        QFile stored(preferences + "/" + suiteFile);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const FullVolume full(preferences, {{suiteFile, stored.readAll()}});
        if (!full.problem().isEmpty()) {
            QSKIP(qPrintable(full.problem()));
        }

        // Qt Test fails the test if this warning does not come, so it is announced after the skip,
        // where the failing write is certain to be tried.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^UserDefaults: cannot write .*launchservices\\.plist: .+$"));
        QVERIFY(!manager().setDefaultAppWithBundleIdentifier("com.example.reader", "com.adobe.pdf", &error));
        QCOMPARE(error.domain, QString("NSOSStatusErrorDomain"));
        QCOMPARE(error.code, qint64(LaunchServices::kChangeNotStoredStatus));
        QCOMPARE(error.localizedDescription, QString("macOS rejected the default app change."));
        // The write's own error travels as a map with domain and code. ENOSPC proves that the full
        // volume caused the failure, not a missing folder or a permission.
        const QVariantMap underlying = error.userInfo.value("NSUnderlyingError").toMap();
        QCOMPARE(underlying.value("domain").toString(), QString("NSPOSIXErrorDomain"));
        QCOMPARE(underlying.value("code").toLongLong(), qint64(ENOSPC));
        // Both apps declare the type in the same role, so the row exists either way; its current
        // identifier tells whether the refused choice left a trace.
        const QList<QORDefaultAppRecord> records = manager().scanDefaultAppBindings();
        QVERIFY(row(records, "com.adobe.pdf"));
        QCOMPARE(row(records, "com.adobe.pdf")->currentBundleIdentifier, QString("com.example.viewer"));
    }

    // The name lookup has three outcomes: no value for an empty identifier, the identifier itself
    // for an app that is not found, and the bundle's name for an installed one.
    void namesAndLabels() {
        qor::test::FixtureHome layout;
        qor::UserDefaults::resetForTesting(); // the handler suite of this home
        qor::test::writeAppBundle(layout.inRoot("Applications"), "Tool", "com.example.tool",
                                  {{"CFBundleName", "The Tool"}});
        QCOMPARE(DefaultApplications::appNameForBundleIdentifier(""), std::optional<QString>());
        QCOMPARE(DefaultApplications::appNameForBundleIdentifier("com.example.none"),
                 std::optional<QString>("com.example.none"));
        QCOMPARE(DefaultApplications::appNameForBundleIdentifier("com.example.tool"),
                 std::optional<QString>("The Tool"));
        QVERIFY(DefaultApplications::iconForBundleIdentifier("com.example.none").isNull());
        // A type with a known label gives its extension; one without, such as public.data, gives
        // the type identifier itself.
        QCOMPARE(DefaultApplications::extensionLabelForUTI("public.rtf"), QString(".rtf"));
        QCOMPARE(DefaultApplications::extensionLabelForUTI("public.data"), QString("public.data"));
        QCOMPARE(DefaultApplications::commonDefaultAppDefinitions().size(), 12);
        // Pins the order of the table as well: index 5 is its sixth entry, whose label names two
        // extensions.
        QCOMPARE(DefaultApplications::commonDefaultAppDefinitions().at(5).value("label").toString(),
                 QString(".mp4 / .mov"));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it;
// without that the meta-object behind Q_OBJECT would be missing at link time.
QOR_TEST_MAIN(DefaultApplicationsTest)
#include "DefaultApplications_test.moc"
