#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORChartViews.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/environment/Environment.h"
#include "platform/files/Trash.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Workspace.h"
#include "tests/screens/cleanup/CleanUpScreenSupport.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/RecordingInteraction.h"
#include "tests/support/TestMain.h"

#include <QScrollArea>
#include <QUrl>

#include <atomic>
#include <functional>
#include <future>

using namespace qor::test;

namespace {

// Full Disk Access for the fixture home while privacy protection is enforced: the probe file the
// checker reads.
void grantAccess(const FixtureHome& home) {
    writeFile(home.inHome("Library/Safari/Bookmarks.plist"), "bookmarks");
}

void revokeAccess(const FixtureHome& home) {
    QFile::remove(home.inHome("Library/Safari/Bookmarks.plist"));
}

void postAccessChange() {
    qor::NotificationCenter::defaultCenter().post(QORFolderAccessStatusDidChangeNotification);
    drainMainQueue();
}

// Holds the engine's clean-up queue until the returned function is called.
std::function<void()> holdCleanUpQueue() {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    QORSystemInfo::shared().cleanUpQueue()->async([released] { released.wait(); });
    return [release] { release->set_value(); };
}

// Waits until everything queued on the clean-up queue before this call has run.
bool syncCleanUpQueue() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    QORSystemInfo::shared().cleanUpQueue()->async([done] { *done = true; });
    return waitUntil([done] { return done->load(); }, QStringLiteral("the clean-up queue"));
}

QStringList labelTextsOf(QWidget* widget) {
    QStringList texts;
    for (auto* label : widget->findChildren<qor::Label*>()) {
        texts << label->text();
    }
    return texts;
}

} // namespace

// The spine and the page of the Clean Up screen against the real engine on a fixture home: the
// scan on appearing, the cached snapshot, leaving and rescanning, the ring, the tags and the
// cards, and the Full Disk Access reminder.
class CleanUpScanFlowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FixtureHome> fixture_;
    std::shared_ptr<RecordingInteraction> interaction_;

private slots:
    void init() {
        fixture_ = std::make_unique<FixtureHome>();
        interaction_ = std::make_shared<RecordingInteraction>();
        qor::SystemInteraction::setSharedForTesting(interaction_);
        QORSystemInfo::shared().resetForTesting();
        QORPermissionChecker::resetForTesting();
    }
    void cleanup() {
        drainMainQueue();
        processDeletions();
        QORSystemInfo::shared().resetForTesting();
        qor::SystemInteraction::setSharedForTesting({});
        qor::Workspace::setURLOpenerForTesting({});
        restoreSessionEnvironment();
        QORPermissionChecker::resetForTesting();
        qor::UserDefaults::resetForTesting();
        fixture_.reset();
    }

    void theLoadedPageWaitsForItsFirstSnapshot() {
        QORCleanUpViewController screen;
        screen.view();
        QCOMPARE(screen.ringValueLabel()->text(), QStringLiteral("—"));
        QCOMPARE(screen.donutView()->ringProgress(), 0.0);
        QCOMPARE(screen.titleLabel()->text(), QStringLiteral("Scanning your Mac…"));
        QCOMPARE(screen.subtitleLabel()->text(),
                 QStringLiteral("Analyzing caches, trash, large files, and removable data"));
        QCOMPARE(screen.cleanButton()->text(), QStringLiteral("Clean —"));
        QVERIFY(!screen.cleanButton()->isEnabled());
        QCOMPARE(tagTexts(screen), QStringList{"Scanning…"});
        QVERIFY(screen.fdaReminderCard()->isHidden());
        QCOMPARE(screen.fdaReminderHeight(), 0);
        QVERIFY(screen.reviewHostView()->isHidden());
        const QList<QWidget*> cards = cardsOf(screen);
        QCOMPARE(cards.size(), 4);
        QCOMPARE(screen.row1()->layout()->count(), 2);
        for (QWidget* card : cards) {
            const QList<QWidget*> rows = checkRowsOf(card);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rowText(rows.first()), QStringLiteral("Scanning in background…"));
            QCOMPARE(rowSize(rows.first()), QStringLiteral("—"));
            QVERIFY(!rowCheckbox(rows.first())->isEnabled());
            QVERIFY(!rowCheckbox(rows.first())->isChecked());
        }
        QVERIFY(!screen.currentCategories());
        screen.reviewCategory("trashes"); // before the first snapshot: nothing
        QVERIFY(screen.reviewViewController() == nullptr);
    }

    // Appearing scans: the placeholder first, then the complete snapshot with everything
    // selected. Coming back shows the cached snapshot at once and selects everything again.
    void appearingScansAndComingBackShowsTheCachedSnapshot() {
        writeFile(fixture_->inHome("Library/Logs/app.log"), QByteArray(1 << 20, 'l'));
        writeFile(qor::files::userTrashFolder() + "/old.txt", QByteArray(5000, 't'));
        writeFile(fixture_->inHome("Downloads/movie.mp4.download"), QByteArray(3000, 'd'));
        QORCleanUpViewController screen;
        screen.viewDidAppear();
        QVERIFY(screen.cleanUpRefreshInFlight());
        QVERIFY(waitUntil([&] { return screen.currentCategories().has_value(); }, "the placeholder"));
        if (screen.cleanUpRefreshInFlight()) {
            QCOMPARE(screen.titleLabel()->text(), QStringLiteral("Scanning your Mac…"));
            QCOMPARE(screen.ringValueLabel()->text(), QStringLiteral("0 B"));
            QCOMPARE(screen.donutView()->ringProgress(), 0.05);
            QVERIFY(!screen.cleanButton()->isEnabled());
        }
        QVERIFY(waitUntil([&] { return !screen.cleanUpRefreshInFlight(); }, "the complete snapshot"));
        QCOMPARE(screen.titleLabel()->text(), QStringLiteral("Scan complete · 4 categories found"));
        QVERIFY(screen.subtitleLabel()->text().startsWith(QStringLiteral("Last scan just now · ")));
        QVERIFY(screen.subtitleLabel()->text().endsWith(QStringLiteral(" files analyzed")));
        const quint64 total = screen.selectedReclaimableBytes();
        QVERIFY(total > (1 << 20));
        QCOMPARE(screen.cleanButton()->text(),
                 QStringLiteral("Clean %1").arg(QORSystemInfo::formatBytesShort(total)));
        QVERIFY(screen.cleanButton()->isEnabled());
        QCOMPARE(tagTexts(screen).size(), 4);
        QVERIFY(tagTexts(screen).first().startsWith(QStringLiteral("System Junks ")));
        QCOMPARE(rowText(checkRowNamed(screen, "trashes", "Mac Trash")),
                 QStringLiteral("Mac Trash · ~/.local/share/Trash/files"));
        QCOMPARE(rowText(checkRowNamed(screen, "trashes", "Failed downloads")),
                 QStringLiteral("Failed downloads"));
        QCOMPARE(rowText(checkRowsOf(cardOfType(screen, "largeFiles")).first()),
                 QStringLiteral("No files over 50 MB found"));
        QCOMPARE(rowText(checkRowsOf(cardOfType(screen, "removable")).first()),
                 QStringLiteral("Downloads folder · ~/Downloads"));
        QVERIFY(labelTextsOf(cardOfType(screen, "largeFiles")).contains(QStringLiteral("Nothing found")));
        QVERIFY(
            labelTextsOf(cardOfType(screen, "systemJunk")).contains(QStringLiteral("All items selected")));

        // The four cards are equally high, and no lower than a card's own minimum.
        screen.view()->resize(956, 696);
        screen.view()->show();
        QCoreApplication::processEvents();
        const QList<QWidget*> cards = cardsOf(screen);
        QCOMPARE(cards.size(), 4);
        for (QWidget* card : cards) {
            QVERIFY2(card->height() >= 280, qPrintable(QString::number(card->height())));
            QCOMPARE(card->height(), cards.first()->height());
        }

        rowCheckbox(checkRowNamed(screen, "systemJunk", "Logs"))->click();
        QVERIFY(screen.selectedReclaimableBytes() < total);
        screen.viewWillDisappear();
        screen.viewDidAppear();
        QVERIFY(!screen.cleanUpRefreshInFlight()); // no scan: the cached snapshot
        QCOMPARE(screen.selectedReclaimableBytes(), total);
        QVERIFY(rowCheckbox(checkRowNamed(screen, "systemJunk", "Logs"))->isChecked());
    }

    // Leaving during a scan cancels it (nothing more arrives) and coming back scans again;
    // "Rescan" during a scan supersedes it.
    void leavingCancelsTheScanAndRescanStartsAnew() {
        writeFile(fixture_->inHome("Library/Logs/app.log"), QByteArray(4096, 'l'));
        QORCleanUpViewController screen;
        const std::function<void()> release = holdCleanUpQueue();
        screen.viewDidAppear();
        screen.viewWillDisappear();
        QVERIFY(!screen.cleanUpRefreshInFlight());
        release();
        QVERIFY(syncCleanUpQueue()); // the cancelled job has ended
        drainMainQueue();
        QVERIFY(!QORSystemInfo::shared().cachedCleanUpSnapshotIfComplete());
        QCOMPARE(screen.titleLabel()->text(), QStringLiteral("Scanning your Mac…"));

        QVERIFY(appearAndWaitForScan(screen));
        writeFile(fixture_->inHome("Library/Logs/more.log"), QByteArray(1 << 20, 'm'));
        const quint64 before = screen.selectedReclaimableBytes();
        screen.rescanCleanUp();
        QVERIFY(screen.cleanUpRefreshInFlight());
        screen.rescanCleanUp(); // supersedes the first
        QVERIFY(waitUntil([&] { return !screen.cleanUpRefreshInFlight(); }, "the rescan"));
        QVERIFY(screen.selectedReclaimableBytes() > before);
    }

    // The ring shows the reclaimable share of the volume, never under 5 % or over 95 %.
    void theRingStaysBetweenFiveAndNinetyFivePercent_data() {
        QTest::addColumn<quint64>("reclaimable");
        QTest::addColumn<quint64>("storage");
        QTest::addColumn<double>("ring");
        QTest::newRow("a quarter") << quint64(250) << quint64(1000) << 0.25;
        QTest::newRow("nearly nothing") << quint64(1) << quint64(1000) << 0.05;
        QTest::newRow("more than the volume") << quint64(5000) << quint64(1000) << 0.95;
        QTest::newRow("no volume size") << quint64(250) << quint64(0) << 0.05;
    }
    void theRingStaysBetweenFiveAndNinetyFivePercent() {
        QFETCH(quint64, reclaimable);
        QFETCH(quint64, storage);
        QFETCH(double, ring);
        QORCleanUpViewController screen;
        screen.applySnapshot(cleanUpSnapshot(
            {cleanUpCategory("systemJunk", {cleanUpItem("Logs", "/h/Library/Logs", reclaimable)})}, storage));
        QCOMPARE(screen.donutView()->ringProgress(), ring);
        QCOMPARE(screen.ringValueLabel()->text(), QORSystemInfo::formatBytesShort(reclaimable));
        QCOMPARE(screen.titleLabel()->text(), QStringLiteral("Scan complete · 1 categories found"));
    }

    // Cards as the snapshot gives them: an empty category shows its one disabled empty row; long
    // and odd names stay on one line, cut at the end before the size; the review list closes when
    // the section is shown again.
    void cardsShowTheirRowsAsPlainText() {
        const QString html = QStringLiteral("<b>bold</b>\nsecond line ") + QString(300, u'x');
        QORCleanUpViewController screen;
        screen.applySnapshot(
            cleanUpSnapshot({cleanUpCategory("systemJunk", {cleanUpItem(html, "/h/odd", 5000)}),
                             cleanUpCategory("trashes", {}), cleanUpCategory("largeFiles", {}),
                             cleanUpCategory("removable", {})}));
        QWidget* odd = checkRowsOf(cardOfType(screen, "systemJunk")).first();
        auto* text = odd->findChild<qor::Label*>(QStringLiteral("rowText"));
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(!text->text().contains(u'\n'));
        QVERIFY(text->text().startsWith(QStringLiteral("<b>bold</b> second line")));
        QCOMPARE(rowText(checkRowsOf(cardOfType(screen, "trashes")).first()),
                 QStringLiteral("Nothing to clean in this category"));
        QVERIFY(!rowCheckbox(checkRowsOf(cardOfType(screen, "trashes")).first())->isEnabled());
        screen.view()->resize(956, 696);
        screen.view()->show();
        QCoreApplication::processEvents();
        auto* size = odd->findChild<qor::Label*>(QStringLiteral("rowSize"));
        QVERIFY(text->geometry().right() + 8 <= size->geometry().left());
        QVERIFY(text->displayedText().endsWith(QStringLiteral("…")));

        screen.reviewCategory("systemJunk");
        QVERIFY(screen.reviewViewController() != nullptr);
        QVERIFY(screen.mainScrollView()->isHidden());
        screen.viewDidAppear();
        QVERIFY(screen.reviewViewController() == nullptr);
        QVERIFY(!screen.mainScrollView()->isHidden());
        QVERIFY(screen.reviewHostView()->isHidden());
    }

    // With privacy protection enforced: without access the reminder shows, nothing is scanned
    // and the button stays off; losing access while the page is shown brings the reminder, and
    // getting it back (told from any thread) hides it and starts a scan.
    void theReminderFollowsFullDiskAccess() {
        qor::Environment::setEnforcesPrivacyProtectionForTesting(true);
        QList<QUrl> opened;
        qor::Workspace::setURLOpenerForTesting([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        QORCleanUpViewController screen;
        screen.viewDidAppear();
        QVERIFY(!screen.cleanUpRefreshInFlight());
        QVERIFY(!screen.fdaReminderCard()->isHidden());
        QCOMPARE(screen.fdaReminderHeight(), 148);
        QCOMPARE(screen.fdaReminderTitleLabel()->text(), QORPermissionChecker::fullDiskAccessReminderTitle());
        QCOMPARE(screen.fdaReminderMessageLabel()->text(),
                 QORPermissionChecker::fullDiskAccessReminderMessage());
        QCOMPARE(screen.titleLabel()->text(), QStringLiteral("Full Disk Access required"));
        QCOMPARE(screen.subtitleLabel()->text(),
                 QStringLiteral("Turn on the permission switch to scan your Mac for reclaimable files."));
        QVERIFY(!screen.cleanButton()->isEnabled());
        screen.fdaReminderCard()->findChild<qor::FilledButton*>()->click();
        QCOMPARE(opened.size(), 1);

        // Posted from another thread: the screen answers on the main queue only.
        grantAccess(*fixture_);
        qor::makeSerialQueue(QStringLiteral("rez.aderurivozad.test.poster"))->sync([] {
            qor::NotificationCenter::defaultCenter().post(QORFolderAccessStatusDidChangeNotification);
        });
        QVERIFY(!screen.fdaReminderCard()->isHidden());
        QVERIFY(drainMainQueue());
        QVERIFY(screen.fdaReminderCard()->isHidden());
        QCOMPARE(screen.fdaReminderHeight(), 0);
        QVERIFY(screen.titleLabel()->text() != QStringLiteral("Full Disk Access required"));
        QVERIFY(
            waitUntil([&] { return screen.titleLabel()->text().startsWith(QStringLiteral("Scan complete")); },
                      "the scan after the grant"));

        // A scan held on the engine's queue while access goes away.
        writeFile(fixture_->inHome("Library/Logs/app.log"), QByteArray(4096, 'l'));
        const std::function<void()> release = holdCleanUpQueue();
        screen.rescanCleanUp();
        revokeAccess(*fixture_);
        postAccessChange();
        QVERIFY(!screen.fdaReminderCard()->isHidden());
        QCOMPARE(screen.titleLabel()->text(), QStringLiteral("Full Disk Access required"));
        QVERIFY(!screen.cleanButton()->isEnabled());
        release();
        // The running scan goes on and its snapshot still replaces the texts; the button stays off.
        QVERIFY(
            waitUntil([&] { return screen.titleLabel()->text().startsWith(QStringLiteral("Scan complete")); },
                      "the scan that was running"));
        QVERIFY(screen.selectedReclaimableBytes() > 0);
        QVERIFY(!screen.cleanButton()->isEnabled());
    }
};

QOR_TEST_GUI_MAIN(CleanUpScanFlowTest)
#include "CleanUpScanFlow_test.moc"
