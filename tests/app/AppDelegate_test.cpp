/*
 * Exercises the application delegate: its menus, the About text, the support mail, quitting during
 * an archive job, and launching. In each test alerts go to a recording interaction and opened URLs
 * to a list, both installed by init and taken out by cleanup, so results are read from
 * interaction_ and openedURLs_. The quitting test also holds the archive job inside a write by
 * means of two semaphores, which fixes the order of events between the job and the test.
 */
#include "app/AppDelegate.h"
#include "app/QORMainWindowController.h"
#include "engine/utilities/QORUtilitiesManager.h"
#include "kit/SystemInteraction.h"
#include "platform/files/EncryptedZip.h"
#include "platform/foundation/MainBundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Workspace.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/RecordingInteraction.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QSemaphore>
#include <QUrl>

#include <atomic>
#include <memory>

namespace {

// Returns a changed copy of the bundle's dictionary. An invalid QVariant removes its key, while an
// empty string is a valid value and is stored, so "missing" and "empty" can be tested apart.
QVariantMap infoWith(const QVariantMap& values) {
    QVariantMap info = qor::MainBundle::infoDictionary();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().isValid()) {
            info.insert(it.key(), it.value());
        } else {
            info.remove(it.key());
        }
    }
    return info;
}

// Separators appear as "---", so a single list comparison covers the texts, their order and their
// grouping.
QStringList actionTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return texts;
}

QStringList partialArchivesIn(const QString& folder) {
    // Hidden and system files are listed too; otherwise a partial file whose name begins with a
    // dot would go unnoticed and the checks for an empty list would prove nothing.
    return QDir(folder).entryList({"*.rir-edivazuze-partial"}, QDir::Files | QDir::Hidden | QDir::System);
}

// An archive job held inside its first write until let go.
struct HeldArchive {
    // The hook releases writing when the job reaches its write, then waits on letGo until the test
    // releases it.
    QSemaphore writing, letGo;
    // Atomic because the hook reads it on the job's thread while the test sets it.
    std::atomic<bool> released = false;
    bool finished = false;
    quint64 made = 0;
    std::optional<QORError> error;
};

} // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT

    std::shared_ptr<qor::test::RecordingInteraction> interaction_;
    QList<QUrl> openedURLs_;

private slots:
    void init() {
        interaction_ = std::make_shared<qor::test::RecordingInteraction>();
        qor::SystemInteraction::setSharedForTesting(interaction_);
        openedURLs_.clear();
        // The opener reports success for every URL without opening it. It captures this, so
        // cleanup has to take it out again.
        qor::Workspace::setURLOpenerForTesting([this](const QUrl& url) {
            openedURLs_ << url;
            return true;
        });
    }

    void cleanup() {
        qor::SystemInteraction::setSharedForTesting({});
        qor::Workspace::setURLOpenerForTesting({});
        qor::test::restoreSessionEnvironment();
    }

    // An invalid bundleName leaves the dictionary untouched and a null pointer asks for the key to
    // be removed. A missing, empty or non-string name must give the same result as the compiled-in
    // one.
    void theMenuAndTheAboutAlertUseTheDisplayName_data() {
        QTest::addColumn<QVariant>("bundleName");
        QTest::addColumn<QString>("alertTitle");
        QTest::addColumn<QString>("menuName");
        QTest::newRow("compiled in") << QVariant() << "Rir Edivazuze 3"
                                     << "Rir Edivazuze 3";
        QTest::newRow("missing") << QVariant(QVariant::fromValue(nullptr)) << "Rir Edivazuze 3"
                                 << "Rir Edivazuze 3";
        QTest::newRow("empty") << QVariant(QString()) << "Rir Edivazuze 3"
                               << "Rir Edivazuze 3";
        QTest::newRow("not a string") << QVariant(42) << "Rir Edivazuze 3"
                                      << "Rir Edivazuze 3";
        // Shown as it stands: no markup, one line in the menu, "&" no mnemonic.
        QTest::newRow("markup and lines")
            << QVariant(QString("<b>Tom</b> & Jerry\nII")) << "<b>Tom</b> & Jerry\nII"
            << "<b>Tom</b> && Jerry II";
    }

    void theMenuAndTheAboutAlertUseTheDisplayName() {
        QFETCH(QVariant, bundleName);
        QFETCH(QString, alertTitle);
        QFETCH(QString, menuName);
        if (bundleName.isValid()) {
            // infoWith takes an invalid value as "remove", but here that already means "leave
            // alone", so the null pointer is translated at this point.
            const bool remove = bundleName.typeId() == QMetaType::Nullptr;
            qor::MainBundle::setInfoDictionaryForTesting(
                infoWith({{"CFBundleName", remove ? QVariant() : bundleName}}));
        }
        QCOMPARE(AppDelegate::applicationDisplayName(), alertTitle);
        AppDelegate delegate;
        delegate.buildMenu();
        QMenuBar* menu = delegate.mainMenu();
        QCOMPARE(menu->objectName(), QStringLiteral("MainMenu"));
        const QList<QAction*> top = menu->actions();
        QCOMPARE(top.size(), 2);
        QMenu* application = top.at(0)->menu();
        QCOMPARE(application->title(), menuName);
        QCOMPARE(actionTexts(application),
                 (QStringList{"About " + menuName, "---", "App Support", "---", "Quit " + menuName}));
        // Separators count as actions, so Quit is at index 4: About 0, separator 1, App Support 2,
        // separator 3.
        QCOMPARE(application->actions().at(4)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

        // Triggering the menu entry, rather than calling a method, also checks that it is
        // connected; the alert must be in the recorder as soon as trigger returns.
        application->actions().at(0)->trigger();
        QCOMPARE(interaction_->alerts.size(), 1);
        const qor::AlertRequest& alert = interaction_->alerts.first();
        QCOMPARE(alert.style, qor::AlertRequest::Style::Informational);
        QCOMPARE(alert.messageText, alertTitle);
        QCOMPARE(alert.buttonTitles, QStringList{"OK"});
    }

    void theAboutTextWithAndWithoutVersions() {
        // The build number is taken from the bundle, so the expected text follows it when it
        // changes.
        QCOMPARE(AppDelegate::aboutInformativeText(),
                 QStringLiteral("Version 3.5.2 (%1)\n\nCopyright © 2026 Rir Edivazuze. All rights reserved.")
                     .arg(qor::MainBundle::stringForKey("CFBundleVersion")));
        qor::MainBundle::setInfoDictionaryForTesting(infoWith({{"CFBundleShortVersionString", QVariant()},
                                                               {"CFBundleVersion", QVariant()},
                                                               {"NSHumanReadableCopyright", QVariant()}}));
        // Missing values become empty text while the fixed parts stay: "Version", two spaces
        // around nothing, empty parentheses and the blank line.
        QCOMPARE(AppDelegate::aboutInformativeText(), QStringLiteral("Version  ()\n\n"));
        qor::MainBundle::setInfoDictionaryForTesting(infoWith(
            {{"CFBundleShortVersionString", "1.0<br>"}, {"NSHumanReadableCopyright", "<i>me</i>\n(c)"}}));
        // Only the start and the end are compared, so the build number between the parentheses
        // does not matter; markup and the line break must come through unchanged.
        QVERIFY(AppDelegate::aboutInformativeText().startsWith("Version 1.0<br> ("));
        QVERIFY(AppDelegate::aboutInformativeText().endsWith("\n\n<i>me</i>\n(c)"));
    }

    // Compares the titles, their order and the shortcuts; no action is triggered.
    void theWindowMenuActsOnTheWindowInFront() {
        AppDelegate delegate;
        delegate.buildMenu();
        QMenu* window = delegate.mainMenu()->actions().at(1)->menu();
        QCOMPARE(window->title(), QStringLiteral("Window"));
        QCOMPARE(actionTexts(window), (QStringList{"Minimize", "Zoom", "---", "Bring All to Front"}));
        QCOMPARE(window->actions().at(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
        QVERIFY(window->actions().at(1)->shortcut().isEmpty());
    }

    // An invalid address keeps the bundle's setting. An empty url column means that nothing may be
    // opened.
    void appSupportWritesAMailToTheSupportAddress_data() {
        QTest::addColumn<QVariant>("address");
        QTest::addColumn<QString>("url");
        QTest::newRow("the setting")
            << QVariant()
            << "mailto:support@aderurivozad.rez"
               "?subject=Rir%20Edivazuze%20Support&body=Describe%20your%20issue%20here.";
        QTest::newRow("no address") << QVariant(QString()) << QString();
        // A character of the query stays in the address.
        QTest::newRow("query in the address")
            << QVariant(QString("help?cc=x@y.z"))
            << "mailto:help%3Fcc=x@y.z"
               "?subject=Rir%20Edivazuze%20Support&body=Describe%20your%20issue%20here.";
    }

    void appSupportWritesAMailToTheSupportAddress() {
        QFETCH(QVariant, address);
        QFETCH(QString, url);
        if (address.isValid()) {
            qor::MainBundle::setInfoDictionaryForTesting(infoWith({{"QORSupportEmailAddress", address}}));
        }
        AppDelegate delegate;
        delegate.showAppSupport();
        if (url.isEmpty()) {
            QVERIFY(openedURLs_.isEmpty());
            return;
        }
        QCOMPARE(openedURLs_.size(), 1);
        QCOMPARE(openedURLs_.first().toString(QUrl::FullyEncoded), url);
        // path() decodes percent signs, so the "?" written as %3F comes back here as part of the
        // address, which shows that it did not begin the query.
        QCOMPARE(openedURLs_.first().path(),
                 address.isValid() ? address.toString() : "support@aderurivozad.rez");
    }

    // Quitting while an archive is written stops it and leaves no partial file beside the item;
    // the program does not wait for the archive to end.
    void quittingStopsTheArchiveBeingWritten() {
        qor::test::FixtureHome home;
        const QString photos = home.inHome("Photos");
        qor::test::writeFile(photos + "/a.jpg", QByteArray(300000, 'a'));
        // Shared by the hook, the completion handler and this function: a failing check returns
        // early, and the job may still use the state after that.
        auto held = std::make_shared<HeldArchive>();
        // Holds the job in its first write until letGo is released; once released is set, later
        // writes pass without waiting.
        qor::files::detail::setArchiveWriteHookForTesting([held] {
            if (!held->released) {
                held->writing.release();
                held->letGo.acquire();
            }
            return true;
        });
        QORUtilitiesManager::sharedManager().encryptPaths(
            {photos}, "pw", [held](quint64 made, const std::optional<QORError>& error) {
                held->finished = true;
                held->made = made;
                held->error = error;
            });
        QVERIFY(
            qor::test::waitUntil([held] { return held->writing.tryAcquire(); }, "the archive's first write"));
        // The partial file has to exist now, or its absence after quitting would prove nothing.
        QCOMPARE(partialArchivesIn(home.home).size(), 1);

        AppDelegate delegate;
        // Queued, because quit has no effect before the event loop runs; exec picks the call up as
        // soon as it starts.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        const int status = QApplication::exec(); // ends while the job still waits in its write
        // Listed while the job is still held, so the file can only have been removed by quitting
        // and not by the job's own ending.
        const QStringList left = partialArchivesIn(home.home);
        // Set before the semaphore is released. In the other order the job could reach another
        // write, still see false and wait with nobody to let it go.
        held->released = true;
        held->letGo.release();
        QVERIFY(qor::test::waitUntil([held] { return held->finished; }, "the archive job's end"));
        // Undone before the comparisons, since a failing QCOMPARE returns at once and would leave
        // the hook in place for the next test.
        qor::files::detail::setArchiveWriteHookForTesting({});
        qor::files::detail::resumeEncryptedZipWritesForTesting();
        QCOMPARE(status, 0);
        QCOMPARE(left, QStringList());
        QCOMPARE(held->made, quint64(0));
        QVERIFY(held->error);
        QCOMPARE(held->error->localizedDescription, QString("The archive was stopped."));
        QCOMPARE(partialArchivesIn(home.home), QStringList());
        QVERIFY(!QFileInfo::exists(home.inHome("Photos.zip")));
    }

    void launchingOpensTheWindowWithTheMenu() {
        qor::test::FixtureHome home;
        // Cleared before and after, so that launching neither sees settings from earlier tests nor
        // leaves its own behind.
        qor::UserDefaults::resetForTesting();
        AppDelegate delegate;
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        QORMainWindowController* controller = delegate.mainWindowController();
        QVERIFY(controller != nullptr);
        QVERIFY(controller->window()->isVisible());
        QCOMPARE(controller->window()->menuBar(), delegate.mainMenu());
        // The shell is looked at only after the work queued during launch has run.
        QVERIFY(qor::test::drainMainQueue());
        QVERIFY(controller->currentShell() != nullptr);
        QVERIFY(!QApplication::windowIcon().isNull());
        // Lets whatever is queued by now run before the defaults are cleared.
        qor::test::drainMainQueue();
        qor::UserDefaults::resetForTesting();
    }
};

QOR_TEST_GUI_MAIN(AppDelegateTest)
#include "AppDelegate_test.moc"
