#pragma once

#include "engine/autoclean/QORAutoCleanRuleDefinition.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qor::files {
struct ListedEntry;
} // namespace qor::files

namespace qor {
class TimerSource;
class UserDefaults;
} // namespace qor

inline const QString QORAutoCleanStateDidChangeNotification =
    QStringLiteral("QORAutoCleanStateDidChangeNotification");

// The preference suite of automatic clean-up and its keys.
inline const QString QORAutoCleanSuiteName = QStringLiteral("rez.aderurivozad.autoclean");
inline const QString QORAutoCleanAutomationEnabledKey = QStringLiteral("automationEnabled");
inline const QString QORAutoCleanRuleEnabledKeyPrefix = QStringLiteral("ruleEnabled.");
inline const QString QORAutoCleanBytesSavedThisMonthKey = QStringLiteral("bytesSavedThisMonth");
inline const QString QORAutoCleanFilesRemovedThisMonthKey = QStringLiteral("filesRemovedThisMonth");
inline const QString QORAutoCleanLastRunDateKey = QStringLiteral("lastRunDate");
inline const QString QORAutoCleanStatsMonthKey = QStringLiteral("statsMonth");
inline const QString QORAutoCleanWhitelistPathsKey = QStringLiteral("whitelistPaths");

// The single owner of automatic clean-up: six fixed rules the user switches on and off, a
// master switch, a whitelist of paths no rule touches, the monthly totals of what the rules
// removed and the date of the last run that did something, all kept in a preference suite of
// its own. While automation is active (the master switch and at least one rule on) the enabled
// rules run on the work queue at once when the configuration is applied, then 60 seconds later
// and every hour after that. Every change is announced with
// QORAutoCleanStateDidChangeNotification on the main queue.
//
// Threads: the setters, the whitelist operations and applyAutomationConfiguration belong to the
// main thread; the getters may be called from any thread. Runs and timer fires execute on the
// work queue, one at a time. Every read and update of the shared state is serialised by one
// lock. The rule actions run on the work queue (tests call them directly).
class QORAutoCleanManager {
public:
    static QORAutoCleanManager& shared();

    QORAutoCleanManager(const QORAutoCleanManager&) = delete;
    QORAutoCleanManager& operator=(const QORAutoCleanManager&) = delete;

    // ----- State (copies, any thread) -----
    QList<QORAutoCleanRuleDefinition> rules() const;
    QStringList whitelistPaths() const;
    bool automationEnabled() const;
    quint64 bytesSavedThisMonth() const;
    quint64 filesRemovedThisMonth() const;
    std::optional<QDateTime> lastRunDate() const;
    bool isAutomationActive() const;
    quint64 enabledRuleCount() const;
    bool isRuleEnabledAtIndex(quint64 index) const;

    // ----- Switches (main thread) -----
    // A change is saved, applied (re-arming or stopping the schedule) and announced; the value
    // the switch already has does nothing, nor does an index beyond the rules.
    void setAutomationEnabled(bool enabled);
    void setRuleEnabled(bool enabled, quint64 index);

    // ----- Whitelist (main thread) -----
    // Adds an existing file or folder in display form ("~" for the home folder); false for an
    // empty, relative or missing path and for one already listed in any spelling.
    bool addWhitelistPath(const QString& path);
    // Removes the first entry equivalent to the path; false when there is none.
    bool removeWhitelistPath(const QString& path);
    // Whether an absolute path is a whitelisted one or lies inside one (string comparison,
    // links not resolved).
    bool isWhitelistedPath(const QString& path) const;
    // "~/..." under the accessible home folder, "~" and "~user" by tilde expansion; any other
    // string unchanged.
    QString expandedPath(const QString& path) const;

    // ----- Schedule and runs -----
    // Cancels the hourly timer and, while automation is active, arms a new one (first fire 60
    // seconds from now, then every 3600 seconds) on the work queue and queues a run at once.
    // Main thread; callable before any screen exists.
    void applyAutomationConfiguration();
    // One run of every enabled rule on the work queue. The completion (may be empty) is called
    // on the main queue with the number of rules that did something, the bytes removed and the
    // items removed or moved; with automation off it gets 0, 0, 0 and nothing runs. Any thread.
    using RunCompletion =
        std::function<void(quint64 rulesApplied, quint64 bytesRemoved, quint64 itemsRemoved)>;
    void runEnabledRulesWithCompletion(RunCompletion completion);
    // Posts QORAutoCleanStateDidChangeNotification asynchronously on the main queue.
    void postStateChange();

    // ----- Rule actions (work queue) -----
    // Each returns whether at least one item was removed or moved and only adds to the counters
    // (either may be null). Deletion is permanent; a whitelisted path, or a candidate that holds
    // one, is never touched; a failure on one item is silent and does not stop the rule.
    bool executeRule(const QORAutoCleanRuleDefinition& rule, quint64* bytesRemoved, quint64* filesRemoved);
    bool cleanDownloadsOlderThanDays(quint64 days, quint64* bytesRemoved, quint64* filesRemoved);
    bool emptyTrashBytesRemoved(quint64* bytesRemoved, quint64* filesRemoved);
    bool archiveScreenshotsBytesRemoved(quint64* bytesRemoved, quint64* filesRemoved);
    bool cleanBrowserCachesBytesRemoved(quint64* bytesRemoved, quint64* filesRemoved);
    bool cleanApplicationLogsOlderThanDays(quint64 days, quint64* bytesRemoved, quint64* filesRemoved);
    bool trimIOSBackupsKeeping(quint64 keep, quint64* bytesRemoved, quint64* filesRemoved);
    // Removes the top-level entries of folder whose modification date is earlier than `days`
    // days ago; a folder entry goes whole.
    bool removeFilesInDirectory(const QString& folder, quint64 days, quint64* bytesRemoved,
                                quint64* filesRemoved);
    bool removeItemAtPath(const QString& path, quint64* bytesRemoved, quint64* filesRemoved);
    // The path when nothing is there, else the first free "base n.ext" (n = 1 ... 999) beside
    // it; the path itself when all are taken, so that a move there fails.
    static QString uniquePathForPath(const QString& path);
    static quint64 fileSizeAtPath(const QString& path);

    // ----- Tests -----
    const qor::DispatchQueuePtr& workQueue() const { return workQueue_; }
    bool hasScheduleTimer() const;
    // Stops the timer, lets queued runs finish, then drops the state and loads it again from the
    // suite under the current overrides.
    void resetForTesting();

private:
    QORAutoCleanManager();

    static QList<QORAutoCleanRuleDefinition> buildDefaultRules();
    static QORAutoCleanRuleDefinition ruleWithType(quint64 type, const QString& symbol, const QString& title,
                                                   const QString& detail, const QString& schedule);
    static qor::UserDefaults& defaults();
    void loadPersistedState();
    void saveStateLocked();
    static QString currentStatsMonthKey();
    void resetMonthlyStatsIfNeeded();
    QString normalizedWhitelistPath(const QString& path) const;
    QString displayPathForExpandedPath(const QString& path) const;
    QString expandedStandardizedPath(const QString& path) const;
    bool containsWhitelistPathEquivalentTo(const QString& path) const;
    QStringList expandedWhitelist() const;
    // Whether removing or moving the item would touch a whitelisted path: the item is
    // whitelisted or a whitelisted path lies inside it.
    bool touchesWhitelistedPath(const QString& path) const;
    // Removes the entries of the folder (named by their raw names beneath it) that `wanted`
    // picks, given each entry and its path, and that touch no whitelisted path; each counts once
    // with its size measured just before. Whether any went.
    bool
    removeEntriesOfFolder(const QString& folder,
                          const std::function<bool(const qor::files::ListedEntry&, const QString&)>& wanted,
                          quint64* bytesRemoved, quint64* filesRemoved);
    // A copy of the rule at index when it is enabled at this moment.
    std::optional<QORAutoCleanRuleDefinition> enabledRuleAt(quint64 index) const;
    void runEnabledRules(const RunCompletion& completion);
    void recordProductiveRun(quint64 bytes, quint64 items);

    mutable std::mutex lock_;
    QList<QORAutoCleanRuleDefinition> mutableRules_;
    QStringList mutableWhitelistPaths_;
    bool automationEnabled_ = false;
    quint64 bytesSavedThisMonth_ = 0;
    quint64 filesRemovedThisMonth_ = 0;
    std::optional<QDateTime> lastRunDate_;
    qor::DispatchQueuePtr workQueue_;
    std::shared_ptr<qor::TimerSource> scheduleTimer_;
};
