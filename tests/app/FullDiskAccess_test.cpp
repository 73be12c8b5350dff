/*
 * Checks the Full Disk Access screen: the steps computed for a status and a system, the texts
 * shown at each appearance, what the buttons report, and the card's placing. The status depends on
 * stored state, such as an earlier visit to the settings, so the defaults and the permission
 * checker are reset before and after every test. Each test also gets its own fixture home with
 * privacy protection enforced, and a URL opener that only reports success.
 */
#include "app/QORFullDiskAccessViewController.h"
#include "engine/access/QORPermissionChecker.h"
#include "platform/environment/Environment.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/host/Identity.h"
#include "platform/services/Workspace.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"

#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace {

// Writes each callback as "open" or "later" with the screen's section number, so comparing one
// list covers which callbacks came, how often, in what order and for which section.
class RecordingDelegate : public QORFullDiskAccessViewControllerDelegate {
public:
    QStringList answers;
    void fullDiskAccessViewControllerDidChooseOpenSettings(QORFullDiskAccessViewController* screen) override {
        answers << QStringLiteral("open %1").arg(screen->targetSection());
    }
    void fullDiskAccessViewControllerDidChooseRemindLater(QORFullDiskAccessViewController* screen) override {
        answers << QStringLiteral("later %1").arg(screen->targetSection());
    }
};

// Reads the rows in layout order from the built widgets. Every item must be a widget holding a
// label named "stepText", since neither lookup is checked for null.
QStringList stepTexts(QORFullDiskAccessViewController& screen) {
    QStringList texts;
    for (int i = 0; i < screen.stepsStack()->count(); ++i) {
        QWidget* row = screen.stepsStack()->itemAt(i)->widget();
        texts << row->findChild<QLabel*>(QStringLiteral("stepText"))->text();
    }
    return texts;
}

qor::host::OperatingSystemVersion macOS(int major) {
    qor::host::OperatingSystemVersion version;
    version.isMacOS = true;
    version.major = major;
    return version;
}

} // namespace

class FullDiskAccessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<qor::test::FixtureHome> home_;

private slots:
    void init() {
        home_ = std::make_unique<qor::test::FixtureHome>();
        qor::Environment::setEnforcesPrivacyProtectionForTesting(true);
        qor::UserDefaults::resetForTesting();
        QORPermissionChecker::resetForTesting();
        qor::Workspace::setURLOpenerForTesting([](const QUrl&) { return true; });
    }

    // The fixture home is released last, so it still exists while the checker and the defaults are
    // reset.
    void cleanup() {
        qor::Workspace::setURLOpenerForTesting({});
        qor::test::restoreSessionEnvironment();
        QORPermissionChecker::resetForTesting();
        qor::UserDefaults::resetForTesting();
        home_.reset();
    }

    // Statuses 1 and 3 lead to the same five steps; status 2 drops the lock and adding steps and
    // has four. The first step changes its wording between macOS 12 and 13, and a system other
    // than macOS gets the newer wording.
    void theStepsFollowTheStatusAndTheSystem_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("macOSMajor"); // 0: not macOS
        QTest::addColumn<QStringList>("steps");
        const QString newer = "Open System Settings → Privacy & Security → Full Disk Access";
        const QString older = "Open System Preferences → Security & Privacy → Full Disk Access";
        // The app name passed in contains markup and "&" and must appear in the steps unchanged.
        // The last step uses a fixed name instead of the one passed in.
        const QStringList notListed = {
            "Click the lock and enter your password", "Add App <b>&</b> to the list if it is missing",
            "Turn on the switch next to App <b>&</b>", "Quit and reopen Rir Edivazuze when prompted"};
        const QStringList switchedOff = {"Find App <b>&</b> in the list",
                                         "Turn on the switch next to App <b>&</b>",
                                         "Quit and reopen Rir Edivazuze to apply the change"};
        QTest::newRow("not listed, macOS 12") << 1 << 12 << (QStringList{older} + notListed);
        QTest::newRow("not listed, macOS 13") << 1 << 13 << (QStringList{newer} + notListed);
        QTest::newRow("not listed, Linux") << 1 << 0 << (QStringList{newer} + notListed);
        QTest::newRow("granted in database") << 3 << 14 << (QStringList{newer} + notListed);
        QTest::newRow("switched off, macOS 12") << 2 << 12 << (QStringList{older} + switchedOff);
        QTest::newRow("switched off, macOS 15") << 2 << 15 << (QStringList{newer} + switchedOff);
    }

    void theStepsFollowTheStatusAndTheSystem() {
        QFETCH(int, status);
        QFETCH(int, macOSMajor);
        QFETCH(QStringList, steps);
        // The value 0 selects a default-constructed version, which stands for a system other than
        // macOS.
        const auto system = macOSMajor == 0 ? qor::host::OperatingSystemVersion{} : macOS(macOSMajor);
        QCOMPARE(QORFullDiskAccessViewController::fullDiskAccessStepsFor(QORFullDiskAccessStatus(status),
                                                                         system, "App <b>&</b>"),
                 steps);
    }

    void theTextsFollowTheStatusEachTimeTheScreenAppears() {
        QORFullDiskAccessViewController screen(QORSectionReporter);
        screen.refreshFullDiskAccessMessaging(); // before the view: nothing to do
        // A null label shows that the refresh did not build the view as a side effect.
        QVERIFY(screen.titleLabel() == nullptr);
        screen.view();
        screen.viewWillAppear();
        QCOMPARE(screen.titleLabel()->text(), QStringLiteral("Allow Full Disk Access"));
        QCOMPARE(screen.titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(screen.bodyLabel()->text(), QORPermissionChecker::fullDiskAccessReminderMessage());
        QCOMPARE(screen.stepsTitleLabel()->text(), QStringLiteral("What you'll need to enable"));
        QCOMPARE(screen.openSettingsButton()->text(), QStringLiteral("Open System Settings"));
        QCOMPARE(screen.footerLabel()->text(),
                 QStringLiteral("You can skip this step, but some Mac information will remain unavailable."));
        // Five rows belong to the status before any visit to the settings; index 2 is the step
        // that names the app.
        QCOMPARE(stepTexts(screen).size(), 5);
        QCOMPARE(stepTexts(screen).at(2), QStringLiteral("Add Rir Edivazuze 3 to the list if it is missing"));

        // After a visit to the settings without a grant the status reads switched off.
        QORPermissionChecker::openFullDiskAccessSettings();
        // The same screen appears again, so its existing labels must take the new texts without
        // the view being loaded anew.
        screen.viewWillAppear();
        QCOMPARE(screen.titleLabel()->text(), QStringLiteral("Turn On Full Disk Access"));
        QCOMPARE(screen.stepsTitleLabel()->text(), QStringLiteral("Enable the permission switch"));
        QCOMPARE(screen.openSettingsButton()->text(), QStringLiteral("Open System Settings to Enable"));
        QCOMPARE(
            screen.footerLabel()->text(),
            QStringLiteral("macOS does not allow apps to turn on this permission automatically. You must "
                           "enable the switch yourself."));
        // The expected steps are computed for the system the test runs on, so the comparison holds
        // on any of them. It also shows that the five old rows are gone: had the four new ones
        // been appended, there would be nine.
        QCOMPARE(stepTexts(screen), QORFullDiskAccessViewController::fullDiskAccessStepsFor(
                                        QORFullDiskAccessStatusSwitchedOff,
                                        qor::host::operatingSystemVersion(), "Rir Edivazuze 3"));
        QCOMPARE(screen.stepsStack()->count(), 4);
    }

    void theButtonsOnlyTellTheDelegate() {
        // Several sections are tried so that a fixed section number in the reports would be
        // noticed.
        for (QORSection section : {QORSectionReporter, QORSectionCleanUp, QORSectionAutoClean}) {
            QORFullDiskAccessViewController screen(section);
            screen.view();
            // This click must do no harm and leave no trace: the delegate is attached afterwards,
            // and its list holds only the two later clicks.
            QTest::mouseClick(screen.openSettingsButton(), Qt::LeftButton); // no delegate: nothing
            RecordingDelegate delegate;
            screen.setDelegate(&delegate);
            QTest::mouseClick(screen.openSettingsButton(), Qt::LeftButton);
            QTest::mouseClick(screen.remindLaterButton(), Qt::LeftButton);
            QCOMPARE(delegate.answers, (QStringList{QStringLiteral("open %1").arg(section),
                                                    QStringLiteral("later %1").arg(section)}));
            // The screen must not store the choice itself; even after a click on the later button
            // the key is unset.
            QVERIFY(!qor::UserDefaults::standard().value(QORFolderAccessRemindLaterKey).isValid());
        }
    }

    void theCardStaysCentredAndReadable() {
        QORFullDiskAccessViewController screen(QORSectionCleanUp);
        QWidget* view = screen.view();
        screen.viewWillAppear();
        view->resize(944, 676);
        view->show();
        // Sizes and positions are read only once the window is on display, when its layouts have
        // been applied.
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QWidget* card = screen.titleLabel()->parentWidget();
        QCOMPARE(card->width(), 520);
        // One pixel of tolerance allows for whole-number centres. In a view 944 wide, a card 520
        // wide starts at 212, and both centres come out as 471.
        QVERIFY(qAbs(card->geometry().center().x() - view->rect().center().x()) <= 1);
        QVERIFY(qAbs(card->geometry().center().y() - view->rect().center().y()) <= 1);
        // A card taller than the view could still be centred, but its top would then be negative
        // and its title cut off.
        QVERIFY(card->geometry().top() > 0);
        // Every text fits its label: the body wraps rather than being cut.
        QVERIFY(screen.bodyLabel()->height() >=
                screen.bodyLabel()->heightForWidth(screen.bodyLabel()->width()));
        // The result of save is not checked, so a picture that cannot be written does not fail the
        // test.
        view->grab().save(home_->beside("onboarding.png"));
    }
};

QOR_TEST_GUI_MAIN(FullDiskAccessTest)
#include "FullDiskAccess_test.moc"
