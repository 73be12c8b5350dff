#include "tests/screens/apps/AppManageScreenSupport.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"

#include "platform/environment/Environment.h"
#include "platform/foundation/NotificationCenter.h"

using namespace qor::test;

namespace {

void postInventoryUpdate(bool reordered = false) {
    QVariantMap userInfo;
    if (reordered) {
        userInfo.insert(QORAppInventorySortOrderChanged, true);
    }
    qor::NotificationCenter::defaultCenter().post(QORAppInventoryMetadataDidUpdateNotification, userInfo);
}

} // namespace

// The inventory's way into the screen: the scan, the cache, the delayed refresh after the engine's
// announcements, sizes on demand, and callbacks that come too late.
class AppManageInventoryTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        interaction_ = startScreenTest();
        clock_ = std::make_shared<ManualClock>(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
        qor::Environment::setClockForTesting(clock_);
    }
    void cleanup() { finishScreenTest(); }

    // A first visit scans: records by name while discovered, then, once the size pass is done
    // and its last announcement has waited 1.5 s, by size with the selection kept.
    void aFirstVisitScansAndTheSizePassReordersTheList() {
        FixtureHome fixture;
        writeFixtureBundle(fixture.inRoot("Applications"), "Alpha", "com.example.alpha", 1000);
        writeFixtureBundle(fixture.inRoot("Applications"), "Beta", "com.example.beta", 900000, true);
        writeFixtureBundle(fixture.inRoot("System/Applications"), "Clock", "com.apple.clock", 300000);
        writeFixtureBundle(fixture.inHome("Applications"), "Delta", "com.example.delta", 60000);

        QORAppManageViewController screen;
        screen.view();
        screen.viewWillAppear();
        QVERIFY(screen.isScanning());
        QCOMPARE(screen.scanGeneration(), 1u);
        QVERIFY(waitUntil([&] { return screen.allApps().size() == 4; }, "the discovered records"));
        // The size pass's last announcement (its new order) may reach the screen after the scan's
        // completion.
        QVERIFY(waitUntil([&] { return !screen.isScanning() && screen.pendingListReorder(); },
                          "the end of the size pass and its new order"));
        QCOMPARE(listedNames(screen), (QStringList{"Alpha", "Beta", "Clock", "Delta"}));
        QCOMPARE(selectedIdentifier(screen), QStringLiteral("com.example.alpha"));
        screen.selectAppRecord(screen.filteredApps().at(3));
        QVERIFY(screen.pendingListReorder());

        clock_->advance(QORAppManageViewController::kMetadataRefreshDelaySeconds);
        drainMainQueue();
        QVERIFY(!screen.pendingListReorder());
        QCOMPARE(listedNames(screen), (QStringList{"Beta", "Clock", "Delta", "Alpha"}));
        QCOMPARE(selectedIdentifier(screen), QStringLiteral("com.example.delta"));
        const auto cached = engine().cachedAppInventorySnapshotIfComplete();
        QCOMPARE(
            screen.summaryLabel()->text(),
            QStringLiteral("4 apps · %1 total").arg(QORSystemInfo::formatBytesShort(cached->totalBytes)));
        QCOMPARE(rowsOf(screen).first()->cellInColumn(1)->text(), QStringLiteral("App Store"));
        QCOMPARE(rowsOf(screen).first()->sizeCell->text(),
                 QORSystemInfo::formatBytesShort(cached->apps.first()->bundleSizeBytes()));

        // Back again: the complete inventory is shown at once, no scan runs.
        screen.viewWillDisappear();
        screen.viewWillAppear();
        QCOMPARE(screen.scanGeneration(), 1u);
        QVERIFY(!screen.isScanning());
        QCOMPARE(listedNames(screen), (QStringList{"Beta", "Clock", "Delta", "Alpha"}));
    }

    // Leaving during discovery cancels it: nothing is cached, and the return starts a new scan
    // whose result replaces the partial list.
    void leavingDuringDiscoveryStartsANewScanOnReturn() {
        FixtureHome fixture;
        writeFixtureBundle(fixture.inRoot("Applications"), "Alpha", "com.example.alpha");
        QORAppManageViewController screen;
        screen.view();
        {
            QueueHold hold;
            screen.viewWillAppear();
            screen.viewWillDisappear();
            QVERIFY(!screen.isScanning());
        }
        settleEngine();
        QVERIFY(!engine().cachedAppInventorySnapshotIfComplete());
        QVERIFY(screen.allApps().isEmpty());
        screen.viewWillAppear();
        QCOMPARE(screen.scanGeneration(), 2u);
        QVERIFY(waitUntil([&] { return screen.allApps().size() == 1; }, "the new scan's records"));
    }

    // Leaving during the size pass: back, the cached inventory is shown at once and the sizes
    // resume on the engine's queue.
    void returningDuringTheSizePassShowsTheCacheAndResumes() {
        FixtureHome fixture;
        const QString bundle =
            writeFixtureBundle(fixture.inRoot("Applications"), "Alpha", "com.example.alpha");
        auto app = engine().lightweightInstalledAppRecordForBundlePath(bundle);
        engine().storeCachedAppInventorySnapshot(snapshotOf({app}, true, false));
        QORAppManageViewController screen;
        screen.view();
        screen.viewWillAppear();
        QCOMPARE(screen.scanGeneration(), 0u); // no scan of its own
        QVERIFY(screen.isScanning());
        QCOMPARE(listedNames(screen), QStringList{"Alpha"});
        QCOMPARE(screen.summaryLabel()->text(), QStringLiteral("Scan complete"));
        QVERIFY(waitUntil([&] { return !screen.isScanning(); }, "the resumed size pass"));
        QVERIFY(app->bundleSizeBytes() > 0);
        QVERIFY(engine().cachedAppInventorySnapshotIfComplete()->isSizeCalculationComplete);
    }

    // A burst of announcements leads to one refresh, 1.5 s after the last; only the one that
    // reports a new order rebuilds the rows, the others rewrite their cells.
    void announcementsAreDebounced() {
        QORInstalledAppList apps{appRecord("Alpha", "com.example.alpha"),
                                 appRecord("Beta", "com.example.beta")};
        engine().storeCachedAppInventorySnapshot(snapshotOf(apps, true, false));
        QORAppManageViewController screen;
        screen.view();
        screen.applyInventorySnapshot(snapshotOf(apps, true, false), true);
        settleEngine(); // the panel's own size request has come and gone
        const QList<qor::AppListRow*> rows = rowsOf(screen);
        QCOMPARE(rows.first()->sizeCell->text(), QStringLiteral("—"));
        apps.first()->setBundleSizeBytes(2 << 20);

        for (int i = 0; i < 3; ++i) {
            postInventoryUpdate();
            clock_->advance(1.0);
            drainMainQueue();
            QCOMPARE(rows.first()->sizeCell->text(), QStringLiteral("—")); // not yet
        }
        QCOMPARE(screen.metadataRefreshGeneration(), 3u);
        clock_->advance(0.5);
        drainMainQueue();
        QCOMPARE(rows.first()->sizeCell->text(), QStringLiteral("2 MB"));
        QCOMPARE(rowsOf(screen), rows); // the same rows, refreshed in place

        // The end of the size pass: the summary at once, the new order after the delay.
        engine().storeCachedAppInventorySnapshot(snapshotOf({apps.at(1), apps.at(0)}));
        postInventoryUpdate(true);
        QVERIFY(screen.pendingListReorder());
        QCOMPARE(screen.summaryLabel()->text(), QStringLiteral("2 apps · 2 MB total"));
        QCOMPARE(listedNames(screen), (QStringList{"Alpha", "Beta"}));
        clock_->advance(1.5);
        drainMainQueue();
        QCOMPARE(listedNames(screen), (QStringList{"Beta", "Alpha"}));
        QCOMPARE(selectedIdentifier(screen), QStringLiteral("com.example.alpha"));
    }

    void summaryTexts() {
        QORAppManageViewController screen;
        screen.view();
        QORAppInventorySnapshot zero = snapshotOf({appRecord("Alpha", "com.example.alpha")});
        screen.applyInventorySnapshot(zero, true);
        QCOMPARE(screen.summaryLabel()->text(), QStringLiteral("1 apps · … total"));
        QORAppInventorySnapshot progress = snapshotOf({}, false, false);
        progress.statusText.clear();
        progress.scannedCount = 1200;
        progress.totalCount = 3;
        screen.applyInventorySnapshot(progress, true);
        QCOMPARE(screen.summaryLabel()->text(), QStringLiteral("Scanning apps… 1,200/1,200"));
        QORAppInventorySnapshot sizing = snapshotOf({}, true, false);
        sizing.statusText.clear();
        screen.refreshSummaryFromSnapshot(sizing);
        QCOMPARE(screen.summaryLabel()->text(), QStringLiteral("Calculating application size…"));
        screen.refreshSummaryFromSnapshot(snapshotOf({}, false, false)); // incomplete: nothing
        QCOMPARE(screen.summaryLabel()->text(), QStringLiteral("Calculating application size…"));
    }

    // A bundle size measured for an application that is no longer selected changes nothing; one
    // for the selected application shows in its row and panel.
    void bundleSizesOnDemandFollowTheSelection() {
        FixtureHome fixture;
        const QString alpha =
            writeFixtureBundle(fixture.inRoot("Applications"), "Alpha", "com.example.alpha", 80000);
        const QString beta =
            writeFixtureBundle(fixture.inRoot("Applications"), "Beta", "com.example.beta", 80000);
        auto first = appRecord("Alpha", "com.example.alpha");
        first->setBundlePath(alpha);
        auto second = appRecord("Beta", "com.example.beta");
        second->setBundlePath(beta);
        QORAppManageViewController screen;
        screen.view();
        {
            QueueHold hold;
            screen.applyInventorySnapshot(snapshotOf({first, second}), true); // asks for Alpha's size
            screen.selectAppRecord(second);                                   // and then for Beta's
        }
        settleEngine();
        QVERIFY(first->bundleSizeBytes() > 0 && second->bundleSizeBytes() > 0);
        QCOMPARE(rowsOf(screen).at(1)->sizeCell->text(),
                 QORSystemInfo::formatBytesShort(second->bundleSizeBytes()));
        QCOMPARE(infoValue(screen, "totalSize"), QORSystemInfo::formatBytesShort(second->totalSizeBytes()));
        // Alpha's result came while Beta was selected: its row was refreshed only by Beta's.
        QCOMPARE(rowsOf(screen).at(0)->sizeCell->text(),
                 QORSystemInfo::formatBytesShort(first->bundleSizeBytes()));

        // A result for Alpha alone, after Beta was selected, leaves the screen alone.
        auto third = appRecord("Alpha", "com.example.alpha");
        third->setBundlePath(alpha);
        screen.applyInventorySnapshot(snapshotOf({third, second}), false);
        {
            QueueHold hold;
            screen.selectAppRecord(third);
            screen.selectAppRecord(second);
        }
        settleEngine();
        QVERIFY(third->bundleSizeBytes() > 0);
        QCOMPARE(rowsOf(screen).at(0)->sizeCell->text(), QStringLiteral("—"));
    }

    // Callbacks that reach a screen that is gone do nothing.
    void lateCallbacksOfAGoneScreenDoNothing() {
        FixtureHome fixture;
        writeFixtureBundle(fixture.inRoot("Applications"), "Alpha", "com.example.alpha");
        auto screen = std::make_unique<QORAppManageViewController>();
        screen->view();
        {
            QueueHold hold;
            screen->viewWillAppear();
            postInventoryUpdate();
            delete screen->view();
            screen.reset();
        }
        settleEngine();
        clock_->advance(5);
        drainMainQueue();
        QVERIFY(engine().cachedAppInventorySnapshotIfComplete().has_value()); // the engine went on
    }

private:
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<RecordingInteraction> interaction_;
};

QOR_TEST_GUI_MAIN(AppManageInventoryTest)
#include "AppManageInventory_test.moc"
