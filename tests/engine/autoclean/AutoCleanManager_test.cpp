/*
 * Drives the shared clean-up manager through its public calls and checks the state it keeps:
 * switches, monthly totals, last run date, whitelist and schedule. Each test gets a fresh fixture,
 * prepares stored values and files in its home, then compares getters, the files left, the posted
 * notifications and the property list on disk. Values written straight to the suite take effect
 * once resetForTesting() reloads the manager, so that call must follow them. Runs go through a
 * work queue and report through the main queue, so a test drains both, or waits in runOnce(),
 * before it looks.
 */
#include "engine/autoclean/QORAutoCleanManager.h"
#include "platform/foundation/PropertyList.h"
#include "tests/engine/autoclean/AutoCleanFixture.h"
#include "tests/support/TestMain.h"

#include <optional>

using qor::test::AutoCleanFixture;

namespace {

// Takes a pointer to member, so one helper can pull the titles, symbols, details or schedules out
// of the rules and each column is compared as one list.
QStringList ruleColumn(const QList<QORAutoCleanRuleDefinition>& rules,
                       QString QORAutoCleanRuleDefinition::*field) {
    QStringList values;
    for (const auto& rule : rules) {
        values << rule.*field;
    }
    return values;
}

// The stored suite as the file holds it.
QVariantMap storedSuite(const AutoCleanFixture& f) {
    // Reads the file itself instead of asking UserDefaults, so a test sees what was really saved.
    // A file that does not exist yields an empty map, which is how tests check that nothing was
    // written.
    const auto file = qor::PropertyList::readFile(
        f.home.inHome(QStringLiteral("Library/Preferences/rez.aderurivozad.autoclean.plist")));
    return file ? file->toMap() : QVariantMap();
}

// The optional tells a completion that reported zeros from one that has not arrived yet.
struct RunResult {
    std::optional<std::array<quint64, 3>> counts;
};

std::array<quint64, 3> runOnce() {
    // Shared with the completion, which holds its own reference: should the wait end first, a late
    // callback still writes to live memory and not to a dead stack frame.
    auto result = std::make_shared<RunResult>();
    AutoCleanFixture::manager().runEnabledRulesWithCompletion(
        [result](quint64 rules, quint64 bytes, quint64 items) {
            result->counts = {rules, bytes, items};
        });
    qor::test::waitUntil([result] { return result->counts.has_value(); },
                         QStringLiteral("the run's completion"));
    // No test expects 99, so a run whose completion never came fails the caller's comparison
    // instead of passing as a run that did nothing.
    return result->counts.value_or(std::array<quint64, 3>{99, 99, 99});
}

} // namespace

class AutoCleanManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AutoCleanFixture> f_;
    QORAutoCleanManager& manager() { return AutoCleanFixture::manager(); }

private slots:
    void init() { f_ = std::make_unique<AutoCleanFixture>(); }
    // Destroys the old fixture before the next init() builds one. Assigning over a live fixture
    // would construct the new one first, and the old destructor would then reset the global state
    // just set up for it.
    void cleanup() { f_.reset(); }

    void firstStartHasSixRulesOffAndNoSchedule() {
        const auto rules = manager().rules();
        QCOMPARE(rules.size(), 6);
        for (int i = 0; i < rules.size(); ++i) {
            // A rule's position equals its type. Other tests rely on this when they pass a type
            // constant as the index to setRuleEnabled() or store a key such as ruleEnabled.4.
            QCOMPARE(rules[i].ruleType, quint64(i));
            QVERIFY(!rules[i].enabled);
        }
        QCOMPARE(ruleColumn(rules, &QORAutoCleanRuleDefinition::title),
                 QStringList({"Downloads Folder", "Trash", "Screenshots", "Browser Caches",
                              "Application Logs", "iOS Backups"}));
        QCOMPARE(ruleColumn(rules, &QORAutoCleanRuleDefinition::symbolName),
                 QStringList({"arrow.down.circle.fill", "trash.fill", "photo.fill", "globe", "doc.text.fill",
                              "archivebox.fill"}));
        QCOMPARE(ruleColumn(rules, &QORAutoCleanRuleDefinition::detail),
                 QStringList({"Remove files older than 30 days", "Empty automatically",
                              "Move to ~/Pictures/Screenshots Archive",
                              QStringLiteral("Safari \u00b7 Chrome \u00b7 Firefox"), "Older than 7 days",
                              "Keep only latest 2"}));
        QCOMPARE(ruleColumn(rules, &QORAutoCleanRuleDefinition::schedule),
                 QStringList({QStringLiteral("Daily \u00b7 03:00"), QStringLiteral("Weekly \u00b7 Sunday"),
                              "Daily", "Weekly", "Daily", "Monthly"}));
        QVERIFY(!manager().automationEnabled());
        QCOMPARE(manager().bytesSavedThisMonth(), quint64(0));
        QCOMPARE(manager().filesRemovedThisMonth(), quint64(0));
        QVERIFY(!manager().lastRunDate());
        QVERIFY(manager().whitelistPaths().isEmpty());
        // Applying the configuration with the main switch and all rules off must leave the
        // schedule unarmed.
        manager().applyAutomationConfiguration();
        QVERIFY(!manager().isAutomationActive());
        QVERIFY(!manager().hasScheduleTimer());
        QVERIFY(storedSuite(*f_).isEmpty()); // loading writes nothing
    }

    void storedStateSurvivesARestartAndStartUpRunsOnce() {
        const QDateTime lastRun(QDate(2024, 1, 10), QTime(8, 0), Qt::UTC);
        f_->suite().setValues({{"automationEnabled", true},
                               {"ruleEnabled.0", true},
                               {"ruleEnabled.4", true},
                               {"bytesSavedThisMonth", 1234},
                               {"filesRemovedThisMonth", 5},
                               {"lastRunDate", lastRun},
                               {"statsMonth", "2024-01"},
                               {"whitelistPaths", QStringList({"~/Downloads/Keep"})}});
        // The fixture loaded the manager from an empty suite, so the values stored above stay
        // unseen until this reload.
        manager().resetForTesting();
        QVERIFY(manager().automationEnabled());
        QCOMPARE(manager().enabledRuleCount(), quint64(2));
        QVERIFY(manager().isRuleEnabledAtIndex(0) && manager().isRuleEnabledAtIndex(4));
        QCOMPARE(manager().bytesSavedThisMonth(), quint64(1234));
        QCOMPARE(manager().filesRemovedThisMonth(), quint64(5));
        QCOMPARE(manager().lastRunDate(), lastRun);
        QCOMPARE(manager().whitelistPaths(), QStringList({"~/Downloads/Keep"}));
        QVERIFY(!manager().hasScheduleTimer()); // nothing runs before start-up applies

        const QString old = f_->oldFile("Downloads/old.zip", 31, QByteArray(100, 'x'));
        const QString kept = f_->oldFile("Downloads/Keep/a.zip", 31);
        // Writing a.zip touched the folder's own date. Without setting it back, the folder would
        // stay for being recent and the whitelist would not be put to the test.
        f_->setAge(f_->home.inHome("Downloads/Keep"), 31);
        manager().applyAutomationConfiguration();
        QVERIFY(manager().hasScheduleTimer());
        f_->drainWork();
        QVERIFY(!f_->exists(old));
        QVERIFY(f_->exists(kept));
        // The stored totals are carried on, not restarted: 5 + 1 file and 1234 + 100 bytes. The
        // log rule is on as well but finds no folder, so it adds nothing.
        QCOMPARE(manager().filesRemovedThisMonth(), quint64(6));
        QCOMPARE(manager().bytesSavedThisMonth(), quint64(1234 + 100));
        QCOMPARE(manager().lastRunDate(), f_->clock->now());
        // The whole run posts a single notification, and neither the reload nor arming the timer
        // adds one.
        QCOMPARE(f_->notifications, 1);
        const QVariantMap stored = storedSuite(*f_);
        QCOMPARE(stored.value("filesRemovedThisMonth").toULongLong(), quint64(6));
        QCOMPARE(stored.value("lastRunDate").toDateTime(), f_->clock->now());
        QCOMPARE(stored.value("statsMonth").toString(), QStringLiteral("2024-01"));
        QCOMPARE(stored.value("whitelistPaths").toStringList(), QStringList({"~/Downloads/Keep"}));
    }

    void damagedSuiteIsTolerated() {
        // Each key holds a wrong type or range. A list is no switch and reads as off, while the
        // text "YES" reads as on. Totals are stricter: -500 and the text "12" both become 0.
        f_->suite().setValues(
            {{"automationEnabled", QStringList({"yes"})},
             {"ruleEnabled.1", "YES"},
             {"ruleEnabled.2", 0},
             {"bytesSavedThisMonth", -500},
             {"filesRemovedThisMonth", "12"},
             {"lastRunDate", "yesterday"},
             {"whitelistPaths", QVariantList({7, "", "relative/path", "~", "/nowhere/at/all"})}});
        manager().resetForTesting();
        QVERIFY(!manager().automationEnabled());
        QVERIFY(manager().isRuleEnabledAtIndex(1));
        QVERIFY(!manager().isRuleEnabledAtIndex(2));
        QCOMPARE(manager().bytesSavedThisMonth(), quint64(0));
        QCOMPARE(manager().filesRemovedThisMonth(), quint64(0));
        QVERIFY(!manager().lastRunDate());
        // The number and the empty string are dropped one by one; the usable strings keep their
        // order. An entry stays even when nothing exists at its path.
        QCOMPARE(manager().whitelistPaths(), QStringList({"relative/path", "~", "/nowhere/at/all"}));
        // The "~" entry holds the whole home: a run removes nothing there.
        QVERIFY(manager().isWhitelistedPath(f_->home.inHome("Downloads/x")));
        // The stored "relative/path" is not taken as starting at the root, so it does not cover
        // this absolute path.
        QVERIFY(!manager().isWhitelistedPath(QStringLiteral("/relative/path")));

        // A bare string where a list belongs is not wrapped into a one-entry list; the whitelist
        // is simply empty.
        f_->suite().setValue("whitelistPaths", "~/Documents");
        manager().resetForTesting();
        QVERIFY(manager().whitelistPaths().isEmpty());
    }

    void hugeStoredTotalsSaturateInsteadOfWrapping() {
        // The stored total is 2^64 - 2. Adding the 10 bytes of the removed file would wrap round
        // to 8, so the sum has to stop at 2^64 - 1.
        f_->suite().setValues({{"automationEnabled", true},
                               {"ruleEnabled.0", true},
                               {"bytesSavedThisMonth", QVariant::fromValue(~quint64(0) - 1)}});
        manager().resetForTesting();
        f_->oldFile("Downloads/old.zip", 40, QByteArray(10, 'x'));
        QCOMPARE(runOnce()[0], quint64(1));
        QCOMPARE(manager().bytesSavedThisMonth(), ~quint64(0));
    }

    void sameValueNeitherSavesNorPosts() {
        manager().setAutomationEnabled(false);
        manager().setRuleEnabled(false, 3);
        // Valid indexes are 0 to 5, so 6 is the first one past the end. Setting it must be ignored
        // without a save or a notification.
        manager().setRuleEnabled(true, 6);
        qor::test::drainMainQueue();
        QCOMPARE(f_->notifications, 0);
        QVERIFY(storedSuite(*f_).isEmpty());
        QVERIFY(!manager().isRuleEnabledAtIndex(6));
        // The largest index would turn into -1 if it were narrowed to a signed number, so it
        // checks the range test at the far end.
        QVERIFY(!manager().isRuleEnabledAtIndex(~quint64(0)));
        QCOMPARE(manager().enabledRuleCount(), quint64(0));
    }

    void automationOnWithEveryRuleOffSavesButRunsNothing() {
        const QString old = f_->oldFile("Downloads/old.zip", 40);
        manager().setAutomationEnabled(true);
        qor::test::drainMainQueue();
        QCOMPARE(f_->notifications, 1);
        QVERIFY(storedSuite(*f_).value("automationEnabled").toBool());
        QVERIFY(!manager().hasScheduleTimer());
        // Two hours would cover both the first fire after a minute and an hourly one, so a timer
        // armed by mistake would show up as a removed file.
        f_->clock->advance(7200);
        f_->drainWork();
        QVERIFY(f_->exists(old));
    }

    // A whole day of the schedule: a run at once, the first fire 60 seconds later, then one
    // every hour; a rule switched on re-arms the count; switching off stops it.
    void scheduleRunsAtOnceAfterAMinuteAndThenHourly() {
        // With no rule on yet this arms nothing. Switching on the rule in the next line starts the
        // first run and the count of 60 seconds.
        manager().setAutomationEnabled(true);
        manager().setRuleEnabled(true, QORAutoCleanRuleTypeDownloads);
        f_->drainWork();
        QVERIFY(manager().hasScheduleTimer());

        // Made after the immediate run was drained, so the timer's fire is what must remove it.
        // The file goes at second 60 and not at second 59.
        QString file = f_->oldFile("Downloads/a.zip", 40);
        f_->clock->advance(59);
        f_->drainWork();
        QVERIFY(f_->exists(file));
        f_->clock->advance(1);
        f_->drainWork();
        QVERIFY(!f_->exists(file));

        for (int hour = 1; hour <= 24; ++hour) {
            // oldFile() dates the file from the clock's present time, so each one is 40 days old
            // in its own hour however far the clock has moved.
            file = f_->oldFile(QStringLiteral("Downloads/h%1.zip").arg(hour), 40);
            // 3599 seconds and then 1 pin each fire to the exact second: the file must outlive the
            // first step and be gone after the second.
            f_->clock->advance(3599);
            f_->drainWork();
            QVERIFY2(f_->exists(file), qPrintable(QStringLiteral("early fire before hour %1").arg(hour)));
            f_->clock->advance(1);
            f_->drainWork();
            QVERIFY2(!f_->exists(file), qPrintable(QStringLiteral("no fire at hour %1").arg(hour)));
        }
        // One file from the first fire plus 24 from the hourly ones.
        QCOMPARE(manager().filesRemovedThisMonth(), quint64(25));

        // Switching another rule on 30 seconds before the next fire runs at once and restarts
        // the count: the old fire never comes, the new one 60 seconds after the change.
        f_->clock->advance(3570);
        file = f_->oldFile("Downloads/b.zip", 40);
        manager().setRuleEnabled(true, QORAutoCleanRuleTypeApplicationLogs);
        f_->drainWork();
        QVERIFY(!f_->exists(file));
        file = f_->oldFile("Downloads/c.zip", 40);
        // This reaches the moment of the old hourly fire, 30 seconds after the change. The file
        // staying shows that the old timer was replaced and not merely joined by a new one.
        f_->clock->advance(30);
        f_->drainWork();
        QVERIFY(f_->exists(file));
        f_->clock->advance(30);
        f_->drainWork();
        QVERIFY(!f_->exists(file));

        manager().setAutomationEnabled(false);
        QVERIFY(!manager().hasScheduleTimer());
        file = f_->oldFile("Downloads/d.zip", 40);
        // A whole day passes, so a leftover fire of either interval would have removed the file.
        f_->clock->advance(86400);
        f_->drainWork();
        QVERIFY(f_->exists(file));
    }

    void aRunThatMatchesNothingChangesNothing() {
        manager().setAutomationEnabled(true);
        manager().setRuleEnabled(true, QORAutoCleanRuleTypeTrash);
        f_->drainWork();
        // Taken after the two switches have posted their own notifications, so the comparison
        // below measures the run alone.
        const int posted = f_->notifications;
        QCOMPARE(runOnce(), (std::array<quint64, 3>{0, 0, 0}));
        qor::test::drainMainQueue();
        QCOMPARE(f_->notifications, posted);
        // The rule has now run twice, once on being switched on and once through runOnce(). With
        // no Trash to empty, neither run counts as a last run.
        QVERIFY(!manager().lastRunDate());
        QCOMPARE(manager().filesRemovedThisMonth(), quint64(0));
    }

    void aRunWithAutomationOffCompletesWithZeros() {
        f_->suite().setValue("ruleEnabled.0", true);
        manager().resetForTesting();
        const QString old = f_->oldFile("Downloads/old.zip", 40);
        // The completion is still called when the main switch is off, so a caller waiting for it
        // is not left hanging.
        QCOMPARE(runOnce(), (std::array<quint64, 3>{0, 0, 0}));
        QVERIFY(f_->exists(old));
    }

    void aProductiveRunCountsEveryRuleThatDidSomething() {
        f_->suite().setValues({{"automationEnabled", true},
                               {"ruleEnabled.0", true},
                               {"ruleEnabled.4", true},
                               {"ruleEnabled.2", true}});
        manager().resetForTesting();
        f_->oldFile("Downloads/a.zip", 40, QByteArray(10, 'a'));
        f_->oldFile("Library/Logs/app.log", 8, QByteArray(20, 'b'));
        // The age of 0 days is deliberate: the screenshot rule does not look at dates.
        f_->oldFile("Desktop/Screenshot 1.png", 0);
        // The order is rules, bytes, items. The bytes are 10 + 20; the screenshot counts as a rule
        // and an item but frees nothing, since it is moved and not removed.
        QCOMPARE(runOnce(), (std::array<quint64, 3>{3, 30, 3}));
        QCOMPARE(manager().bytesSavedThisMonth(), quint64(30));
        QCOMPARE(manager().filesRemovedThisMonth(), quint64(3));
        QCOMPARE(f_->notifications, 1);
    }

    void aClockThatGoesBackRemovesNothingNewAndKeepsTotals() {
        f_->suite().setValues(
            {{"automationEnabled", true}, {"ruleEnabled.0", true}, {"bytesSavedThisMonth", 7}});
        manager().resetForTesting();
        const QString file = f_->oldFile("Downloads/a.zip", 40);
        // The file now lies more than twenty years in the future. Its age must come out as not
        // old, rather than wrap to a huge number of days.
        f_->clock->setNow(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
        QCOMPARE(runOnce()[0], quint64(0));
        QVERIFY(f_->exists(file));
        QCOMPARE(manager().bytesSavedThisMonth(), quint64(7));
    }

    void whitelistAddStoresTheDisplayForm_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("stored");
        QTest::newRow("tilde with slash") << "~/Documents/" << true << "~/Documents";
        // Qt Test calls this data function before init(), when no fixture exists. The markers
        // stand in for its paths until the test body can fill them in.
        QTest::newRow("absolute in home") << "@HOME@/Documents/./" << true << "~/Documents";
        QTest::newRow("home itself") << "@HOME@" << true << "~";
        QTest::newRow("lone tilde") << "~" << true << "~";
        QTest::newRow("outside the home") << "@ROOT@//Library/../Library" << true << "@ROOT@/Library";
        QTest::newRow("missing") << "~/Nowhere" << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("relative") << "Documents" << false << "";
    }

    void whitelistAddStoresTheDisplayForm() {
        QFETCH(QString, argument);
        QFETCH(bool, added);
        QFETCH(QString, stored);
        // An existing folder is needed, because addWhitelistPath() refuses a path with nothing
        // there, as the "missing" row shows.
        qor::test::makeFolder(f_->home.inHome("Documents"));
        qor::test::makeFolder(f_->home.inRoot("Library"));
        const auto resolve = [this](QString text) {
            return text.replace("@HOME@", f_->home.home).replace("@ROOT@", f_->home.root);
        };
        QCOMPARE(manager().addWhitelistPath(resolve(argument)), added);
        // One stored form serves all accepted spellings: no trailing slash, dots resolved, and the
        // home written as a tilde. A refused path leaves the list empty.
        QCOMPARE(manager().whitelistPaths(), added ? QStringList{resolve(stored)} : QStringList());
        qor::test::drainMainQueue();
        QCOMPARE(f_->notifications, added ? 1 : 0);
        if (added) {
            QCOMPARE(storedSuite(*f_).value("whitelistPaths").toStringList(), QStringList{resolve(stored)});
        }
    }

    void whitelistRefusesEquivalentsAndRemovesByAnySpelling() {
        qor::test::makeFolder(f_->home.inHome("Documents"));
        QVERIFY(manager().addWhitelistPath("~/Documents"));
        // The absolute spelling names the same folder as the stored "~/Documents", so it is
        // refused as a duplicate.
        QVERIFY(!manager().addWhitelistPath(f_->home.inHome("Documents")));
        QVERIFY(!manager().removeWhitelistPath("~/Pictures"));
        QVERIFY(!manager().removeWhitelistPath(""));
        QVERIFY(manager().removeWhitelistPath(f_->home.inHome("Documents/")));
        QVERIFY(manager().whitelistPaths().isEmpty());
        qor::test::drainMainQueue();
        // One for the accepted add and one for the successful removal. The three refused calls
        // post nothing.
        QCOMPARE(f_->notifications, 2);
    }

    void whitelistMatchesTheEntryAndWhatLiesBelowIt_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("whitelisted");
        QTest::newRow("inside") << "~/Downloads/Keep"
                                << "@HOME@/Downloads/Keep/a.zip" << true;
        QTest::newRow("itself") << "~/Downloads/Keep"
                                << "@HOME@/Downloads/Keep" << true;
        QTest::newRow("unstandardized") << "~/Downloads/Keep"
                                        << "@HOME@/Downloads/x/../Keep/" << true;
        // "Keeper" begins with the text "Keep" but is another folder, so a match has to end at a
        // path separator.
        QTest::newRow("sibling prefix") << "~/Downloads/Keep"
                                        << "@HOME@/Downloads/Keeper" << false;
        QTest::newRow("case differs") << "~/Downloads/Keep"
                                      << "@HOME@/Downloads/keep" << false;
        // The root already ends in a slash. Matching on the entry plus another slash would look
        // for "//" and miss everything, so this row keeps that case covered.
        QTest::newRow("root holds all") << "/"
                                        << "@HOME@/Downloads/a.zip" << true;
    }

    void whitelistMatchesTheEntryAndWhatLiesBelowIt() {
        QFETCH(QString, entry);
        QFETCH(QString, path);
        QFETCH(bool, whitelisted);
        // Stored directly because these folders do not exist and addWhitelistPath() would refuse
        // them.
        f_->suite().setValue("whitelistPaths", QStringList{entry});
        manager().resetForTesting();
        QCOMPARE(manager().isWhitelistedPath(path.replace("@HOME@", f_->home.home)), whitelisted);
    }

    void aNewMonthResetsTheTotals_data() {
        QTest::addColumn<QVariant>("statsMonth");
        QTest::addColumn<quint64>("bytes");
        QTest::newRow("earlier month") << QVariant("2023-12") << quint64(0);
        QTest::newRow("same month") << QVariant("2024-01") << quint64(900);
        // A month that is absent or empty says nothing about the age of the totals, so they are
        // kept. A different stored month is what resets them.
        QTest::newRow("absent") << QVariant() << quint64(900);
        QTest::newRow("empty") << QVariant("") << quint64(900);
    }

    void aNewMonthResetsTheTotals() {
        QFETCH(QVariant, statsMonth);
        QFETCH(quint64, bytes);
        f_->suite().setValues(
            {{"bytesSavedThisMonth", 900}, {"filesRemovedThisMonth", 9}, {"statsMonth", statsMonth}});
        manager().resetForTesting();
        QCOMPARE(manager().bytesSavedThisMonth(), bytes);
        QCOMPARE(manager().filesRemovedThisMonth(), bytes == 0 ? quint64(0) : quint64(9));
        // The reset is written to disk while loading, without waiting for a run, so the next start
        // does not meet the old month again.
        if (bytes == 0) {
            QCOMPARE(storedSuite(*f_).value("statsMonth").toString(), QStringLiteral("2024-01"));
            QCOMPARE(storedSuite(*f_).value("bytesSavedThisMonth").toULongLong(), quint64(0));
        }
    }

    // Switches and whitelist change on the main thread while runs go on: every run sees a
    // consistent whitelist, and the whitelisted file is never removed.
    void switchesAndWhitelistChangeWhileRunsGoOn() {
        f_->suite().setValues({{"automationEnabled", true}, {"ruleEnabled.0", true}});
        manager().resetForTesting();
        const QString kept = f_->oldFile("Downloads/Keep/a.zip", 40);
        f_->setAge(f_->home.inHome("Downloads/Keep"), 40);
        // Whitelists the file itself for the whole test. The loop adds and removes just the wider
        // "~/Downloads", so every whitelist a run can see still covers this file.
        QVERIFY(manager().addWhitelistPath("~/Downloads/Keep/a.zip"));
        for (int i = 0; i < 50; ++i) {
            f_->oldFile(QStringLiteral("Downloads/f%1").arg(i), 40);
            // An empty completion is allowed. The run is not waited for, so it overlaps the
            // whitelist and switch changes that follow.
            manager().runEnabledRulesWithCompletion({});
            QVERIFY(manager().addWhitelistPath(QStringLiteral("~/Downloads")));
            QVERIFY(manager().removeWhitelistPath(QStringLiteral("~/Downloads")));
            // Even rounds switch the rule on and odd rounds off, so each call is a real change and
            // not one the setter ignores.
            manager().setRuleEnabled(i % 2 == 0, QORAutoCleanRuleTypeTrash);
        }
        // The f files are not checked: whether one is removed depends on which whitelist its run
        // saw. The whitelisted file must survive every order of events.
        f_->drainWork();
        QVERIFY(f_->exists(kept));
    }
};

// The class is declared in a source file, so the code generated for Q_OBJECT has to be included
// after it, as the next line does.
QOR_TEST_MAIN(AutoCleanManagerTest)
#include "AutoCleanManager_test.moc"
