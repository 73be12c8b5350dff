/*
 * Works through the four tools of the Utilities screen (startup items, eraser, encryption and
 * default applications) by dropping paths, clicking and then checking panels, alerts and files on
 * disk. Erase and encrypt jobs run on the manager's background queue, so tests wait for the
 * screen's running flag to clear, or drain the queue to show that nothing was started. Alerts are
 * recorded, not shown: a queued answer of 1 picks Cancel, and with no answer queued the
 * confirmation goes ahead. A changed panel pointer tells a rebuilt panel from one that stayed.
 */
#include "engine/utilities/QORUtilitiesManager.h"
#include "kit/KitViews.h"
#include "kit/QORBaseViews.h"
#include "kit/QORColors.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/LaunchServices.h"
#include "platform/services/LoginItems.h"
#include "screens/utilities/QORUtilitiesViewController.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/RecordingInteraction.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

#include <semaphore>

using qor::test::waitUntil;

namespace {

QORUtilitiesManager& manager() {
    return QORUtilitiesManager::sharedManager();
}

// Imitates a drag by passing URLs straight to the drop zone. A text with a colon is parsed as a
// URL and anything else becomes a file URL, so a local path used here must not contain a colon.
// The mime data lives on the stack for the length of the call.
void drop(QORDashedDropZoneView* zone, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << (path.contains(u':') ? QUrl(path) : QUrl::fromLocalFile(path));
    }
    data.setUrls(urls);
    zone->performDragOperation(&data);
}

// The panel is the first item in the detail container's layout, or null when the layout is empty.
// Fetch it again after an action that may rebuild it, since an older pointer may no longer be
// valid.
QWidget* currentPanel(const QORUtilitiesViewController& screen) {
    QLayoutItem* item = screen.detailContainer()->layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}

// The search covers nested children too, so a text is found wherever the panel's layout puts it.
QStringList labelTexts(QWidget* root) {
    QStringList texts;
    for (qor::Label* label : root->findChildren<qor::Label*>()) {
        texts << label->text();
    }
    return texts;
}

void typePassword(QWidget* wrap, const QString& text) {
    // The wrap is a container around the real line edit, which has to be looked up before text can
    // be set.
    QLineEdit* field = QORUtilitiesViewController::secureFieldInWrap(wrap);
    QVERIFY(field != nullptr);
    field->setText(text);
}

// Keeps the manager's one job queue busy until released, so a job queued behind it waits.
class QueueGate {
public:
    QueueGate() {
        // The job captures the shared pointer by value, so the semaphore outlives the gate even if
        // the job gets to run after the gate is gone.
        manager().backgroundQueue()->async([release = release_] { release->acquire(); });
    }
    // Runs on an early return as well, so a failed check inside the gate's scope doesn't leave the
    // queue blocked for cleanup().
    ~QueueGate() { release_->release(); }

private:
    // Starts at 0, so the job blocks in acquire() until the destructor releases it. If the release
    // comes first, the later acquire() passes at once.
    std::shared_ptr<std::binary_semaphore> release_ = std::make_shared<std::binary_semaphore>(0);
};

// The empty job runs after those queued earlier, and draining the main queue then delivers what
// they posted. Don't call it while a QueueGate is alive on the same thread: the sync would wait
// for a release that can't come.
bool waitForJobs() {
    manager().backgroundQueue()->sync([] {});
    return qor::test::drainMainQueue();
}

} // namespace

// The Utilities screen against the real utilities manager on a fixture home, the fake tool folder,
// the login-items list for testing and the default-application stand-in.
class UtilitiesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<qor::test::FixtureHome> home_;
    std::shared_ptr<qor::test::RecordingInteraction> interaction_;

private slots:
    void init() {
        home_ = std::make_unique<qor::test::FixtureHome>();
        // Stored settings and the application cache live outside the screen, so both are cleared
        // before a test builds one.
        qor::UserDefaults::resetForTesting();
        qor::LaunchServices::invalidateCache();
        interaction_ = std::make_shared<qor::test::RecordingInteraction>();
        qor::SystemInteraction::setSharedForTesting(interaction_);
    }
    void cleanup() {
        // Comes first so that a job still running finds its files, fake tools and recorder in
        // place.
        QVERIFY(waitForJobs());
        qor::SystemInteraction::setSharedForTesting({});
        qor::LoginItems::setSessionListForTesting(std::nullopt);
        // Undoes the refusal that the default-apps test sets, which would otherwise carry over to
        // later tests.
        qor::LaunchServices::setHandlerChangeStatusForTesting(0);
        qor::LaunchServices::invalidateCache();
        qor::test::removeFakeTools();
        home_.reset();
        qor::test::restoreSessionEnvironment();
        qor::UserDefaults::resetForTesting();
    }

    // Four cards, the first selected; a click on another card rebuilds the panel for its tool, a
    // click on the shown card or on the detail card changes nothing.
    void cardsChooseTheToolAndItsPanel() {
        QORUtilitiesViewController screen;
        screen.view();
        QCOMPARE(screen.toolCards().size(), 4);
        QStringList titles;
        for (QWidget* card : screen.toolCards()) {
            // The card's first label is its title.
            titles << labelTexts(card).first();
        }
        QCOMPARE(titles, (QStringList{"Startup Items", "Eraser · Disk & File", "Encrypt Files & Folders",
                                      "Default Open Apps"}));
        // The cast is unchecked and relies on the tool cards being QORCardContainerView objects.
        // The lambda reads the card anew at each call, so it can be used both before and after the
        // selection changes.
        auto border = [&](int i) {
            auto* card = static_cast<QORCardContainerView*>(screen.toolCards().at(i));
            return std::make_pair(card->borderColor(), card->borderWidth());
        };
        // The selected card has an emerald border 2.0 wide; the others have 1.0.
        QCOMPARE(border(0), std::make_pair(QORColors::concreteColor(QORColors::emerald500()), 2.0));
        QCOMPARE(border(1).second, 1.0);

        // Kept for comparing addresses; after the switch to another tool it must not be
        // dereferenced.
        QWidget* startupPanel = currentPanel(screen);
        screen.toolCardClicked(screen.toolCards().at(0));
        // The detail container isn't one of the tool cards, so the handler has to ignore it and
        // leave both selection and panel alone.
        screen.toolCardClicked(screen.detailContainer());
        QCOMPARE(currentPanel(screen), startupPanel);
        QCOMPARE(screen.selectedTool(), quint64(QORUtilityToolStartupItems));

        QTest::mouseClick(screen.toolCards().at(2), Qt::LeftButton);
        QCOMPARE(screen.selectedTool(), quint64(QORUtilityToolEncrypt));
        QVERIFY(currentPanel(screen) != startupPanel);
        QVERIFY(currentPanel(screen)->isAncestorOf(screen.encryptDropZone()));
        QCOMPARE(border(2).first, QORColors::concreteColor(QORColors::emerald500()));
        // The card that lost the selection must get both its colour and its width back.
        QCOMPARE(border(0),
                 std::make_pair(QORColors::concreteColor(QORColors::secondaryButtonBorder()), 1.0));
    }

    // A user agent can be disabled, a system daemon cannot; the confirmation's Cancel calls
    // nothing; a successful disable rescans; on this platform's missing launchctl the engine's
    // failure is shown and the list stays.
    void startupItemsListAndDisable() {
        const QString agent =
            qor::test::writePlist(home_->inHome("Library/LaunchAgents/com.example.sync.plist"),
                                  QVariantMap{{"Label", "com.example.sync"}});
        // Lies under the fixture's system root, not its home, which makes it the daemon the user
        // may not disable.
        qor::test::writePlist(home_->inRoot("Library/LaunchDaemons/com.vendor.daemon.plist"),
                              QVariantMap{{"Label", "com.vendor.daemon"}, {"Program", "/usr/sbin/daemon"}});
        QORUtilitiesViewController screen;
        screen.view();
        QCOMPARE(screen.startupItems().size(), 2);
        QWidget* panel = currentPanel(screen);
        QVERIFY(labelTexts(panel).contains(QStringLiteral("Startup Items · 2 detected")));
        QVERIFY(labelTexts(panel).contains(QStringLiteral("APP")));
        // The button's object name is the path of the agent's plist, which is how it is found
        // among the others.
        auto* disable = panel->findChild<qor::FilledButton*>(agent);
        QVERIFY(disable && disable->isEnabled());
        QCOMPARE(disable->text(), QStringLiteral("Disable"));
        int systemButtons = 0;
        for (auto* button : panel->findChildren<qor::FilledButton*>()) {
            // Adds 1 for a button that both reads "System" and is disabled; the daemon should be
            // the one match.
            systemButtons += button->text() == QStringLiteral("System") && !button->isEnabled();
        }
        QCOMPARE(systemButtons, 1);

        // Answers are indexes into the button titles, here {"Disable", "Cancel"}, so 1 is Cancel.
        interaction_->alertAnswers.enqueue(1); // Cancel
        disable->click();
        QCOMPARE(interaction_->alerts.size(), 1);
        QCOMPARE(interaction_->alerts.first().messageText, QStringLiteral("Disable com.example.sync?"));
        QCOMPARE(interaction_->alerts.first().buttonTitles, (QStringList{"Disable", "Cancel"}));
        QVERIFY(QFile::exists(agent));

        // Two alerts are added, the confirmation and then the failure, taking the count from 1 to
        // 3.
        disable->click(); // no launchctl in the session's tool folder
        QCOMPARE(interaction_->alerts.size(), 3);
        QCOMPARE(interaction_->alerts.last().messageText, QStringLiteral("Failed to unload launch agent."));
        // The same panel is still shown after the failure, so the disable pointer stays valid for
        // the next click.
        QCOMPARE(currentPanel(screen), panel);
        QVERIFY(QFile::exists(agent));

        // With a launchctl that exits with 0 the unload succeeds, the plist is deleted, and the
        // confirmation is the one new alert, making 4.
        qor::test::installFakeTool(QStringLiteral("/bin/launchctl"), "exit 0\n");
        disable->click();
        QCOMPARE(interaction_->alerts.size(), 4);
        QVERIFY(!QFile::exists(agent));
        QCOMPARE(screen.startupItems().size(), 1);
        // The rescan rebuilt the panel, so it is fetched again here instead of reading the old
        // pointer.
        QVERIFY(labelTexts(currentPanel(screen)).contains(QStringLiteral("Startup Items · 1 detected")));
    }

    void anEmptyStartupListSaysSo() {
        QORUtilitiesViewController screen;
        screen.view();
        const QStringList texts = labelTexts(currentPanel(screen));
        QVERIFY(texts.contains(QStringLiteral("Startup Items · 0 detected")));
        QVERIFY(texts.contains(QStringLiteral("None")));
        QVERIFY(texts.contains(QStringLiteral("No startup items detected on this Mac.")));
    }

    void methodsMapToPasses_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<quint64>("passes");
        QTest::newRow("quick") << 0 << quint64(1);
        QTest::newRow("secure") << 1 << quint64(3);
        QTest::newRow("seven") << 2 << quint64(7);
        // An index of -1 is what a pop-up without a selection reports; it gets the same single
        // pass as the first method.
        QTest::newRow("none chosen") << -1 << quint64(1);
    }
    void methodsMapToPasses() {
        QFETCH(int, index);
        QFETCH(quint64, passes);
        QCOMPARE(QORUtilitiesViewController::passesForMethodIndex(index), passes);
    }

    // Nothing dropped, a protected item among others, a volume's wording, Cancel: nothing erased.
    void theEraserChecksBeforeItAsks() {
        QORUtilitiesViewController screen;
        screen.view();
        // The tool's enum value doubles as its position in the list of cards.
        screen.toolCardClicked(screen.toolCards().at(QORUtilityToolEraser));
        screen.erasePermanentlyClicked();
        QCOMPARE(interaction_->alerts.last().messageText,
                 QStringLiteral("Drag files, folders, or a volume into the erase area first."));

        const QString file = qor::test::writeFile(home_->inHome("notes.txt"), "secret");
        // Four entries leave two: the repeated file is listed once, and the web address is dropped
        // because it isn't a local file.
        drop(screen.eraserDropZone(),
             {file, file, QStringLiteral("/usr/lib"), QStringLiteral("https://example.com/x")});
        QCOMPARE(screen.eraserPaths(), (QStringList{file, "/usr/lib"}));
        // A single protected item stops the whole erase before the confirmation, so the ordinary
        // file beside it isn't touched and just one alert is added.
        screen.erasePermanentlyClicked();
        QCOMPARE(interaction_->alerts.last().messageText, QStringLiteral("Cannot erase protected path: lib"));
        QCOMPARE(interaction_->alerts.size(), 2);
        // Reloading builds a new panel with an empty list, so the next drop isn't mixed with the
        // paths above.
        screen.reloadDetailForCurrentTool();
        drop(screen.eraserDropZone(), {QStringLiteral("/")});
        screen.erasePermanentlyClicked();
        // The message normally names the last path component, as with "lib" above; the root has
        // none and is shown as "/".
        QCOMPARE(interaction_->alerts.last().messageText, QStringLiteral("Cannot erase protected path: /"));
        QCOMPARE(interaction_->alerts.size(), 3);

        const QString volume = qor::test::makeFolder(home_->beside("Backup"));
        qor::test::HostRoot host;
        // A made-up mount table with two entries, the root and the Backup folder on a device of
        // its own. That makes an ordinary folder count as a volume. The host object has to live
        // until the erase has been asked for.
        host.write("/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:17 / " +
                                               QFile::encodeName(volume) + " rw - ext4 /dev/sdb1 rw\n");
        screen.reloadDetailForCurrentTool();
        QVERIFY(screen.eraserPaths().isEmpty());
        // One volume among the items is enough for the volume wording, even though a plain file is
        // listed first.
        drop(screen.eraserDropZone(), {file, volume});
        interaction_->alertAnswers.enqueue(1); // Cancel
        screen.erasePermanentlyClicked();
        const qor::AlertRequest& confirm = interaction_->alerts.last();
        QCOMPARE(confirm.style, qor::AlertRequest::Style::Critical);
        QCOMPARE(confirm.messageText, QStringLiteral("Permanently erase selected items?"));
        QVERIFY(confirm.informativeText.startsWith(QStringLiteral("All files on the selected volume")));
        QCOMPARE(confirm.buttonTitles, (QStringList{"Erase", "Cancel"}));
        // An erase queued in spite of Cancel would have finished by now, so the file's existence
        // afterwards means something.
        QVERIFY(waitForJobs());
        QVERIFY(QFile::exists(file));
        QVERIFY(screen.eraserStatusLabel()->text().isEmpty());
    }

    // An erase through the screen overwrites the file (seen through a descriptor held open across
    // the erase), deletes it, and empties the list.
    void anEraseOverwritesAndDeletes() {
        QORUtilitiesViewController screen;
        screen.view();
        screen.toolCardClicked(screen.toolCards().at(QORUtilityToolEraser));
        // 64 KiB of one byte value, so a difference after the erase can't come from the original
        // content.
        const QByteArray original(64 * 1024, 'S');
        const QString file = qor::test::writeFile(home_->inHome("Private/diary.txt"), original);
        // On Unix, data stays readable through an open descriptor after the file is deleted.
        // Nothing is read before the erase, so QFile's buffer holds no old content that could hide
        // the overwrite.
        QFile held(file);
        QVERIFY(held.open(QIODevice::ReadOnly));
        // The folder is dropped, not the file, so the erase has to go down into it and remove the
        // folder too.
        drop(screen.eraserDropZone(), {home_->inHome("Private")});
        // Index 1 stands for three passes, as methodsMapToPasses() checks.
        screen.eraserMethodPopup()->setCurrentIndex(1);
        screen.erasePermanentlyClicked();
        QCOMPARE(interaction_->alerts.last().informativeText,
                 QStringLiteral(
                     "Selected files and folders will be securely overwritten and deleted. This cannot be "
                     "undone."));
        QVERIFY(waitUntil([&] { return !screen.eraseJobRunning(); }, QStringLiteral("the erase")));
        QCOMPARE(screen.eraserStatusLabel()->text(), QStringLiteral("Erase completed."));
        // The screen and the drop zone each keep a list of paths, and both must be empty.
        QVERIFY(screen.eraserPaths().isEmpty());
        QVERIFY(screen.eraserDropZone()->droppedPaths().isEmpty());
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QFile::exists(home_->inHome("Private")));
        held.seek(0);
        const QByteArray after = held.readAll();
        // Equal size with different bytes shows that the content was replaced in place and not
        // merely cut off.
        QCOMPARE(after.size(), original.size());
        QVERIFY(after != original);
    }

    // While an erase runs its button stays disabled, also in a panel built meanwhile; the job's end
    // neither clears nor reports on the items chosen after it started; a failure is shown.
    void aLateEraseLeavesANewListAlone() {
        QORUtilitiesViewController screen;
        screen.view();
        screen.toolCardClicked(screen.toolCards().at(QORUtilityToolEraser));
        const QString first = qor::test::writeFile(home_->inHome("first.bin"), "1");
        const QString second = qor::test::writeFile(home_->inHome("second.bin"), "2");
        drop(screen.eraserDropZone(), {first});
        {
            // Has to be created before the erase is requested: the queue runs its jobs in order,
            // so the erase waits behind the gate and its running state can be examined for as long
            // as needed.
            QueueGate gate;
            screen.erasePermanentlyClicked();
            QVERIFY(screen.eraseJobRunning());
            QVERIFY(!screen.eraseButton()->isEnabled());
            QCOMPARE(screen.eraserStatusLabel()->text(), QStringLiteral("Erasing…"));
            // The running state belongs to the screen, not to the panel, so the rebuilt panel must
            // again show a disabled button and "Erasing…".
            screen.viewWillAppear(); // a later visit: a new panel, an empty list
            QVERIFY(!screen.eraseButton()->isEnabled());
            QCOMPARE(screen.eraserStatusLabel()->text(), QStringLiteral("Erasing…"));
            drop(screen.eraserDropZone(), {second});
            screen.erasePermanentlyClicked(); // not queued twice
            // The second request is turned away before its confirmation, so the count stays at the
            // first erase's one alert.
            QCOMPARE(interaction_->alerts.size(), 1);
        }
        QVERIFY(waitUntil([&] { return !screen.eraseJobRunning(); }, QStringLiteral("the erase")));
        QVERIFY(!QFile::exists(first));
        QVERIFY(QFile::exists(second));
        // The finished job was for first.bin; the list now holds second.bin, which must survive
        // both on disk and in the two lists.
        QCOMPARE(screen.eraserPaths(), QStringList{second});
        QCOMPARE(screen.eraserDropZone()->droppedPaths(), QStringList{second});
        // "Erase completed." would wrongly seem to refer to the new list, so the status is blank.
        QVERIFY(screen.eraserStatusLabel()->text().isEmpty());
        QVERIFY(screen.eraseButton()->isEnabled());

        QFile::remove(second); // vanished before the erase
        screen.erasePermanentlyClicked();
        QVERIFY(waitUntil([&] { return !screen.eraseJobRunning(); }, QStringLiteral("the failing erase")));
        QCOMPARE(screen.eraserStatusLabel()->text(), QStringLiteral("Erase failed."));
        // One confirmation from the first erase, one from this erase, and its failure make 3.
        QCOMPARE(interaction_->alerts.size(), 3);
        QVERIFY(!interaction_->alerts.last().messageText.isEmpty());
        // A failed erase keeps its items in the list, unlike a successful one.
        QCOMPARE(screen.eraserPaths(), QStringList{second});
    }

    // The checks in their order, then an archive per item that opens with the password; the
    // password field never shows what is typed.
    void encryptChecksThenArchives() {
        QORUtilitiesViewController screen;
        screen.view();
        screen.toolCardClicked(screen.toolCards().at(QORUtilityToolEncrypt));
        QLineEdit* passwordField = QORUtilitiesViewController::secureFieldInWrap(screen.passwordFieldWrap());
        QVERIFY(passwordField && passwordField->echoMode() == QLineEdit::Password);
        screen.encryptClicked();
        QCOMPARE(interaction_->alerts.last().messageText,
                 QStringLiteral("Drag files or folders into the encrypt area first."));

        const QString file = qor::test::writeFile(home_->inHome("Papers/tax.txt"), "figures");
        drop(screen.encryptDropZone(), {file});
        // The password is empty and the confirmation is not, so both checks would fail here; the
        // missing password is reported first.
        typePassword(screen.confirmFieldWrap(), "x");
        screen.encryptClicked();
        QCOMPARE(interaction_->alerts.last().messageText, QStringLiteral("Enter a password."));
        // Letters outside ASCII check that the password reaches the archive in an encoding that
        // unzip is given as well.
        const QString password = QStringLiteral("pässwörd");
        typePassword(screen.passwordFieldWrap(), password);
        // Differs by a trailing space alone: the fields are compared as typed, without trimming.
        typePassword(screen.confirmFieldWrap(), password + " ");
        screen.encryptClicked();
        QCOMPARE(interaction_->alerts.last().messageText, QStringLiteral("Passwords do not match."));
        typePassword(screen.confirmFieldWrap(), password);
        interaction_->alertAnswers.enqueue(1); // Cancel
        screen.encryptClicked();
        QCOMPARE(interaction_->alerts.last().messageText, QStringLiteral("Encrypt selected items?"));
        // Waits out the queue so that an archive started in spite of Cancel would already be on
        // disk.
        QVERIFY(waitForJobs());
        QVERIFY(!QFile::exists(file + ".zip"));

        screen.encryptClicked();
        QVERIFY(waitUntil([&] { return !screen.encryptJobRunning(); }, QStringLiteral("the archive")));
        QCOMPARE(interaction_->alerts.last().messageText, QStringLiteral("Encrypted 1 item(s)."));
        QVERIFY(screen.encryptPaths().isEmpty());
        QVERIFY(screen.encryptDropZone()->droppedPaths().isEmpty());
        // Success clears the items but not the password, and the failing attempt at the end of
        // this test relies on that.
        QCOMPARE(QORUtilitiesViewController::secureFieldInWrap(screen.passwordFieldWrap())->text(), password);
        const QString archive = home_->inHome("Papers/tax.txt.zip");
        QVERIFY(QFile::exists(archive));
        // Checked where unzip is installed. The -p option writes the content to standard output
        // and -P supplies the password, so the output must equal the original bytes.
        if (QFile::exists(QStringLiteral("/usr/bin/unzip"))) {
            QProcess unzip;
            unzip.start(QStringLiteral("/usr/bin/unzip"), {"-p", "-P", password, archive});
            QVERIFY(unzip.waitForFinished(30000));
            QCOMPARE(unzip.readAllStandardOutput(), QByteArray("figures"));
        }

        // This file was never created. The fields still hold matching passwords, so the request
        // passes the checks and fails in the job itself.
        drop(screen.encryptDropZone(), {home_->inHome("gone.txt")});
        screen.encryptClicked();
        QVERIFY(
            waitUntil([&] { return !screen.encryptJobRunning(); }, QStringLiteral("the failing archive")));
        QVERIFY(interaction_->alerts.last().messageText != QStringLiteral("Encrypted 1 item(s)."));
        // After a failure the item stays listed, so the user can try again without another drop.
        QCOMPARE(screen.encryptPaths(), QStringList{home_->inHome("gone.txt")});
    }

    // One row per file type, its pop-up on the current application; a change goes through the
    // stand-in and rebuilds the panel; a refused change is shown and the panel stays.
    void defaultAppsChangeThroughTheirPopUps() {
        const QString apps = home_->inRoot("Applications");
        const QVariantMap declaresPng{
            {"CFBundleDocumentTypes",
             QVariantList{QVariantMap{{"CFBundleTypeRole", "Editor"},
                                      {"LSItemContentTypes", QStringList{"public.png"}}}}}};
        // Both bundles declare the same document type, so the pop-up for public.png has two
        // candidates to offer.
        qor::test::writeAppBundle(apps, "Editor", "com.example.editor", declaresPng);
        qor::test::writeAppBundle(apps, "Viewer", "com.example.viewer", declaresPng);
        // The cache has to be dropped after the bundles are written, or a list gathered earlier
        // could leave them out.
        qor::LaunchServices::invalidateCache();
        QORUtilitiesViewController screen;
        screen.view();
        screen.toolCardClicked(screen.toolCards().at(QORUtilityToolDefaultApps));
        // The pop-up's object name is the type identifier it controls.
        QComboBox* popup = currentPanel(screen)->findChild<QComboBox*>(QStringLiteral("public.png"));
        QVERIFY(popup != nullptr);
        QCOMPARE(popup->count(), 2);
        QCOMPARE(popup->currentText(), QStringLiteral("Editor"));
        // The item's text is the application's name and its data the bundle identifier, which
        // tells applications with equal names apart.
        QCOMPARE(popup->itemData(1).toString(), QStringLiteral("com.example.viewer"));

        popup->setCurrentIndex(1);
        // Called directly because setCurrentIndex() doesn't emit activated, the signal Qt keeps
        // for a choice made by the user.
        screen.defaultAppChanged(popup);
        QVERIFY(interaction_->alerts.isEmpty());
        QComboBox* rebuilt = currentPanel(screen)->findChild<QComboBox*>(QStringLiteral("public.png"));
        // The new pop-up must be a different object; the old pointer is compared and no longer
        // dereferenced.
        QVERIFY(rebuilt != nullptr && rebuilt != popup);
        QCOMPARE(rebuilt->currentText(), QStringLiteral("Viewer"));

        qor::LaunchServices::setHandlerChangeStatusForTesting(-54);
        rebuilt->setCurrentIndex(0);
        screen.defaultAppChanged(rebuilt);
        QCOMPARE(interaction_->alerts.size(), 1);
        QCOMPARE(interaction_->alerts.first().messageText,
                 QStringLiteral("macOS rejected the default app change."));
        // The pop-up is still the same object, so the refused change didn't rebuild the panel.
        QCOMPARE(currentPanel(screen)->findChild<QComboBox*>(QStringLiteral("public.png")), rebuilt);
        QCOMPARE(rebuilt->currentText(), QStringLiteral("Editor"));
    }
};

// Supplies main() for the test class; the .moc include has to follow the class definition it was
// generated from.
QOR_TEST_GUI_MAIN(UtilitiesTest)
#include "Utilities_test.moc"
