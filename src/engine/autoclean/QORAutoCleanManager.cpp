/*
 * Keeps the settings of automatic cleaning (a main switch, one switch per rule, a whitelist and
 * monthly totals) and runs the enabled rules on a timer. State is loaded from a defaults suite at
 * creation, guarded by one lock, and written back whole after a change. Switches and whitelist
 * edits belong to the main queue; a changed switch rebuilds the timer and queues a run at once.
 * Runs go one after another on a serial work queue, pass each enabled rule to executeRule, add up
 * the results and report on the main queue. Whitelist entries are stored in display form ("~/...")
 * and expanded again for each test, which compares path text first and then identities on disk.
 */
#include "engine/autoclean/QORAutoCleanManager.h"

#include "engine/access/QORPermissionChecker.h"
#include "platform/dispatch/DispatchOnce.h"
#include "platform/dispatch/QueueChecks.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/environment/Environment.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/UserEntry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace files = qor::files;
using qor::Environment;

namespace {

constexpr double kFirstFireSeconds = 60;
// One timer serves all the rules: each fire, an hour apart, starts a run over the whole list.
constexpr double kIntervalSeconds = 3600;
constexpr double kLeewaySeconds = 30;

// The key is built from the rule's type, not its position, so reordering the list does not move a
// stored switch to another rule. Type 3, for example, gives the prefix followed by "3".
QString ruleEnabledKey(quint64 type) {
    return QORAutoCleanRuleEnabledKeyPrefix + QString::number(type);
}

// A stored total: a non-negative number (a boolean counts as 0 or 1); anything else, a
// negative number included, reads as 0, so a damaged suite never gives a negative total.
quint64 storedTotal(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return value.toULongLong();
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Int:
    case QMetaType::Short:
        return value.toLongLong() > 0 ? quint64(value.toLongLong()) : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Written as a negated comparison so that NaN, for which every comparison is false, also
        // reads as 0.
        if (!(number > 0)) {
            return 0;
        }
        // The literal rounds to 2^64 as a double, one past the largest quint64. Converting a value
        // that large to an integer is undefined in C++, so it is clamped first; a smaller one is
        // cut to its whole part, 12.9 giving 12.
        return number >= 18446744073709551615.0 ? std::numeric_limits<quint64>::max() : quint64(number);
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return 0;
    }
}

// Adds without wrapping: the test subtracts from the maximum, which cannot overflow, instead of
// adding first. With a five below the maximum and b = 10, 10 > 5 holds and the result is the
// maximum.
quint64 saturatingAdd(quint64 a, quint64 b) {
    return b > std::numeric_limits<quint64>::max() - a ? std::numeric_limits<quint64>::max() : a + b;
}

// An item's identity on disk.
struct Identity {
    // An inode number is unique only within its device, so both take part in the comparison.
    quint64 device = 0, inode = 0;
    bool operator==(const Identity&) const = default;
};

// None when the status cannot be read, for example because nothing exists at the path.
std::optional<Identity> identityOf(const QString& path, bool followLinks) {
    const auto status = files::status(path, followLinks);
    return status ? std::optional(Identity{status->device, status->inode}) : std::nullopt;
}

// The identities of the item at the path (itself, never what a link there names) and of each
// folder above it (reached as a lookup reaches them, links followed).
std::vector<Identity> identitiesOfItemAndFolders(const QString& path) {
    std::vector<Identity> identities;
    QString at = path;
    // Only the first round looks at the item itself; the later ones are folders. "/a/b" is read as
    // "/a/b" without following a link, then "/a" and "/" with links followed. A relative path
    // gives an empty list. An item that cannot be read is left out, but the walk goes on to the
    // folders above it.
    for (bool item = true; at.startsWith(QLatin1Char('/')); item = false) {
        if (const auto identity = identityOf(at, /*followLinks=*/!item)) {
            identities.push_back(*identity);
        }
        if (at == QLatin1String("/")) {
            break;
        }
        // The minimum of 1 keeps the root slash: for "/a" the last slash is at 0, and left(0)
        // would be empty and end the loop before "/" was recorded.
        at = at.left(std::max<qsizetype>(1, at.lastIndexOf(QLatin1Char('/'))));
    }
    return identities;
}

// An absent identity matches nothing, so two unreadable items are never taken for the same one.
bool holds(const std::vector<Identity>& identities, const std::optional<Identity>& identity) {
    return identity && std::find(identities.begin(), identities.end(), *identity) != identities.end();
}

// The standard tilde expansion of a string that is not "~/...": "~" is the given home, "~user"
// and "~user/rest" that user's home; any other string, or an unknown user, stays as it is.
QString expandTilde(const QString& path, const QString& home) {
    if (!path.startsWith(QLatin1Char('~'))) {
        return path;
    }
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    // For "~name/x" the slash is at 5, so mid(1, 4) is "name" and the rest is "/x". Without a
    // slash, the length -1 takes everything after the tilde.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    QString userHome = home;
    if (!user.isEmpty()) {
        const auto entry = qor::userEntryForLoginName(user);
        if (!entry || entry->homeDirectory.isEmpty()) {
            return path;
        }
        userHome = entry->homeDirectory;
    }
    // The rest begins with its slash, which is dropped before joining.
    return rest.isEmpty() ? userHome : files::appendingPathComponent(userHome, rest.mid(1));
}

} // namespace

// ----- Creation -----

QORAutoCleanManager& QORAutoCleanManager::shared() {
    // Made once per process and never destroyed: a run or a timer fire may still be under way
    // when the process exits.
    static QORAutoCleanManager* instance = nullptr;
    // Threads that ask for the manager at the same moment get the same instance, and its
    // constructor runs once.
    static qor::DispatchOnce once;
    once([] { instance = new QORAutoCleanManager(); });
    return *instance;
}

// The order of the three steps matters. Loading sets the switches on rules that must already be in
// the list, and the monthly reset saves the whole state, so running it before the load would
// overwrite stored settings with defaults. The queue is serial, which keeps two runs from
// overlapping.
QORAutoCleanManager::QORAutoCleanManager()
    : workQueue_(qor::makeSerialQueue(QStringLiteral("rez.aderurivozad.autoclean.work"),
                                      qor::globalQueue(qor::QualityOfService::Utility))) {
    mutableRules_ = buildDefaultRules();
    loadPersistedState();
    resetMonthlyStatsIfNeeded();
}

QList<QORAutoCleanRuleDefinition> QORAutoCleanManager::buildDefaultRules() {
    // Positions in this list are the indexes that the switches and the run use. A run goes from 0
    // to QORAutoCleanRuleTypeIOSBackups inclusive, so a rule placed beyond that position would not
    // be reached.
    return {
        ruleWithType(QORAutoCleanRuleTypeDownloads, QStringLiteral("arrow.down.circle.fill"),
                     QStringLiteral("Downloads Folder"), QStringLiteral("Remove files older than 30 days"),
                     QStringLiteral("Daily \u00b7 03:00")),
        ruleWithType(QORAutoCleanRuleTypeTrash, QStringLiteral("trash.fill"), QStringLiteral("Trash"),
                     QStringLiteral("Empty automatically"), QStringLiteral("Weekly \u00b7 Sunday")),
        ruleWithType(QORAutoCleanRuleTypeScreenshots, QStringLiteral("photo.fill"),
                     QStringLiteral("Screenshots"), QStringLiteral("Move to ~/Pictures/Screenshots Archive"),
                     QStringLiteral("Daily")),
        ruleWithType(QORAutoCleanRuleTypeBrowserCaches, QStringLiteral("globe"),
                     QStringLiteral("Browser Caches"), QStringLiteral("Safari \u00b7 Chrome \u00b7 Firefox"),
                     QStringLiteral("Weekly")),
        ruleWithType(QORAutoCleanRuleTypeApplicationLogs, QStringLiteral("doc.text.fill"),
                     QStringLiteral("Application Logs"), QStringLiteral("Older than 7 days"),
                     QStringLiteral("Daily")),
        ruleWithType(QORAutoCleanRuleTypeIOSBackups, QStringLiteral("archivebox.fill"),
                     QStringLiteral("iOS Backups"), QStringLiteral("Keep only latest 2"),
                     QStringLiteral("Monthly")),
    };
}

QORAutoCleanRuleDefinition QORAutoCleanManager::ruleWithType(quint64 type, const QString& symbol,
                                                             const QString& title, const QString& detail,
                                                             const QString& schedule) {
    QORAutoCleanRuleDefinition rule;
    rule.ruleType = type;
    rule.symbolName = symbol;
    rule.title = title;
    rule.detail = detail;
    rule.schedule = schedule;
    // Off until loadPersistedState applies the stored switch.
    rule.enabled = false;
    return rule;
}

// ----- Persistence -----

qor::UserDefaults& QORAutoCleanManager::defaults() {
    return qor::UserDefaults::suite(QORAutoCleanSuiteName);
}

// Reads every key with a type check and writes nothing back. Called while no other thread can
// see the manager (creation) or under the lock's protection of resetForTesting.
void QORAutoCleanManager::loadPersistedState() {
    const qor::UserDefaults& suite = defaults();
    std::lock_guard guard(lock_);
    automationEnabled_ = suite.boolForKey(QORAutoCleanAutomationEnabledKey);
    for (auto& rule : mutableRules_) {
        rule.enabled = suite.boolForKey(ruleEnabledKey(rule.ruleType));
    }
    bytesSavedThisMonth_ = storedTotal(suite.value(QORAutoCleanBytesSavedThisMonthKey));
    filesRemovedThisMonth_ = storedTotal(suite.value(QORAutoCleanFilesRemovedThisMonthKey));
    const QVariant date = suite.value(QORAutoCleanLastRunDateKey);
    // Cleared first, so that loading again does not keep an earlier date when the stored value is
    // missing or invalid.
    lastRunDate_.reset();
    if (date.typeId() == QMetaType::QDateTime && date.toDateTime().isValid()) {
        lastRunDate_ = date.toDateTime();
    }
    mutableWhitelistPaths_.clear();
    const QVariant stored = suite.value(QORAutoCleanWhitelistPathsKey);
    // A value that is no list leaves the whitelist empty. This return ends the whole load, so
    // anything else to be read has to come before it.
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList) {
        return;
    }
    for (const QVariant& entry : stored.toList()) {
        if (entry.typeId() != QMetaType::QString) {
            continue;
        }
        // Entries are brought to the same form that addWhitelistPath stores, whatever spelling the
        // suite holds. Those that normalize to nothing are dropped.
        const QString normalized = normalizedWhitelistPath(entry.toString());
        if (!normalized.isEmpty()) {
            mutableWhitelistPaths_.append(normalized);
        }
    }
}

// Writes every key of the suite from the current state in one write. Lock held.
void QORAutoCleanManager::saveStateLocked() {
    QVariantMap values;
    values.insert(QORAutoCleanAutomationEnabledKey, automationEnabled_);
    for (const auto& rule : mutableRules_) {
        values.insert(ruleEnabledKey(rule.ruleType), rule.enabled);
    }
    values.insert(QORAutoCleanBytesSavedThisMonthKey, QVariant::fromValue(bytesSavedThisMonth_));
    values.insert(QORAutoCleanFilesRemovedThisMonthKey, QVariant::fromValue(filesRemovedThisMonth_));
    values.insert(QORAutoCleanLastRunDateKey, lastRunDate_ ? QVariant(*lastRunDate_) : QVariant());
    values.insert(QORAutoCleanStatsMonthKey, currentStatsMonthKey());
    values.insert(QORAutoCleanWhitelistPathsKey, QVariant(mutableWhitelistPaths_));
    defaults().setValues(values);
}

// The month in local time, zero-padded to two digits: March 2025 gives "2025-03".
QString QORAutoCleanManager::currentStatsMonthKey() {
    const QDate today = Environment::now().toLocalTime().date();
    return QStringLiteral("%1-%2").arg(today.year()).arg(today.month(), 2, 10, QLatin1Char('0'));
}

// Compares the month stored in the suite with the current one and zeroes both totals when they
// differ. A missing, empty or non-string month leaves the totals alone. The save also stores the
// current month, so a second call in the same month does nothing. The last run date is kept.
void QORAutoCleanManager::resetMonthlyStatsIfNeeded() {
    const QVariant stored = defaults().value(QORAutoCleanStatsMonthKey);
    if (stored.typeId() != QMetaType::QString) {
        return;
    }
    const QString month = stored.toString();
    if (month.isEmpty() || month == currentStatsMonthKey()) {
        return;
    }
    std::lock_guard guard(lock_);
    bytesSavedThisMonth_ = 0;
    filesRemovedThisMonth_ = 0;
    saveStateLocked();
}

// ----- State -----

QList<QORAutoCleanRuleDefinition> QORAutoCleanManager::rules() const {
    std::lock_guard guard(lock_);
    return mutableRules_;
}

QStringList QORAutoCleanManager::whitelistPaths() const {
    std::lock_guard guard(lock_);
    return mutableWhitelistPaths_;
}

bool QORAutoCleanManager::automationEnabled() const {
    std::lock_guard guard(lock_);
    return automationEnabled_;
}

quint64 QORAutoCleanManager::bytesSavedThisMonth() const {
    std::lock_guard guard(lock_);
    return bytesSavedThisMonth_;
}

quint64 QORAutoCleanManager::filesRemovedThisMonth() const {
    std::lock_guard guard(lock_);
    return filesRemovedThisMonth_;
}

std::optional<QDateTime> QORAutoCleanManager::lastRunDate() const {
    std::lock_guard guard(lock_);
    return lastRunDate_;
}

bool QORAutoCleanManager::isAutomationActive() const {
    return automationEnabled() && enabledRuleCount() != 0;
}

quint64 QORAutoCleanManager::enabledRuleCount() const {
    std::lock_guard guard(lock_);
    quint64 count = 0;
    for (const auto& rule : mutableRules_) {
        count += rule.enabled ? 1 : 0;
    }
    return count;
}

bool QORAutoCleanManager::isRuleEnabledAtIndex(quint64 index) const {
    std::lock_guard guard(lock_);
    // The bounds test must come first, since at() requires a valid index. An index past the end
    // reads as a disabled rule.
    return index < quint64(mutableRules_.size()) && mutableRules_.at(qsizetype(index)).enabled;
}

// Returns a copy, so a run can work with the rule for as long as it needs without holding the
// lock.
std::optional<QORAutoCleanRuleDefinition> QORAutoCleanManager::enabledRuleAt(quint64 index) const {
    std::lock_guard guard(lock_);
    if (index >= quint64(mutableRules_.size()) || !mutableRules_.at(qsizetype(index)).enabled) {
        return std::nullopt;
    }
    return mutableRules_.at(qsizetype(index));
}

// ----- Switches -----

void QORAutoCleanManager::setAutomationEnabled(bool enabled) {
    // Setting the value it already has returns early, which avoids a needless timer restart and an
    // extra run. The lock is released before applyAutomationConfiguration, which takes it again
    // itself.
    QOR_CHECK_ON_MAIN_QUEUE();
    {
        std::lock_guard guard(lock_);
        if (automationEnabled_ == enabled) {
            return;
        }
        automationEnabled_ = enabled;
        saveStateLocked();
    }
    applyAutomationConfiguration();
    postStateChange();
}

// An index past the end is ignored. A real change of one rule restarts the shared timer and, while
// automation is active, queues a run of all enabled rules, not just this one.
void QORAutoCleanManager::setRuleEnabled(bool enabled, quint64 index) {
    QOR_CHECK_ON_MAIN_QUEUE();
    {
        std::lock_guard guard(lock_);
        if (index >= quint64(mutableRules_.size())) {
            return;
        }
        auto& rule = mutableRules_[qsizetype(index)];
        if (rule.enabled == enabled) {
            return;
        }
        rule.enabled = enabled;
        saveStateLocked();
    }
    applyAutomationConfiguration();
    postStateChange();
}

// ----- Whitelist -----

QString QORAutoCleanManager::expandedPath(const QString& path) const {
    const QString home = QORPermissionChecker::accessibleUserHomeDirectoryPath();
    // Expansion uses the home folder reported by the permission checker. The two characters "~/"
    // are cut off before joining, so "~/Documents/a" becomes that home followed by "Documents/a".
    if (path.startsWith(QLatin1String("~/"))) {
        return files::appendingPathComponent(home, path.mid(2));
    }
    // "~" is the same accessible home as "~/...", so that the stored "~" protects the folder it
    // was added as.
    return expandTilde(path, home);
}

QString QORAutoCleanManager::expandedStandardizedPath(const QString& path) const {
    // An empty path stays empty, which the callers treat as "no usable path".
    return path.isEmpty() ? QString() : files::standardizePath(expandedPath(path));
}

// Expands and then shortens, so that different spellings end in one stored form. With the home
// "/Users/me", both "/Users/me/Docs" and "~/Docs" give "~/Docs".
QString QORAutoCleanManager::normalizedWhitelistPath(const QString& path) const {
    const QString standardized = expandedStandardizedPath(path);
    return standardized.isEmpty() ? QString() : displayPathForExpandedPath(standardized);
}

QString QORAutoCleanManager::displayPathForExpandedPath(const QString& path) const {
    // The home is standardized like the paths it is compared with; otherwise a difference in
    // spelling alone would prevent the match.
    const QString home = files::standardizePath(QORPermissionChecker::accessibleUserHomeDirectoryPath());
    if (home.isEmpty()) {
        return path;
    }
    if (path == home) {
        return QStringLiteral("~");
    }
    // A home of "/" is excluded because cutting one character from "/x" would give "~x", which
    // expandTilde reads as the home of a user called "x".
    if (home != QLatin1String("/") && files::isSameOrInside(path, home)) {
        return QLatin1Char('~') + path.mid(home.size());
    }
    return path;
}

// Works on a copy of the list, so the lock is not held while paths are expanded. Expanding on
// every call makes the entries follow the current home folder.
QStringList QORAutoCleanManager::expandedWhitelist() const {
    QStringList expanded;
    for (const QString& entry : whitelistPaths()) {
        expanded.append(expandedStandardizedPath(entry));
    }
    return expanded;
}

// Compares the expanded forms as text, so "~/Docs" equals its absolute spelling. Another route
// through a linked folder is not recognized here; isWhitelistedPath covers that case.
bool QORAutoCleanManager::containsWhitelistPathEquivalentTo(const QString& path) const {
    const QString wanted = expandedStandardizedPath(path);
    return !wanted.isEmpty() && expandedWhitelist().contains(wanted);
}

// Returns true only when an entry was added. The duplicate test and the append take the lock
// separately; keeping all edits on the main queue stops another add from coming between them.
bool QORAutoCleanManager::addWhitelistPath(const QString& path) {
    QOR_CHECK_ON_MAIN_QUEUE();
    const QString normalized = normalizedWhitelistPath(path);
    const QString expanded = expandedStandardizedPath(path);
    // A relative entry could never match the absolute paths the rules test: refused.
    if (normalized.isEmpty() || !expanded.startsWith(QLatin1Char('/'))) {
        return false;
    }
    // The item has to exist when it is added. Removal has no such test, so an entry whose item has
    // since been deleted can still be taken out.
    if (!QORPermissionChecker::accessibleItemExistsAtPath(expanded, nullptr)) {
        return false;
    }
    if (containsWhitelistPathEquivalentTo(path)) {
        return false;
    }
    {
        std::lock_guard guard(lock_);
        mutableWhitelistPaths_.append(normalized);
        saveStateLocked();
    }
    postStateChange();
    return true;
}

bool QORAutoCleanManager::removeWhitelistPath(const QString& path) {
    QOR_CHECK_ON_MAIN_QUEUE();
    const QString wanted = expandedStandardizedPath(path);
    if (wanted.isEmpty()) {
        return false;
    }
    {
        std::lock_guard guard(lock_);
        qsizetype found = -1;
        for (qsizetype i = 0; i < mutableWhitelistPaths_.size() && found < 0; ++i) {
            // Both sides are compared expanded, so an entry stored as "~/Docs" can be removed by
            // its absolute path. The search stops at the first match, and one entry is removed per
            // call.
            if (expandedStandardizedPath(mutableWhitelistPaths_.at(i)) == wanted) {
                found = i;
            }
        }
        if (found < 0) {
            return false;
        }
        mutableWhitelistPaths_.removeAt(found);
        saveStateLocked();
    }
    postStateChange();
    return true;
}

// True when the path is an entry or lies inside one. The cheap text comparison goes first; the
// disk is consulted only when it finds nothing.
bool QORAutoCleanManager::isWhitelistedPath(const QString& path) const {
    if (path.isEmpty()) {
        return false;
    }
    const QString standardized = files::standardizePath(path);
    const QStringList whitelist = expandedWhitelist();
    for (const QString& entry : whitelist) {
        if (files::isSameOrInside(standardized, entry)) {
            return true;
        }
    }
    // The same item reached by another spelling (a linked folder on the way): the path, or a
    // folder above it, is an entry that exists.
    const std::vector<Identity> mine = identitiesOfItemAndFolders(standardized);
    // An entry that is itself a link is compared as the link, not as its target. An entry missing
    // from disk has no identity and can match only by text, in the loop above.
    return std::any_of(whitelist.begin(), whitelist.end(), [&](const QString& entry) {
        return holds(mine, identityOf(entry, /*followLinks=*/false));
    });
}

// Also true when an entry lies somewhere below the path, which matters before a folder is handled
// as a whole. With the entry "/Users/me/Downloads/Keep", the folder "/Users/me/Downloads" is not
// whitelisted itself, but it is touched.
bool QORAutoCleanManager::touchesWhitelistedPath(const QString& path) const {
    if (isWhitelistedPath(path)) {
        return true;
    }
    const QString standardized = files::standardizePath(path);
    const QStringList whitelist = expandedWhitelist();
    for (const QString& entry : whitelist) {
        if (files::isSameOrInside(entry, standardized)) {
            return true;
        }
    }
    const std::optional<Identity> mine = identityOf(standardized, /*followLinks=*/false);
    // The reverse of the identity test in isWhitelistedPath: here the folders above each entry are
    // searched for the path's own identity. A path that does not exist has none and gives false.
    return mine && std::any_of(whitelist.begin(), whitelist.end(), [&](const QString& entry) {
               return holds(identitiesOfItemAndFolders(entry), mine);
           });
}

// ----- Schedule and runs -----

void QORAutoCleanManager::applyAutomationConfiguration() {
    // Rebuilds the schedule from the current switches. The old timer is cancelled before anything
    // else, so that turning automation off leaves none running and turning it on never leaves two.
    QOR_CHECK_ON_MAIN_QUEUE();
    {
        std::lock_guard guard(lock_);
        if (scheduleTimer_) {
            scheduleTimer_->cancel();
            scheduleTimer_.reset();
        }
    }
    if (!isAutomationActive()) {
        return;
    }
    auto timer = qor::TimerSource::create(workQueue_);
    timer->setTimer(kFirstFireSeconds, kIntervalSeconds, kLeewaySeconds);
    // The manager lives for the whole process, so the handler may hold it plainly.
    timer->setEventHandler([this] { runEnabledRulesWithCompletion({}); });
    // Resumed only once its times and handler are set, so that no fire can come before there is a
    // handler to run.
    timer->resume();
    {
        std::lock_guard guard(lock_);
        scheduleTimer_ = std::move(timer);
    }
    // Queues a run now, without waiting for the timer's first fire.
    runEnabledRulesWithCompletion({});
}

bool QORAutoCleanManager::hasScheduleTimer() const {
    std::lock_guard guard(lock_);
    return scheduleTimer_ != nullptr;
}

void QORAutoCleanManager::runEnabledRulesWithCompletion(RunCompletion completion) {
    // The timer's fires on the work queue, and the run at once of applyAutomationConfiguration.
    QOR_CHECK_ON_EITHER_QUEUE(workQueue_, qor::mainQueue());
    // With automation off nothing is queued, but a given completion is still called, with zeros.
    // It goes through the main queue here too, so a caller never gets it before this method
    // returns.
    if (!automationEnabled()) {
        if (completion) {
            qor::mainQueue()->async([completion] { completion(0, 0, 0); });
        }
        return;
    }
    workQueue_->async([this, completion = std::move(completion)] { runEnabledRules(completion); });
}

// One run on the work queue: every rule enabled at the moment it is reached, in list order.
void QORAutoCleanManager::runEnabledRules(const RunCompletion& completion) {
    quint64 rulesApplied = 0;
    quint64 bytes = 0;
    quint64 items = 0;
    // The block adds to the three totals by reference, and they are read as soon as this call
    // returns, so it has to finish the block before returning.
    QORPermissionChecker::performWithGrantedHomeFolderAccess([&] {
        for (quint64 index = 0; index <= QORAutoCleanRuleTypeIOSBackups; ++index) {
            const std::optional<QORAutoCleanRuleDefinition> rule = enabledRuleAt(index);
            if (!rule) {
                continue;
            }
            quint64 ruleBytes = 0;
            quint64 ruleItems = 0;
            // Only a rule that reports success counts; the figures of the others are dropped.
            if (executeRule(*rule, &ruleBytes, &ruleItems)) {
                ++rulesApplied;
                bytes = saturatingAdd(bytes, ruleBytes);
                items = saturatingAdd(items, ruleItems);
            }
        }
    });
    // A run in which no rule applied leaves the last run date and the totals as they were, writes
    // nothing and sends no notification. The completion is still called.
    if (rulesApplied > 0) {
        recordProductiveRun(bytes, items);
        postStateChange();
    }
    if (completion) {
        // The totals are captured by value because the block runs after this method's locals are
        // gone.
        qor::mainQueue()->async(
            [completion, rulesApplied, bytes, items] { completion(rulesApplied, bytes, items); });
    }
}

// Runs on the work queue, so the lock is needed against readers on other threads. The date, both
// totals and the save share one hold of it, so no other save can write a half-updated run. The
// totals stop at the maximum instead of wrapping to a small number.
void QORAutoCleanManager::recordProductiveRun(quint64 bytes, quint64 items) {
    std::lock_guard guard(lock_);
    lastRunDate_ = Environment::now();
    bytesSavedThisMonth_ = saturatingAdd(bytesSavedThisMonth_, bytes);
    filesRemovedThisMonth_ = saturatingAdd(filesRemovedThisMonth_, items);
    saveStateLocked();
}

void QORAutoCleanManager::postStateChange() {
    // Posted asynchronously, so observers run on the main queue even after a change made on the
    // work queue, and can read the manager's state without meeting a lock held by the sender.
    qor::mainQueue()->async(
        [] { qor::NotificationCenter::defaultCenter().post(QORAutoCleanStateDidChangeNotification); });
}

// ----- Tests -----

void QORAutoCleanManager::resetForTesting() {
    {
        // The timer goes first, so that it adds no further runs while the queue is drained.
        std::lock_guard guard(lock_);
        if (scheduleTimer_) {
            scheduleTimer_->cancel();
            scheduleTimer_.reset();
        }
    }
    // Because the queue is serial, this empty block runs only after all work queued before it;
    // without the wait, a late run could record its totals in the fresh state. The lock must be
    // free here, since a run takes it, and calling this from the work queue itself would wait
    // forever.
    workQueue_->sync([] {});
    {
        std::lock_guard guard(lock_);
        mutableRules_ = buildDefaultRules();
        automationEnabled_ = false;
        bytesSavedThisMonth_ = 0;
        filesRemovedThisMonth_ = 0;
        lastRunDate_.reset();
        mutableWhitelistPaths_.clear();
    }
    // The same order as in the constructor: default rules, stored state, then the monthly reset.
    loadPersistedState();
    resetMonthlyStatsIfNeeded();
}
