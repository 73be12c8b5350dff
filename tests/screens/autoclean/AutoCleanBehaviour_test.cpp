/*
 * Checks how the auto-clean screen follows its manager, in both directions. Each test seeds or
 * changes the manager inside a fresh world, shows a screen, acts on a switch, a button or the
 * manager, and then compares texts, switch states and whitelist rows with the manager's state.
 * Changes come back to the screen through notifications handled on the main thread, so most tests
 * drain the pending work before they look at the result. The world is rebuilt around each test,
 * and time comes from the fixture's clock, which a test can move.
 */
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "tests/screens/autoclean/AutoCleanScreenSupport.h"
#include "tests/support/TestMain.h"

#include <QPointer>
#include <QSignalSpy>

#include <limits>

using namespace qor::test;

namespace {

// The summary for automation that is off. It says 0 of 6 however many rules are enabled, so tests
// with rules switched on expect this same text.
const QString kOff = QStringLiteral("0 of 6 rules running · turn on automation to schedule cleanups");

// Reads the settings from the property list in the fixture's home, so a test can check what was
// really written and not just what the manager holds in memory.
QVariantMap storedSuite(const AutoCleanScreenWorld& world) {
    const auto file = qor::PropertyList::readFile(
        world.fixture.home.inHome("Library/Preferences/rez.aderurivozad.autoclean.plist"));
    // An unreadable file gives an empty map, whose values convert to false, so a comparison with
    // true fails instead of crashing.
    return file ? file->toMap() : QVariantMap();
}

} // namespace

// The controller's state and data flow: the texts it computes from the manager, the switches
// that reach the manager with their index, the syncs that call nothing, and the whitelist.
class AutoCleanBehaviourTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AutoCleanScreenWorld> world_;
    // The tests change the manager directly through this and expect the screen to find out by
    // itself.
    QORAutoCleanManager& manager() { return AutoCleanScreenWorld::manager(); }

private slots:
    // Each test gets its own world. The screens are locals of the test functions, so they are gone
    // before cleanup resets the world they work with.
    void init() { world_ = std::make_unique<AutoCleanScreenWorld>(); }
    void cleanup() { world_.reset(); }

    // Separates building the view from filling it. The seeded settings must not show after view()
    // alone; they arrive with viewWillAppear().
    void loadingBuildsTheFirstTextsAndSyncsOnlyOnAppearing() {
        world_->seed({{"automationEnabled", true}, {"ruleEnabled.1", true}, {"bytesSavedThisMonth", 2048}});
        QORAutoCleanViewController screen;
        QVERIFY(!screen.isViewLoaded());
        screen.view();
        QCOMPARE(screen.heroTitleLabel()->text(), QStringLiteral("Automation is inactive"));
        QCOMPARE(screen.heroSubLabel()->text(), kOff);
        // The text built into the view is \"0 GB\", while a sync with nothing saved gives \"0 B\",
        // so this value also shows that no sync has happened yet.
        QCOMPARE(screen.savedValueLabel()->text(), QStringLiteral("0 GB"));
        QCOMPARE(screen.savedSubLabel()->text(), QStringLiteral("across 0 files removed"));
        QCOMPARE(switchStates(screen), QList<bool>(7, false));
        QCOMPARE(screen.ruleToggles().size(), 6);
        // Each switch carries its rule's index as a property, and the click handler relies on it,
        // so the indices must be in place as soon as the view is built.
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(screen.ruleToggles().at(i)->property(QORAutoCleanViewController::kRuleIndexProperty),
                     QVariant::fromValue<quint64>(quint64(i)));
        }

        screen.viewWillAppear();
        // The list starts with the automation switch and the six rules follow, so rule i is at
        // place i + 1: the seeded rule 1 is the third value.
        QCOMPARE(switchStates(screen), (QList<bool>{true, false, true, false, false, false, false}));
        QCOMPARE(screen.heroTitleLabel()->text(), QStringLiteral("Automation is active"));
        QCOMPARE(screen.savedValueLabel()->text(), QStringLiteral("2.0 KB"));
    }

    // Each row gives the stored settings and the four texts expected after one sync: title,
    // summary, saved amount and removed count.
    void theTextsFollowTheManager_data() {
        QTest::addColumn<QVariantMap>("suite");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("removed");
        QTest::newRow("automation on, no rule")
            << QVariantMap{{"automationEnabled", true}} << "Automation is inactive"
            << "0 of 6 rules running · enable at least one rule"
            << "0 B"
            << "across 0 files removed";
        // Three rules are enabled, yet the summary counts none as running because automation is
        // off.
        QTest::newRow("automation off, three rules")
            << QVariantMap{{"ruleEnabled.0", true}, {"ruleEnabled.2", true}, {"ruleEnabled.5", true}}
            << "Automation is inactive" << kOff << "0 B"
            << "across 0 files removed";
        QTest::newRow("one rule, never run")
            << QVariantMap{{"automationEnabled", true}, {"ruleEnabled.3", true}} << "Automation is active"
            << "1 of 6 rules running · last run never · 0 B cleaned this month"
            << "0 B"
            << "across 0 files removed";
        // The date is fixed, so the expected \"2 hours ago\" depends on the time the fixture's
        // clock is set to. The stored statsMonth is the month of this same date.
        const QDateTime twoHoursAgo = QDateTime(QDate(2024, 1, 15), QTime(7, 0), Qt::UTC);
        // The amount is 5 × 2^30 bytes, shown in units of 1024 as \"5 GB\" without a decimal,
        // whereas smaller units such as \"2.0 KB\" keep one.
        QTest::newRow("two rules, a run two hours ago")
            << QVariantMap{{"automationEnabled", true},     {"ruleEnabled.0", true},
                           {"ruleEnabled.4", true},         {"bytesSavedThisMonth", quint64(5) << 30},
                           {"filesRemovedThisMonth", 1234}, {"lastRunDate", twoHoursAgo},
                           {"statsMonth", "2024-01"}}
            << "Automation is active"
            << "2 of 6 rules running · last run 2 hours ago · 5 GB cleaned this month"
            << "5 GB"
            << "across 1,234 files removed";
        // Values of the wrong type count as zero or as never run. They must not disturb the valid
        // settings beside them, so the one enabled rule is still counted.
        QTest::newRow("garbage totals") << QVariantMap{{"automationEnabled", true},
                                                       {"ruleEnabled.1", true},
                                                       {"bytesSavedThisMonth", "lots"},
                                                       {"filesRemovedThisMonth", QStringList{"x"}},
                                                       {"lastRunDate", "yesterday"}}
                                        << "Automation is active"
                                        << "1 of 6 rules running · last run never · 0 B cleaned this month"
                                        << "0 B"
                                        << "across 0 files removed";
        // The largest 64-bit value is just under 2^64 bytes; divided by 2^40 it rounds to 2^24, or
        // 16777216.0 TB. The file count must come out whole and not negative, here without group
        // separators. A last run in the future reads as \"just now\".
        QTest::newRow("the largest totals")
            << QVariantMap{{"automationEnabled", true},
                           {"ruleEnabled.1", true},
                           {"bytesSavedThisMonth", std::numeric_limits<quint64>::max()},
                           {"filesRemovedThisMonth", std::numeric_limits<quint64>::max()},
                           {"lastRunDate", QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)}}
            << "Automation is active"
            << "1 of 6 rules running · last run just now · 16777216.0 TB cleaned this month"
            << "16777216.0 TB"
            << "across 18446744073709551615 files removed";
    }
    // The settings are seeded before the screen exists, so the texts come from the sync on
    // appearing and not from a notification.
    void theTextsFollowTheManager() {
        QFETCH(QVariantMap, suite);
        QFETCH(QString, title);
        QFETCH(QString, summary);
        QFETCH(QString, saved);
        QFETCH(QString, removed);
        world_->seed(suite);
        QORAutoCleanViewController screen;
        screen.view();
        screen.viewWillAppear();
        QCOMPARE(screen.heroTitleLabel()->text(), title);
        QCOMPARE(screen.heroSubLabel()->text(), summary);
        QCOMPARE(screen.savedValueLabel()->text(), saved);
        QCOMPARE(screen.savedSubLabel()->text(), removed);
    }

    // The unit is chosen from the exact seconds and the number is rounded afterwards. So 3599 s is
    // still below an hour and gives 59.98, shown as \"60 min ago\", and 86399 s gives \"24 hours
    // ago\" and not \"1 days ago\". Halves go up: 90 s is 1.5 minutes and shows as 2.
    void theLastRunTextRoundsToWholeUnits_data() {
        QTest::addColumn<double>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << 59.0 << "just now";
        QTest::newRow("60 s") << 60.0 << "1 min ago";
        QTest::newRow("90 s") << 90.0 << "2 min ago";
        QTest::newRow("3 599 s") << 3599.0 << "60 min ago";
        QTest::newRow("3 600 s") << 3600.0 << "1 hours ago";
        QTest::newRow("86 399 s") << 86399.0 << "24 hours ago";
        QTest::newRow("86 400 s") << 86400.0 << "1 days ago";
        QTest::newRow("ten days") << 864000.0 << "10 days ago";
        QTest::newRow("in the future") << -600.0 << "just now";
    }
    void theLastRunTextRoundsToWholeUnits() {
        QFETCH(double, secondsAgo);
        QFETCH(QString, text);
        // The formatter takes only a date, so the expected texts hold only if it measures from the
        // same clock. Seconds become milliseconds with the sign turned: 90 gives a date 90000 ms
        // back, and -600 one ten minutes ahead.
        const QDateTime now = world_->fixture.clock->now();
        QCOMPARE(QORAutoCleanViewController::formattedRelativeDate(now.addMSecs(qint64(-secondsAgo * 1000))),
                 text);
    }

    // Follows a click from the switch to the manager and on to the stored file, then changes the
    // carried index to show which value the handler trusts.
    void aRuleSwitchReachesTheManagerWithTheIndexItCarries() {
        QORAutoCleanViewController screen;
        AutoCleanScreenWorld::show(screen);
        QTest::mouseClick(screen.ruleToggles().at(2), Qt::LeftButton);
        QVERIFY(manager().isRuleEnabledAtIndex(2));
        QCOMPARE(manager().enabledRuleCount(), quint64(1));
        // The change must reach the stored settings as well as the manager's memory.
        QCOMPARE(storedSuite(*world_).value("ruleEnabled.2").toBool(), true);

        // The index comes from the switch, not from its place in the list.
        screen.ruleToggles().at(0)->setProperty(QORAutoCleanViewController::kRuleIndexProperty,
                                                QVariant::fromValue<quint64>(4));
        // The first switch now carries 4, so clicking it must enable rule 4 and leave rule 0
        // alone.
        QTest::mouseClick(screen.ruleToggles().at(0), Qt::LeftButton);
        QVERIFY(manager().isRuleEnabledAtIndex(4));
        QVERIFY(!manager().isRuleEnabledAtIndex(0));

        // A switch without an index does nothing and stays where the user put it.
        screen.ruleToggles().at(1)->setProperty(QORAutoCleanViewController::kRuleIndexProperty, QVariant());
        QTest::mouseClick(screen.ruleToggles().at(1), Qt::LeftButton);
        // Rules 2 and 4 are enabled by now; the click without an index must not add a third.
        QCOMPARE(manager().enabledRuleCount(), quint64(2));
        QVERIFY(screen.ruleToggles().at(1)->isChecked());

        // Automation is off: nothing ran, and after the notifications the texts still say so.
        world_->fixture.drainWork();
        // One notification for rule 2 and one for rule 4. The click without an index changed
        // nothing in the manager and so posted none.
        QCOMPARE(world_->fixture.notifications, 2);
        QVERIFY(!manager().lastRunDate());
        QCOMPARE(screen.heroTitleLabel()->text(), QStringLiteral("Automation is inactive"));
        QCOMPARE(screen.heroSubLabel()->text(), kOff);
        // The sync shows the manager's state, each switch at its place in the list.
        QCOMPARE(switchStates(screen), (QList<bool>{false, false, false, true, false, true, false}));
    }

    // A sync must not look like a click, or the screen would send the manager's own state back to
    // it and could start a loop of changes.
    void aSyncSetsTheSwitchesWithoutCallingTheManager() {
        QORAutoCleanViewController screen;
        AutoCleanScreenWorld::show(screen);
        // The spies are held by pointer because a QSignalSpy is a QObject and cannot be copied
        // into a list.
        QList<std::shared_ptr<QSignalSpy>> clicks;
        // Qt emits clicked for a mouse click or a call to click(), but not for setChecked(), so a
        // spy that stays empty shows the sync only set the state.
        clicks << std::make_shared<QSignalSpy>(screen.heroToggle(), &QAbstractButton::clicked);
        for (qor::ToggleSwitch* toggle : screen.ruleToggles()) {
            clicks << std::make_shared<QSignalSpy>(toggle, &QAbstractButton::clicked);
        }
        manager().setRuleEnabled(true, 3);
        manager().setRuleEnabled(true, 5);
        world_->fixture.drainWork();
        QCOMPARE(world_->fixture.notifications, 2);
        // Rules 3 and 5 sit at places 4 and 6, after the automation switch at place 0.
        QCOMPARE(switchStates(screen), (QList<bool>{false, false, false, false, true, false, true}));

        // The manager changes back before the screen has heard of the first changes: the syncs
        // that follow show its state and send nothing back.
        manager().setRuleEnabled(false, 3);
        manager().setRuleEnabled(false, 5);
        world_->fixture.drainWork();
        // The count runs on from the first pair of changes: two for switching on and two for
        // switching off.
        QCOMPARE(world_->fixture.notifications, 4);
        QCOMPARE(switchStates(screen), QList<bool>(7, false));
        QCOMPARE(manager().enabledRuleCount(), quint64(0));
        for (const auto& spy : clicks) {
            QCOMPARE(spy->size(), 0);
        }
    }

    // Goes through a whole cycle: a rule enabled without automation, automation on with an
    // immediate run, the relative text growing older, and automation off again.
    void turningAutomationOnRunsTheRulesAndTheTotalsFollow() {
        // The first rule removes files older than 30 days, so the file with 31 is due and the one
        // with 2 must survive. The 100 bytes of content are the amount the totals report later.
        const QString old = world_->fixture.oldFile("Downloads/old.zip", 31, QByteArray(100, 'x'));
        const QString fresh = world_->fixture.oldFile("Downloads/fresh.zip", 2);
        QORAutoCleanViewController screen;
        AutoCleanScreenWorld::show(screen);
        QTest::mouseClick(screen.ruleToggles().at(0), Qt::LeftButton);
        // Draining first gives a wrongly started run the chance to finish, so the file's survival
        // means something.
        world_->fixture.drainWork();
        QVERIFY(AutoCleanFixture::exists(old)); // automation is off

        QTest::mouseClick(screen.heroToggle(), Qt::LeftButton);
        QVERIFY(manager().automationEnabled());
        // The run and the notifications that follow it are queued work; the files and texts can be
        // checked only after this.
        world_->fixture.drainWork();
        QVERIFY(!AutoCleanFixture::exists(old));
        QVERIFY(AutoCleanFixture::exists(fresh));
        QCOMPARE(screen.heroTitleLabel()->text(), QStringLiteral("Automation is active"));
        QCOMPARE(screen.heroSubLabel()->text(),
                 QStringLiteral("1 of 6 rules running · last run just now · 100.0 B cleaned this month"));
        QCOMPARE(screen.savedValueLabel()->text(), QStringLiteral("100.0 B"));
        QCOMPARE(screen.savedSubLabel()->text(), QStringLiteral("across 1 files removed"));
        QVERIFY(screen.heroToggle()->isChecked());

        // Nothing refreshes the relative text on a timer; appearing again does.
        world_->fixture.clock->setNow(world_->fixture.clock->now().addSecs(90));
        // The clock has moved 90 seconds, but the label keeps its old text until the next sync,
        // which then rounds 1.5 minutes up to 2.
        QVERIFY(screen.heroSubLabel()->text().contains(QStringLiteral("just now")));
        screen.viewWillAppear();
        QVERIFY(screen.heroSubLabel()->text().contains(QStringLiteral("last run 2 min ago")));

        QTest::mouseClick(screen.heroToggle(), Qt::LeftButton);
        world_->fixture.drainWork();
        QVERIFY(!manager().automationEnabled());
        // Switching automation off must also drop the schedule timer, or a later run could still
        // start.
        QVERIFY(!manager().hasScheduleTimer());
        QCOMPARE(screen.heroSubLabel()->text(), kOff);
    }

    // Disappearing does not end the screen's link to the manager: a run that finishes meanwhile
    // still updates the labels, without another viewWillAppear().
    void aRunWhileAnotherSectionIsShownUpdatesTheLoadedScreen() {
        world_->seed({{"automationEnabled", true}, {"ruleEnabled.0", true}});
        QORAutoCleanViewController screen;
        AutoCleanScreenWorld::show(screen);
        screen.viewWillDisappear();
        world_->fixture.oldFile("Downloads/old.zip", 40, QByteArray(2048, 'x'));
        // The seeded settings already have automation and a rule on, so applying them starts the
        // run. It removes one file of 2048 bytes, shown as \"2.0 KB\".
        manager().applyAutomationConfiguration();
        world_->fixture.drainWork();
        QCOMPARE(screen.savedValueLabel()->text(), QStringLiteral("2.0 KB"));
        QCOMPARE(screen.savedSubLabel()->text(), QStringLiteral("across 1 files removed"));
    }

    // The texts may change only once the main thread's queue is drained, since widgets must not be
    // touched from another thread.
    void aNotificationFromAnotherThreadIsHandledOnTheMainThread() {
        QORAutoCleanViewController screen;
        AutoCleanScreenWorld::show(screen);
        world_->seed({{"automationEnabled", true}, {"ruleEnabled.2", true}}); // loaded quietly
        // sync returns only after the block has run, so the notification has been posted by the
        // time the title is checked. The old title therefore means the update is waiting, not that
        // nothing was sent.
        qor::makeSerialQueue(QStringLiteral("rez.aderurivozad.test.poster"))->sync([] {
            qor::NotificationCenter::defaultCenter().post(QORAutoCleanStateDidChangeNotification);
        });
        QCOMPARE(screen.heroTitleLabel()->text(), QStringLiteral("Automation is inactive")); // not off-thread
        QVERIFY(drainMainQueue());
        QCOMPARE(screen.heroTitleLabel()->text(), QStringLiteral("Automation is active"));
        QCOMPARE(switchStates(screen), (QList<bool>{true, false, false, true, false, false, false}));
    }

    // Covers the way from the panel's answer to the manager's list and the rebuilt rows, with
    // entries that must be accepted, merged or dropped.
    void thePanelAddsFilesAndFoldersInItsOrder() {
        AutoCleanFixture& f = world_->fixture;
        makeFolder(f.home.inHome("Documents"));
        makeFolder(f.home.inHome("Pictures"));
        writeFile(f.home.inHome("notes.txt"), "n");
        const QString outside = makeFolder(f.home.beside("Elsewhere"));
        QVERIFY(manager().addWhitelistPath(f.home.inHome("Documents")));
        QORAutoCleanViewController screen;
        AutoCleanScreenWorld::show(screen);
        QCOMPARE(shownEntries(screen), QStringList{"~/Documents"});

        // Of the six answers, three are new: Pictures, notes.txt and the folder outside the home.
        // Documents with a trailing slash is already listed, \"gone\" does not exist, and the
        // empty string is no path. The answer must be queued before the click, which uses it at
        // once.
        world_->interaction->openPanelAnswers.enqueue({f.home.inHome("Pictures"), f.home.inHome("notes.txt"),
                                                       f.home.inHome("Documents/"), f.home.inHome("gone"),
                                                       QString(), outside});
        screen.addPathBtn()->click();
        QCOMPARE(world_->interaction->openPanels.size(), 1);
        const qor::OpenPanelRequest& request = world_->interaction->openPanels.first();
        QCOMPARE(request.message,
                 QStringLiteral("Choose files or folders that auto-clean should never touch"));
        QCOMPARE(request.prompt, QStringLiteral("Add"));
        QVERIFY(request.canChooseFiles && request.canChooseDirectories && request.allowsMultipleSelection);
        QCOMPARE(request.directory, f.home.home);

        // Paths in the home are stored with a tilde and the one outside keeps its full form. The
        // old entry stays first and the new ones follow in the panel's order.
        const QStringList stored{"~/Documents", "~/Pictures", "~/notes.txt", outside};
        QCOMPARE(manager().whitelistPaths(), stored);
        QCOMPARE(shownEntries(screen), stored); // rebuilt at once
        QCOMPARE(carriedEntries(screen), stored);
        // The notifications from adding arrive now, and must not double or reorder the rows built
        // during the click.
        QVERIFY(drainMainQueue());
        QCOMPARE(carriedEntries(screen), stored);
        QVERIFY(world_->interaction->alerts.isEmpty());

        // No answer is queued any more, which stands for a cancelled panel, so the list must stay
        // as it was.
        screen.addPathBtn()->click(); // cancelled
        QCOMPARE(manager().whitelistPaths(), stored);
    }

    // The remove button carries the stored entry, which can differ from the text on the row.
    // Removing by the shown text would miss such an entry.
    void removingHandsTheManagerTheStoredEntry() {
        AutoCleanFixture& f = world_->fixture;
        // A name with a line break shows on one line but is removed by its stored form.
        makeFolder(f.home.inHome("two\nlines"));
        makeFolder(f.home.inHome("Music"));
        QVERIFY(manager().addWhitelistPath(f.home.inHome("two\nlines")));
        QVERIFY(manager().addWhitelistPath(f.home.inHome("Music")));
        QORAutoCleanViewController screen;
        AutoCleanScreenWorld::show(screen);
        QCOMPARE(carriedEntries(screen), (QStringList{"~/two\nlines", "~/Music"}));
        auto* label = arrangedViews(screen.whitelistStack()).first()->findChild<qor::Label*>();
        QVERIFY(!label->displayedText().contains(u'\n'));

        // The row is looked up afresh for each removal, because the click rebuilds the stack and
        // earlier row pointers no longer belong to it.
        removeButtonOf(arrangedViews(screen.whitelistStack()).first())->click();
        QCOMPARE(manager().whitelistPaths(), QStringList{"~/Music"});
        QCOMPARE(carriedEntries(screen), QStringList{"~/Music"});

        // The last one: an empty stack above the button.
        removeButtonOf(arrangedViews(screen.whitelistStack()).first())->click();
        QVERIFY(manager().whitelistPaths().isEmpty());
        QVERIFY(arrangedViews(screen.whitelistStack()).isEmpty());
        QVERIFY(drainMainQueue());
        QVERIFY(screen.addPathBtn()->isVisible());

        // A button without an entry does nothing.
        QVERIFY(manager().addWhitelistPath(f.home.inHome("Music")));
        // Syncing at once builds the new row, so its button can be changed without waiting for the
        // notification.
        screen.syncUIFromManager();
        QAbstractButton* remove = removeButtonOf(arrangedViews(screen.whitelistStack()).first());
        remove->setProperty(QORAutoCleanViewController::kWhitelistEntryProperty, QString());
        remove->click();
        QCOMPARE(manager().whitelistPaths(), QStringList{"~/Music"});
    }

    // Entries from the stored settings skip the panel's checks, so the rows must cope with markup,
    // extreme length and paths that do not exist.
    void hostileAndMissingEntriesShowAsPlainText() {
        // Forty folder names of 20 characters with their separators make a path of 849 characters,
        // far too wide for a row.
        const QString deep = QStringLiteral("~/") +
                             QStringList(40, QStringLiteral("a-rather-long-folder")).join(u'/') +
                             QStringLiteral("/the-end");
        world_->seed(
            {{"whitelistPaths", QStringList{"<b>bold</b> & <i>html</i>", deep, "/no/longer/there"}}});
        // Loading differs from adding here: the panel test drops a missing path, while stored ones
        // are kept, for example for a drive that is not mounted.
        QCOMPARE(manager().whitelistPaths().size(), 3); // loading keeps entries that no longer exist
        QORAutoCleanViewController screen;
        AutoCleanScreenWorld::show(screen);
        const QList<QWidget*> rows = arrangedViews(screen.whitelistStack());
        QCOMPARE(rows.size(), 3);
        QCOMPARE(shownEntries(screen).last(), QStringLiteral("/no/longer/there"));
        for (QWidget* row : rows) {
            // With plain text the tags and the ampersand appear as typed and are not taken as
            // formatting.
            QCOMPARE(row->findChild<qor::Label*>()->textFormat(), Qt::PlainText);
        }
        // A long path keeps its beginning and its end.
        const QString shown = rows.at(1)->findChild<qor::Label*>()->displayedText();
        QVERIFY2(shown.startsWith(QStringLiteral("~/a-rather")) &&
                     shown.endsWith(QStringLiteral("the-end")) && shown.contains(QStringLiteral("…")),
                 qPrintable(shown));

        removeButtonOf(rows.at(2))->click(); // a missing folder is still removed
        QCOMPARE(manager().whitelistPaths().size(), 2);
    }

    // Each added path posts its own notification. Rebuilding 300 rows for each of them would
    // create 90000 rows, so a sync with an unchanged whitelist must keep the rows it has.
    void hundredsOfEntriesAreBuiltOnceAndScroll() {
        AutoCleanFixture& f = world_->fixture;
        QStringList chosen;
        for (int i = 0; i < 300; ++i) {
            // The number is padded to three digits, from 000 to 299.
            chosen << makeFolder(
                f.home.inHome(QStringLiteral("Keep/folder %1").arg(i, 3, 10, QLatin1Char('0'))));
        }
        QORAutoCleanViewController screen;
        AutoCleanScreenWorld::show(screen);
        world_->interaction->openPanelAnswers.enqueue(chosen);
        screen.addPathBtn()->click();
        QCOMPARE(manager().whitelistPaths().size(), 300);
        const QList<QWidget*> rows = arrangedViews(screen.whitelistStack());
        QCOMPARE(rows.size(), 300);
        // A QPointer becomes null when its widget is deleted, so it can be tested later without
        // touching freed memory.
        const QPointer<QWidget> first = rows.first();

        // Three hundred notifications follow; the rows already show that whitelist.
        QVERIFY(drainMainQueue());
        // The second drain picks up anything the first one queued, such as deferred work.
        QVERIFY(drainMainQueue());
        // This compares widget pointers, not texts, so a rebuild with equal entries would fail as
        // well.
        QCOMPARE(arrangedViews(screen.whitelistStack()), rows);
        QVERIFY(!first.isNull());
        QCOMPARE(carriedEntries(screen).last(), QStringLiteral("~/Keep/folder 299"));

        QApplication::processEvents();
        // A row is 30 high, so 300 of them need 9000 on top of the 640 the content has at least:
        // it must exceed 9640 and grow instead of squeezing the rows.
        QVERIFY2(screen.contentView()->height() > 640 + 300 * 30,
                 qPrintable(QString::number(screen.contentView()->height())));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
QOR_TEST_GUI_MAIN(AutoCleanBehaviourTest)
#include "AutoCleanBehaviour_test.moc"
