#include "tests/screens/apps/AppManageScreenSupport.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"

#include "kit/QORViewFactories.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Trash.h"
#include "platform/services/Workspace.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

using namespace qor::test;

namespace {

QStringList trashed() {
    return QDir(qor::files::userTrashFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

QORInstalledAppRelatedPath relatedPath(const QString& path, quint64 bytes) {
    return {path, QORSystemInfo::shared().shortenHomePath(path), bytes};
}

} // namespace

// The right half: the panel of the selected application, its related files and versions, the
// widening for long paths, and Open, Update and Uninstall.
class AppManageDetailTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        interaction_ = startScreenTest();
        started_.clear();
        opened_.clear();
        qor::Workspace::setApplicationLauncherForTesting([this](const QString& executable) {
            started_ << executable;
            return true;
        });
        qor::Workspace::setURLOpenerForTesting([this](const QUrl& url) {
            opened_ << url;
            return false;
        });
    }
    void cleanup() {
        qor::Workspace::setURLOpenerForTesting({});
        finishScreenTest();
    }

    // The information lines and the buttons by source: App Store shows all three, Direct leaves
    // Update out, System keeps Open and disables Uninstall, and reads its related list without a
    // search.
    void thePanelShowsTheRecordAndItsButtons_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("updateShown");
        QTest::addColumn<bool>("uninstallEnabled");
        QTest::addColumn<QString>("sourceText");
        QTest::addColumn<QString>("related");
        QTest::newRow("App Store") << 0 << true << true << "Mac App Store"
                                   << "No related support files found";
        QTest::newRow("Direct") << 1 << false << true << "Direct Download"
                                << "No related support files found";
        QTest::newRow("System") << 2 << false << false << "macOS System"
                                << "System app-related files cannot be removed";
    }
    void thePanelShowsTheRecordAndItsButtons() {
        QFETCH(int, source);
        QFETCH(bool, updateShown);
        QFETCH(bool, uninstallEnabled);
        QFETCH(QString, sourceText);
        QFETCH(QString, related);
        auto app = appRecord("Editor", "com.example.editor", QORInstalledAppSource(source), 3 << 20);
        app->setBundlePath("/Applications/Editor.app");
        app->setBuildVersion("512");
        app->setVersion("4.2");
        app->setRelatedPathsLoaded(source == 2 ? false : true);
        QORAppManageViewController screen;
        QWidget* view = screen.view();
        view->resize(1241, 700);
        view->show();
        screen.applyInventorySnapshot(snapshotOf({app}), true);
        QCOMPARE(screen.detailTitleLabel()->text(), QStringLiteral("Editor"));
        QCOMPARE(screen.detailSubLabel()->text(), QStringLiteral("Example Ltd · Utilities"));
        QCOMPARE(infoValue(screen, "version"), QStringLiteral("4.2 (512)"));
        QCOMPARE(infoValue(screen, "installed"), QStringLiteral("Mar 04, 2023"));
        QCOMPARE(infoValue(screen, "lastOpened"), QStringLiteral("Never"));
        QCOMPARE(infoValue(screen, "totalSize"), QStringLiteral("3 MB"));
        QCOMPARE(infoValue(screen, "source"), sourceText);
        QCOMPARE(infoValue(screen, "bundleId"), QStringLiteral("com.example.editor"));
        QCOMPARE(relatedTexts(screen), QStringList{related});
        settleEngine();
        QCOMPARE(app->relatedPathsLoaded(), source != 2); // a system application is never searched
        QVERIFY(screen.openButton()->isEnabled());
        QCOMPARE(screen.updateButton()->isVisibleTo(view), updateShown);
        QCOMPARE(screen.updateButton()->isEnabled(), updateShown);
        QCOMPARE(screen.uninstallButton()->isEnabled(), uninstallEnabled);
        if (!updateShown) { // the other two share the row
            QVERIFY(qAbs(screen.openButton()->width() - screen.uninstallButton()->width()) <= 1);
            QVERIFY(screen.openButton()->width() > screen.detailContent()->width() / 3);
        }
        const auto versions = screen.versionStack()->findChildren<qor::Label*>();
        QStringList texts;
        for (qor::Label* label : versions) {
            if (label->isVisibleTo(screen.versionStack())) { // rows of earlier fills wait for deletion
                texts << label->text();
            }
        }
        QCOMPARE(texts, (QStringList{"v4.2", "Mar 04, 2023", "Current"}));
    }

    // A record never searched reads "in progress" until the engine's result arrives; its total
    // then holds the related bytes. An empty result says so.
    void relatedFilesArriveFromTheEngine() {
        FixtureHome fixture;
        const QString bundle =
            writeFixtureBundle(fixture.inRoot("Applications"), "Editor", "com.example.editor", 2 << 20);
        writeFile(fixture.inHome("Library/Caches/com.example.editor/data"), QByteArray(3 << 20, 'c'));
        writeFile(fixture.inHome("Library/Preferences/com.example.editor.plist"), "prefs");
        auto app = engine().installedAppRecordForBundlePath(bundle, false);
        auto other = appRecord("Other", "com.example.other");
        other->setRelatedPathsLoaded(false);
        QORAppManageViewController screen;
        screen.view();
        screen.applyInventorySnapshot(snapshotOf({app, other}), true);
        QCOMPARE(relatedTexts(screen), QStringList{"Related file scan is still in progress"});
        QVERIFY(waitUntil([&] { return relatedTexts(screen).size() == 2; }, "the related paths"));
        QCOMPARE(relatedTexts(screen), (QStringList{"~/Library/Caches/com.example.editor",
                                                    "~/Library/Preferences/com.example.editor.plist"}));
        QCOMPARE(infoValue(screen, "totalSize"), QORSystemInfo::formatBytesShort(app->totalSizeBytes()));
        QVERIFY(app->totalSizeBytes() > app->bundleSizeBytes() + (3 << 20) - 1);

        screen.selectAppRecord(other);
        QVERIFY(waitUntil([&] { return other->relatedPathsLoaded(); }, "the empty search"));
        settleEngine(); // the search marks the record before it posts its result
        QCOMPARE(relatedTexts(screen), QStringList{"No related support files found"});
        // Loaded paths show at once when the application is selected again.
        screen.selectAppRecord(app);
        QCOMPARE(relatedTexts(screen).size(), 2);
    }

    // A search whose result arrives after another row was clicked is not shown.
    void aStaleSearchIsDropped() {
        FixtureHome fixture;
        writeFile(fixture.inHome("Library/Caches/com.example.first/x"), "x");
        auto first = appRecord("First", "com.example.first");
        first->setRelatedPathsLoaded(false);
        auto second = appRecord("Second", "com.example.second");
        QORAppManageViewController screen;
        screen.view();
        {
            QueueHold hold;
            screen.applyInventorySnapshot(snapshotOf({first, second}), true); // searches for First
            screen.selectAppRecord(second);
        }
        settleEngine();
        QVERIFY(first->relatedPathsLoaded());
        QCOMPARE(relatedTexts(screen), QStringList{"No related support files found"});
        QCOMPARE(screen.relatedPathsGeneration(), 1u);
        screen.selectAppRecord(first); // loaded: shown at once
        QCOMPARE(relatedTexts(screen), QStringList{"~/Library/Caches/com.example.first"});
    }

    // The column's minimum follows the widest path; the window widens to fit it, clamped to the
    // screen's available width, and is never made narrower.
    void longPathsWidenTheWindowWithinTheScreen() {
        QScreen* display = QGuiApplication::primaryScreen();
        QCOMPARE(display->availableGeometry().width(), 1600);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        QORAppManageViewController screen;
        layout->addWidget(screen.view());
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        screen.rebuildRelatedStackWithPaths({}, false, false);
        QCOMPARE(screen.detailColumnMinWidth(), 327);
        QCOMPARE(window.width(), 1241);
        QCOMPARE(screen.detailColumn()->minimumWidth(), 327);

        const QString longPath = "~/Library/Application Support/" + QString(20, u'w');
        screen.rebuildRelatedStackWithPaths({relatedPath(longPath, 10)}, false, false);
        const int wanted =
            qCeil(QFontMetricsF(QORSystemFont(11, qor::FontWeight::Regular)).horizontalAdvance(longPath)) +
            167;
        QVERIFY(wanted > 327 && wanted + 914 < 1600);
        QCOMPARE(screen.detailColumnMinWidth(), wanted);
        QCOMPARE(window.width(), wanted + 914);

        // Narrower paths lower the column's minimum but leave the window as wide as it was.
        screen.rebuildRelatedStackWithPaths({relatedPath("~/a", 10)}, false, false);
        QCOMPARE(screen.detailColumnMinWidth(), 327);
        QCOMPARE(window.width(), wanted + 914);

        // A path wider than the screen: the window stops at the screen's edge, the path is clipped.
        const QString huge = "~/" + QString(3000, u'x');
        screen.rebuildRelatedStackWithPaths({relatedPath(huge, 10), relatedPath("~/b", 5)}, false, false);
        QCOMPARE(screen.detailColumnMinWidth(), 1600 - 914);
        QCOMPARE(window.width(), 1600);
        QVERIFY(window.minimumSizeHint().width() <= 1600);
        QCOMPARE(relatedTexts(screen).first(), huge);
        QCOMPARE(screen.relatedStack()
                     ->layout()
                     ->itemAt(0)
                     ->widget()
                     ->findChild<qor::Label*>("relatedSize")
                     ->text(),
                 QStringLiteral("10.0 B"));
    }

    void openAndUpdateGoToTheWorkspace() {
        FixtureHome fixture;
        const QString bundle =
            writeFixtureBundle(fixture.inRoot("Applications"), "Editor", "com.example.editor");
        QFile::setPermissions(bundle + "/Contents/MacOS/Editor", QFile::ReadOwner | QFile::ExeOwner);
        auto app = engine().installedAppRecordForBundlePath(bundle, false);
        app->setSource(QORInstalledAppSourceAppStore);
        app->setRelatedPathsLoaded(true);
        QORAppManageViewController screen;
        screen.view();
        screen.applyInventorySnapshot(snapshotOf({app}), true);
        screen.openButton()->click();
        QCOMPARE(started_, QStringList{bundle + "/Contents/MacOS/Editor"});
        screen.updateButton()->click();
        QCOMPARE(opened_, QList<QUrl>{QUrl("macappstore://showUpdatesPage")});

        // The application vanished: Open starts nothing and reports nothing.
        QVERIFY(QDir(bundle).removeRecursively());
        screen.openButton()->click();
        QCOMPARE(started_.size(), 1);
        QVERIFY(interaction_->alerts.isEmpty());
    }

    // The confirmation counts loaded related paths; Cancel does nothing; Uninstall moves the
    // bundle and its related files into the fixture's Trash through the real engine and the
    // list, the summary and the engine's cache drop the application.
    void uninstallMovesTheApplicationToTheTrash() {
        FixtureHome fixture;
        const QString editor =
            writeFixtureBundle(fixture.inRoot("Applications"), "Editor", "com.example.editor", 4096);
        const QString cache = writeFile(fixture.inHome("Library/Caches/com.example.editor/x"), "cache");
        const QString viewer =
            writeFixtureBundle(fixture.inRoot("Applications"), "Viewer", "com.example.viewer", 8192);
        const QString clock =
            writeFixtureBundle(fixture.inRoot("System/Applications"), "Clock", "com.apple.clock");
        QORAppManageViewController screen;
        screen.view();
        screen.viewWillAppear();
        QVERIFY(waitUntil(
            [&] {
                return engine().cachedAppInventorySnapshotIfComplete().has_value() &&
                       screen.allApps().size() == 3 && !screen.isScanning();
            },
            "the inventory"));
        settleEngine();
        clickChip(screen, QORAppListFilterDirect);
        screen.selectAppRecord(screen.filteredApps().at(0)->name() == "Editor" ? screen.filteredApps().at(0)
                                                                               : screen.filteredApps().at(1));
        QCOMPARE(screen.selectedApp()->name(), QStringLiteral("Editor"));
        QVERIFY(waitUntil([&] { return screen.selectedApp()->relatedPathsLoaded(); }, "the related paths"));
        settleEngine();

        interaction_->alertAnswers.enqueue(1); // Cancel
        screen.uninstallButton()->click();
        QCOMPARE(interaction_->alerts.size(), 1);
        const qor::AlertRequest& confirmation = interaction_->alerts.first();
        QCOMPARE(confirmation.messageText, QStringLiteral("Uninstall “Editor”?"));
        QCOMPARE(
            confirmation.informativeText,
            QStringLiteral("This also removes 1 related file(s) and folder(s) from your Library folders. "
                           "The application bundle and its support files will be moved to the Trash."));
        QCOMPARE(confirmation.buttonTitles, (QStringList{"Uninstall", "Cancel"}));
        QVERIFY(screen.uninstallButton()->isEnabled());
        QVERIFY(QFile::exists(editor + "/Contents/Info.plist"));

        screen.uninstallButton()->click(); // answered with the first button
        QVERIFY(!screen.uninstallButton()->isEnabled());
        QVERIFY(waitUntil([&] { return screen.allApps().size() == 2; }, "the uninstall's result"));
        QCOMPARE(trashed(), (QStringList{"Editor.app", "com.example.editor"}));
        QVERIFY(!qor::files::status(editor) && !qor::files::status(cache));
        QVERIFY(qor::files::status(viewer) && qor::files::status(clock));
        QCOMPARE(selectedIdentifier(screen), QStringLiteral("com.example.viewer")); // first of Direct
        QCOMPARE(screen.activeFilter(), QORAppListFilterDirect);
        QCOMPARE(listedNames(screen), QStringList{"Viewer"});
        QCOMPARE(screen.summaryLabel()->text(),
                 QStringLiteral("2 apps · %1 total")
                     .arg(QORSystemInfo::formatBytesShort(
                         QORAppManageViewController::totalBytesForApps(screen.allApps()))));
        QCOMPARE(engine().cachedAppInventorySnapshotIfComplete()->apps, screen.allApps());
        QCOMPARE(interaction_->alerts.size(), 2); // no report of a full success

        // Nothing left in the filter: the panel's empty state.
        interaction_->alerts.clear();
        screen.uninstallButton()->click();
        QVERIFY(waitUntil([&] { return screen.allApps().size() == 1; }, "the second uninstall"));
        QCOMPARE(placeholderText(screen), QStringLiteral("No apps match this filter"));
        QCOMPARE(screen.detailTitleLabel()->text(), QStringLiteral("No app selected"));
        QCOMPARE(interaction_->alerts.first().informativeText,
                 QStringLiteral("Related support files in your Library folders will be removed when found. "
                                "The application bundle and its support files will be moved to the Trash."));
    }

    // Some related files could not be moved: the application leaves the list and the engine's
    // count and description are shown. Nothing could be moved: the failure with the engine's
    // message, the application stays and its button works again.
    void partialAndFailedUninstallsReportTheEnginesMessage() {
        FixtureHome fixture;
        const QString editor =
            writeFixtureBundle(fixture.inRoot("Applications"), "Editor", "com.example.editor");
        const QString inTrash = writeFile(qor::files::userTrashFolder() + "/old", "o");
        auto app = engine().installedAppRecordForBundlePath(editor, false);
        app->setRelatedPaths({relatedPath(inTrash, 1)});
        app->setRelatedPathsLoaded(true);
        auto gone = appRecord("Gone", "com.example.gone");
        gone->setBundlePath(fixture.inRoot("Applications/Gone.app"));
        QORAppManageViewController screen;
        screen.view();
        screen.applyInventorySnapshot(snapshotOf({app, gone}), true);
        screen.uninstallButton()->click();
        QVERIFY(waitUntil([&] { return screen.allApps().size() == 1; }, "the partial uninstall"));
        QCOMPARE(interaction_->alerts.size(), 2);
        QCOMPARE(interaction_->alerts.at(1).messageText, QStringLiteral("Removed 1 item(s)"));
        QCOMPARE(interaction_->alerts.at(1).informativeText,
                 QStringLiteral("Removed 1 item(s), but some related files could not be deleted."));
        QCOMPARE(interaction_->alerts.at(1).style, qor::AlertRequest::Style::Informational);
        QVERIFY(QFile::exists(inTrash));

        // The bundle vanished before the uninstall: nothing moved, the failure is shown.
        QCOMPARE(selectedIdentifier(screen), QStringLiteral("com.example.gone"));
        screen.uninstallButton()->click();
        QVERIFY(waitUntil([&] { return interaction_->alerts.size() == 4; }, "the failure"));
        QCOMPARE(interaction_->alerts.at(3).messageText, QStringLiteral("Uninstall failed"));
        QCOMPARE(interaction_->alerts.at(3).informativeText,
                 QStringLiteral("Could not remove the application or its related files."));
        QCOMPARE(screen.allApps().size(), 1);
        QVERIFY(screen.uninstallButton()->isEnabled());
        QCOMPARE(trashed(), (QStringList{"Editor.app", "old"}));
    }

    // An application with a two-letter name lists and uninstalls only what names it as a word.
    void aShortNameClaimsOnlyItsOwnFiles() {
        FixtureHome fixture;
        const QString bundle = writeFixtureBundle(fixture.inRoot("Applications"), "Go", "dev.example.gotool");
        const QString containers = fixture.inHome("Library/Containers/");
        for (const char* other : {"com.google.Chrome", "org.golang.tool", "com.example.Cargo"}) {
            writeFile(containers + other + "/data", "other");
        }
        const QString own = writeFile(fixture.inHome("Library/Caches/Go/data"), "own");
        auto app = engine().installedAppRecordForBundlePath(bundle, false);
        QORAppManageViewController screen;
        screen.view();
        screen.applyInventorySnapshot(snapshotOf({app}), true);
        QVERIFY(waitUntil([&] { return app->relatedPathsLoaded(); }, "the related paths"));
        settleEngine(); // the search marks the record before it posts its result
        QCOMPARE(relatedTexts(screen), QStringList{"~/Library/Caches/Go"});
        screen.uninstallButton()->click();
        QVERIFY(waitUntil([&] { return screen.allApps().isEmpty(); }, "the uninstall"));
        QCOMPARE(trashed(), (QStringList{"Go", "Go.app"}));
        for (const char* other : {"com.google.Chrome", "org.golang.tool", "com.example.Cargo"}) {
            QVERIFY(QFile::exists(containers + other + "/data"));
        }
        QVERIFY(!QFile::exists(own));
    }

private:
    std::shared_ptr<RecordingInteraction> interaction_;
    QStringList started_;
    QList<QUrl> opened_;
};

// A 1600-point screen, so that the window can widen to the specified widths and then meet the
// screen's edge.
int main(int argc, char** argv) {
    qor::test::prepareTestEnvironment();
    const QString config = qor::test::session().base + QStringLiteral("/offscreen.json");
    qor::test::writeFile(config, R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": false,
        "screens": [{"name": "wide", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96,
                     "logicalBaseDpi": 96, "dpr": 1}]})");
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    QApplication app(argc, argv);
    AppManageDetailTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "AppManageDetail_test.moc"
