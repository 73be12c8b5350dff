/*
 * Keeps the auto-clean screen and the shared manager in step, with the manager holding the truth.
 * A click travels from a switch or button through its handler to the manager. The way back is
 * syncUIFromManager, reached from viewWillAppear and from the state notification, which sets the
 * switches, the texts and the whitelist rows from what the manager reports. While it sets the
 * switches, suppressSwitchCallbacks_ is raised so that the handlers ignore those changes. The
 * whitelist handlers also reload their rows directly after an edit, and the rows are rebuilt only
 * when they no longer match the manager's list.
 */
#include "screens/autoclean/QORAutoCleanViewController.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/autoclean/QORAutoCleanManager.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/Appearance.h"
#include "kit/KitControls.h"
#include "kit/QORViewFactories.h"
#include "kit/SystemInteraction.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/environment/Environment.h"
#include "platform/formatting/Formatting.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QLayout>

// The behaviour of the screen: its state, its data flow from and to the manager and every text
// it computes.

namespace {

QORAutoCleanManager& manager() {
    return QORAutoCleanManager::shared();
}

} // namespace

QORAutoCleanViewController::QORAutoCleanViewController(QObject* parent) : QORViewController(parent) {}

// The observer block captures this, so the registration has to end with the object; otherwise a
// later post would call into a destroyed controller.
QORAutoCleanViewController::~QORAutoCleanViewController() {
    qor::NotificationCenter::defaultCenter().removeObserver(this);
}

// Registers under this as the observer, the same value the destructor passes to removeObserver.
void QORAutoCleanViewController::observeStateChanges() {
    qor::NotificationCenter::defaultCenter().addObserver(
        QORAutoCleanStateDidChangeNotification, this,
        [this](const qor::Notification&) { autoCleanStateDidChange(); });
}

void QORAutoCleanViewController::viewWillAppear() {
    QORViewController::viewWillAppear();
    syncUIFromManager();
}

void QORAutoCleanViewController::autoCleanStateDidChange() {
    // The manager posts on the main queue; a post from any other thread is carried there, and
    // dropped when the screen is gone by then.
    if (!qor::mainQueue()->isCurrent()) {
        QMetaObject::invokeMethod(
            this, [this] { syncUIFromManager(); }, Qt::QueuedConnection);
        return;
    }
    syncUIFromManager();
}

// Without a loaded view it returns before touching anything, which matters because the summary
// methods below use their labels without a null check.
void QORAutoCleanViewController::syncUIFromManager() {
    if (!isViewLoaded()) {
        return;
    }
    QORAutoCleanManager& autoClean = manager();
    suppressSwitchCallbacks_ = true;
    setSwitch(heroToggle_, autoClean.automationEnabled());
    // Position i in ruleToggles_ has to be the manager's rule index i; the list order is the only
    // link between the two here.
    for (qsizetype i = 0; i < ruleToggles_.size(); ++i) {
        setSwitch(ruleToggles_.at(i), autoClean.isRuleEnabledAtIndex(quint64(i)));
    }
    suppressSwitchCallbacks_ = false;
    updateHeroSummary();
    updateSavedSummary();
    reloadWhitelistUI();
}

void QORAutoCleanViewController::heroToggleChanged(QAbstractButton* sender) {
    if (suppressSwitchCallbacks_ || sender == nullptr) {
        return;
    }
    manager().setAutomationEnabled(sender->isChecked());
}

// The rule comes from the index property on the sender, not from the sender's position in
// ruleToggles_.
void QORAutoCleanViewController::ruleToggleChanged(QAbstractButton* sender) {
    if (suppressSwitchCallbacks_ || sender == nullptr) {
        return;
    }
    const QVariant index = sender->property(kRuleIndexProperty);
    // A missing property would convert to 0 and change the first rule, so a switch without a
    // usable index changes nothing.
    if (!index.isValid() || !index.canConvert<quint64>()) {
        return;
    }
    manager().setRuleEnabled(sender->isChecked(), index.toULongLong());
}

void QORAutoCleanViewController::updateHeroSummary() {
    QORAutoCleanManager& autoClean = manager();
    const quint64 enabled = autoClean.enabledRuleCount();
    const quint64 total = quint64(autoClean.rules().size());
    heroTitleLabel_->setText(autoClean.isAutomationActive() ? QStringLiteral("Automation is active")
                                                            : QStringLiteral("Automation is inactive"));
    QString summary;
    // The switch is tested before the count: with automation off the text says 0 rules run,
    // however many are enabled. With automation on and no rule enabled, it asks for a rule
    // instead.
    if (!autoClean.automationEnabled()) {
        summary =
            QStringLiteral("0 of %1 rules running · turn on automation to schedule cleanups").arg(total);
    } else if (enabled == 0) {
        summary = QStringLiteral("0 of %1 rules running · enable at least one rule").arg(total);
    } else {
        const std::optional<QDateTime> lastRun = autoClean.lastRunDate();
        // Both an absent date and an invalid one read as "never", so formattedRelativeDate gets
        // valid dates only from here.
        const QString lastRunText =
            lastRun && lastRun->isValid() ? formattedRelativeDate(*lastRun) : QStringLiteral("never");
        // The last two texts go in through one arg call, which fills %3 and %4 together, so a
        // percent sign inside either text could not be taken for a marker.
        summary = QStringLiteral("%1 of %2 rules running · last run %3 · %4 cleaned this month")
                      .arg(enabled)
                      .arg(total)
                      .arg(lastRunText, QORSystemInfo::formatBytesShort(autoClean.bytesSavedThisMonth()));
    }
    heroSubLabel_->setText(summary);
}

void QORAutoCleanViewController::updateSavedSummary() {
    QORAutoCleanManager& autoClean = manager();
    savedValueLabel_->setText(QORSystemInfo::formatBytesShort(autoClean.bytesSavedThisMonth()));
    savedSubLabel_->setText(QStringLiteral("across %1 files removed")
                                .arg(QORSystemInfo::formatCount(autoClean.filesRemovedThisMonth())));
}

QString QORAutoCleanViewController::formattedRelativeDate(const QDateTime& date) {
    // Positive for a date in the past. A date ahead of the clock gives a negative number, passes
    // the first test below and reads "just now".
    const double seconds = double(date.msecsTo(qor::Environment::now())) / 1000.0;
    if (seconds < 60) {
        return QStringLiteral("just now");
    }
    if (seconds < 3600) {
        return qor::format::fixed(seconds / 60, 0) + QStringLiteral(" min ago");
    }
    // Each limit belongs to the next larger unit: exactly 3600 seconds is 1 hour and 7200 seconds
    // give "2 hours ago", while 86400 seconds are already counted in days.
    if (seconds < 86400) {
        return qor::format::fixed(seconds / 3600, 0) + QStringLiteral(" hours ago");
    }
    return qor::format::fixed(seconds / 86400, 0) + QStringLiteral(" days ago");
}

void QORAutoCleanViewController::reloadWhitelistUI() {
    if (whitelistStack_ == nullptr) {
        return;
    }
    const QStringList entries = manager().whitelistPaths();
    // Matching rows are left in place, so a sync caused by a switch does not rebuild the list, nor
    // does a second reload after the same edit.
    if (whitelistRowsShow(entries)) {
        return;
    }
    qor::removeAllViews(whitelistStack_->layout());
    for (const QString& entry : entries) {
        whitelistStack_->layout()->addWidget(whitelistRowForPath(entry));
    }
    // Recorded after the rebuild, so that the next whitelistRowsShow notices a change between
    // light and dark even when the entries are the same.
    whitelistRowsDark_ = qor::Appearance::shared().isDark();
}

// Expects whitelistStack_ to be set, which reloadWhitelistUI checks first. An empty list matches
// an empty layout.
bool QORAutoCleanViewController::whitelistRowsShow(const QStringList& entries) const {
    if (whitelistRowsDark_ != qor::Appearance::shared().isDark()) {
        return false;
    }
    QLayout* layout = whitelistStack_->layout();
    if (layout->count() != entries.size()) {
        return false;
    }
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* row = layout->itemAt(i)->widget();
        // Takes the first button found in the row as its remove button, so a row from
        // whitelistRowForPath must not hold another button ahead of it. Order counts too: the same
        // entries in another order do not match.
        auto* remove = row ? row->findChild<QAbstractButton*>() : nullptr;
        if (remove == nullptr || remove->property(kWhitelistEntryProperty).toString() != entries.at(i)) {
            return false;
        }
    }
    return true;
}

void QORAutoCleanViewController::addWhitelistPathClicked() {
    qor::OpenPanelRequest request;
    request.message = QStringLiteral("Choose files or folders that auto-clean should never touch");
    request.prompt = QStringLiteral("Add");
    request.canChooseFiles = true;
    request.canChooseDirectories = true;
    request.allowsMultipleSelection = true;
    request.directory = QORPermissionChecker::accessibleUserHomeDirectoryPath();
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    // A widget without a parent window returns itself from window(), so a view that is not placed
    // in a window falls back to the application's active one.
    if (window == nullptr || window == view()) {
        window = QApplication::activeWindow();
    }
    const QStringList chosen = qor::SystemInteraction::shared().runOpenPanel(request, window);
    if (chosen.isEmpty()) {
        return;
    }
    for (const QString& path : chosen) {
        if (!path.isEmpty()) {
            manager().addWhitelistPath(path);
        }
    }
    reloadWhitelistUI();
}

void QORAutoCleanViewController::removeWhitelistPathClicked(QAbstractButton* sender) {
    if (sender == nullptr) {
        return;
    }
    // The entry is copied out of the button first, because the reload below takes the rows, and
    // this button with them, out of the layout. sender is not used after that.
    const QString entry = sender->property(kWhitelistEntryProperty).toString();
    if (entry.isEmpty()) {
        return;
    }
    manager().removeWhitelistPath(entry);
    reloadWhitelistUI();
}

void QORAutoCleanViewController::setSwitch(qor::ToggleSwitch* toggle, bool on) {
    if (toggle == nullptr) {
        return;
    }
    toggle->setChecked(on);
    toggle->update();
}

// Returned without a parent, so the caller has to place it in a layout or give it an owner.
qor::ToggleSwitch* QORAutoCleanViewController::makeToggleSwitch() {
    auto* toggle = new qor::ToggleSwitch;
    toggle->resize(38, 22);
    toggle->resize(toggle->sizeHint());
    toggle->setChecked(false);
    return toggle;
}
