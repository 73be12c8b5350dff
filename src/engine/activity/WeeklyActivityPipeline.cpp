// The weekly activity data for the system report service: what happened on this Mac from the
// start of the day six days ago through now. A request hands out, on the reporter queue, a quick
// partial snapshot from live counters and the history file and then the full snapshot with the
// week's installs, removals and most used applications; a full snapshot is cached for
// kCacheSeconds. The synchronous operations run on the caller's thread.

#include "engine/activity/WeeklyActivityPipeline.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/activity/WeeklyActivity.h"
#include "engine/apps/ApplicationDiscovery.h"
#include "engine/sysinfo/DisplayFormatting.h"
#include "engine/sysinfo/MachineFacts.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/formatting/Formatting.h"
#include "platform/host/Sysctl.h"
#include "platform/services/LaunchServices.h"
#include "platform/sqlite/SqliteDatabase.h"

#include <QTimeZone>

#include <algorithm>

namespace qor {

namespace {

constexpr qint64 kSecondsPerDay = 86400;
constexpr qint64 kDaysOfWeek = 7;
const QString kScanning = QStringLiteral("Scanning in background…");
const QString kNoChange = QStringLiteral("—");

// The first moment of the week that ends now: the start of the calendar day six days ago (a
// calendar day, so a change of daylight-saving time moves it by no day).
QDateTime startOfWeek(const QDateTime& now) {
    // Today is itself the seventh day, hence one less than kDaysOfWeek: on 10 May the week starts
    // with 4 May.
    return now.toLocalTime().date().addDays(-(kDaysOfWeek - 1)).startOfDay();
}

// The fields every snapshot gives as constants.
void fillConstants(QORReporterSnapshot& snapshot) {
    snapshot.filesAddedCount = 0;
    snapshot.filesRemovedCount = 0;
    snapshot.filesAddedDeltaText = kNoChange;
    snapshot.filesRemovedDeltaText = kNoChange;
    snapshot.diskNetChangeBytes = 0;
    snapshot.topFolders.clear();
}

} // namespace

// The queue is serial, so scans run one after another and their history updates do not overlap.
// The machine facts, the discovery and the lock are held by reference and must outlive the
// pipeline. The lock has to be recursive because the counter and the cache use it again while
// methods here already hold it.
WeeklyActivityPipeline::WeeklyActivityPipeline(MachineFacts& machine, ApplicationDiscovery& discovery,
                                               std::recursive_mutex& lock)
    : machine_(machine), discovery_(discovery), lock_(lock),
      queue_(makeSerialQueue(QStringLiteral("rez.aderurivozad.reporter"),
                             globalQueue(QualityOfService::Utility))) {}

void WeeklyActivityPipeline::resetForTesting() {
    // Cancelling and clearing share one hold, so a scan still running cannot store its snapshot
    // between the two; its own test before storing then finds it cancelled.
    std::lock_guard guard(lock_);
    scanGeneration_.cancel();
    cachedSnapshot_.clear();
}

// ----- The asynchronous fetch -----

void WeeklyActivityPipeline::fetchSnapshotAsync(SnapshotCompletion completion) {
    // Calling an empty std::function would throw on the queue, so a request without a completion
    // ends here and starts no scan.
    if (!completion) {
        return;
    }
    std::optional<QORReporterSnapshot> cached;
    quint64 generation = 0;
    {
        // The look at the cache and the start of a new generation happen in one hold, so no scan
        // can store a snapshot between them. The hold ends before anything is put on the queue.
        std::lock_guard guard(lock_);
        const auto entry = cachedSnapshot_.get();
        const QDateTime now = Environment::now();
        // The age is compared in seconds with fractions: a snapshot stored 599.9 seconds ago is
        // handed out, one stored exactly 600 seconds ago leads to a new scan.
        if (entry && entry->date.isValid() &&
            static_cast<double>(entry->date.msecsTo(now)) / 1000.0 < kCacheSeconds) {
            cached = entry->snapshot;
        } else {
            generation = scanGeneration_.start();
        }
    }
    // A cached snapshot is also delivered through the queue, so the completion runs there in both
    // cases and not inside this call.
    if (cached) {
        deliverOnQueueUnchecked<QORReporterSnapshot>(queue_, std::move(completion), std::move(*cached));
        return;
    }
    // The job carries its generation number by value, which lets runScan tell later whether this
    // very request was cancelled. It also holds a plain pointer to the pipeline, which must still
    // exist when the job runs.
    queue_->async([this, generation, completion = std::move(completion)] {
        QOR_CHECK_ON_QUEUE(queue_);
        runScan(generation, completion);
    });
}

void WeeklyActivityPipeline::runScan(quint64 generation, const SnapshotCompletion& completion) {
    // The partial snapshot goes out first, whatever happens to the job afterwards.
    QORReporterSnapshot partial = fetchSnapshotPartial();
    partial.isPartial = true;
    completion(partial);
    // A cancel that arrived by now saves the costly part: the bundle scan, the log and the usage
    // lookup.
    if (isScanCancelled(generation)) {
        return;
    }
    std::optional<QORReporterSnapshot> full = fetchSnapshotWithGeneration(generation);
    if (!full) {
        return;
    }
    full->isPartial = false;
    {
        // Tested and stored in one hold, so a cancel cannot slip in between.
        std::lock_guard guard(lock_);
        if (isScanCancelled(generation)) {
            return;
        }
        // The age counts from the moment of storing, not from the start of the scan, so a slow
        // scan does not shorten the time its result is kept.
        cachedSnapshot_.set(CachedSnapshot{*full, Environment::now()});
    }
    // Asked again because the lock has been released since the store. A cancel in that gap keeps
    // the snapshot from this completion but leaves it in the cache for the next request. The
    // completion is called without the lock held here, so it cannot block other users of the lock.
    if (!isScanCancelled(generation)) {
        completion(*full);
    }
}

// ----- The two snapshots -----

QORReporterSnapshot WeeklyActivityPipeline::fetchSnapshotPartial() {
    // One reading of the clock serves both the date range and the daily series, so a midnight
    // passing during the call cannot set them apart. The history is only read here; today's record
    // is written by the full snapshot.
    const QDateTime now = Environment::now();
    QORReporterSnapshot snapshot;
    snapshot.dateRangeText = formattedDateRangeFrom(startOfWeek(now), now);
    quint64 total = 0;
    quint64 used = 0;
    machine_.bootVolumeUsageTotal(&total, &used);
    machine_.networkByteCounts(&snapshot.networkDownloadBytes, &snapshot.networkUploadBytes);
    snapshot.networkPeriodText = networkPeriodDescription();
    fillDailySeries(snapshot, total, now);
    // These zeros are placeholders and not findings, which is why both summaries say that the scan
    // is still running.
    snapshot.appsInstalledCount = 0;
    snapshot.appsRemovedCount = 0;
    snapshot.appsInstalledSummary = kScanning;
    snapshot.appsRemovedSummary = kScanning;
    snapshot.appUsageEntries.clear();
    fillConstants(snapshot);
    return snapshot;
}

std::optional<QORReporterSnapshot> WeeklyActivityPipeline::fetchSnapshotWithGeneration(quint64 generation) {
    // Only a cancel seen before the first lookup gives nullopt. A later one still returns a
    // snapshot, perhaps without usage entries, and runScan drops it by its own tests.
    const QDateTime now = Environment::now();
    const QDateTime from = startOfWeek(now);
    QORReporterSnapshot snapshot;
    snapshot.dateRangeText = formattedDateRangeFrom(from, now);
    if (isScanCancelled(generation)) {
        return std::nullopt;
    }
    const QList<QORAppUsageInfo> installs = applicationsInstalledSince(from);
    // The count covers all installs while the summary names at most three: five installs give a
    // count of 5 and three names.
    snapshot.appsInstalledCount = static_cast<quint64>(installs.size());
    snapshot.appsInstalledSummary = joinedAppNames(installs, 3, QStringLiteral("No new installs this week"));
    const QStringList removals = applicationsRemovedSince(from);
    snapshot.appsRemovedCount = static_cast<quint64>(removals.size());
    snapshot.appsRemovedSummary =
        joinedStrings(removals, 2, QStringLiteral("No removals detected this week"));
    quint64 total = 0;
    quint64 used = 0;
    machine_.bootVolumeUsageTotal(&total, &used);
    fillConstants(snapshot);
    // The same two counter readings go into the snapshot and into today's history record, so the
    // two agree.
    quint64 input = 0;
    quint64 output = 0;
    machine_.networkByteCounts(&input, &output);
    snapshot.networkDownloadBytes = input;
    snapshot.networkUploadBytes = output;
    snapshot.networkPeriodText = networkPeriodDescription();
    // Today's record is written even when the scan is cancelled from here on.
    updateHistoryForDate(now, used, input, output, 0, 0);
    // Has to follow the history update: it reads the history afresh, and only then do the series
    // include today's new record.
    fillDailySeries(snapshot, total, now);
    snapshot.appUsageEntries = appUsageTimeSince(from, 5, generation);
    return snapshot;
}

// Borrows the current generation instead of starting one, so a scan under way is not replaced. It
// neither reads nor fills the cached snapshot, so each call gathers everything anew.
std::optional<QORReporterSnapshot> WeeklyActivityPipeline::fetchSnapshot() {
    return fetchSnapshotWithGeneration(scanGeneration_.current());
}

void WeeklyActivityPipeline::fillDailySeries(QORReporterSnapshot& snapshot, quint64 totalBytes,
                                             const QDateTime& now) {
    // Read once and shared, so the storage series and both network series describe the same state
    // of the history.
    const QVariantList history = historyRecords();
    snapshot.diskDailyFractions = dailyStorageFractionsFromHistory(history, totalBytes, kDaysOfWeek, now);
    snapshot.diskDayLabels = dayLabelsForLastDays(kDaysOfWeek, now);
    snapshot.networkDailyDownloadFractions =
        dailyNetworkFractionsFromHistory(history, /*download=*/true, kDaysOfWeek, now);
    snapshot.networkDailyUploadFractions =
        dailyNetworkFractionsFromHistory(history, /*download=*/false, kDaysOfWeek, now);
    snapshot.networkDayLabels = snapshot.diskDayLabels;
}

// ----- Text helpers -----

QString WeeklyActivityPipeline::formattedDateRangeFrom(const QDateTime& from, const QDateTime& to) const {
    // The year stands only at the end: a week across New Year reads like "Dec 29 – Jan 4, 2026" in
    // English.
    return format::datePattern(from, QStringLiteral("MMM d")) + QStringLiteral(" – ") +
           format::datePattern(to, QStringLiteral("MMM d, yyyy"));
}

QString WeeklyActivityPipeline::networkPeriodDescription() const {
    const auto booted = host::sysctlInteger(QStringLiteral("kern.boottime"));
    if (!booted) {
        return QStringLiteral("Total this week");
    }
    // The boot time is taken as whole seconds since 1970, so the current milliseconds are brought
    // to seconds before subtracting.
    const double uptime =
        static_cast<double>(Environment::now().toMSecsSinceEpoch()) / 1000.0 - static_cast<double>(*booted);
    if (uptime >= 7.0 * kSecondsPerDay) {
        return QStringLiteral("Total since last boot");
    }
    // Days are rounded down but shown as at least 1: 30 hours is 1.25 days and gives "1d", 5 hours
    // gives "1d" too, and 3.9 days gives "3d".
    const qint64 days = std::max<qint64>(1, static_cast<qint64>(uptime / kSecondsPerDay));
    return QStringLiteral("Since last boot · %1d").arg(days);
}

QString WeeklyActivityPipeline::joinedAppNames(const QList<QORAppUsageInfo>& apps, qint64 limit,
                                               const QString& emptyText) const {
    if (apps.isEmpty()) {
        return emptyText;
    }
    QStringList names;
    for (const QORAppUsageInfo& app : apps) {
        // The empty text is for an empty list only; a limit of 0 or less with names present gives
        // an empty string.
        if (names.size() >= limit) {
            break;
        }
        names.append(app.name);
    }
    return names.join(QStringLiteral(", "));
}

QString WeeklyActivityPipeline::joinedStrings(const QStringList& strings, qint64 limit,
                                              const QString& emptyText) const {
    if (strings.isEmpty()) {
        return emptyText;
    }
    // first() accepts only a count between 0 and the list's size. The comparison keeps it from
    // being too large, and the max turns a negative limit into 0.
    if (strings.size() > limit) {
        return strings.first(std::max<qint64>(0, limit)).join(QStringLiteral(", "));
    }
    return strings.join(QStringLiteral(", "));
}

QString WeeklyActivityPipeline::relativeDayTextForDate(const QDateTime& date) const {
    // Compares local calendar dates, not elapsed hours: something used at 23:50 is "yesterday"
    // twenty minutes later.
    const QDate day = date.toLocalTime().date();
    const QDate today = Environment::now().toLocalTime().date();
    if (day == today) {
        return QStringLiteral("today");
    }
    if (day == today.addDays(-1)) {
        return QStringLiteral("yesterday");
    }
    // A bare weekday is unambiguous only within the last seven days, which is the span
    // fetchSnapshotWithGeneration asks for.
    return format::datePattern(date, QStringLiteral("EEE"));
}

QString WeeklyActivityPipeline::spotlightTimeTokenForDate(const QDateTime& date) const {
    // The trailing Z is literal text in the pattern, so the time must really be converted to UTC.
    // The fixed locale keeps the user's language and calendar out of the token.
    const QString token =
        format::fixedLocaleDatePattern(date, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"), QTimeZone::utc());
    // Without a usable date the filter falls back to 1970, which widens the search instead of
    // leaving a malformed query.
    return token.isEmpty() ? QStringLiteral("1970-01-01T00:00:00Z") : token;
}

// ----- Installs and removals -----

QList<QORAppUsageInfo> WeeklyActivityPipeline::applicationsInstalledSince(const QDateTime& since) {
    QList<QORAppUsageInfo> installs;
    for (const QString& path : discovery_.collectApplicationBundlePaths()) {
        const std::optional<FileStatus> status = files::status(path, /*followLinks=*/true);
        // Taking the later of the two dates means that an application updated during the week
        // counts as installed, even if it was first created long ago. A bundle without a status or
        // a date is left out.
        const std::optional<QDateTime> date =
            status ? status->laterOfCreationAndModificationDate() : std::nullopt;
        if (date && *date >= since) {
            installs.append(
                QORAppUsageInfo{files::deletingPathExtension(files::lastPathComponent(path)), path, 0, 0});
        }
    }
    // Sorting decides which names the summary shows, since it takes the first three. The order is
    // by character code, so "Zebra" comes before "apple"; bundles with equal names stay in
    // discovery order.
    std::stable_sort(installs.begin(), installs.end(),
                     [](const QORAppUsageInfo& a, const QORAppUsageInfo& b) { return a.name < b.name; });
    return installs;
}

QStringList WeeklyActivityPipeline::applicationsRemovedSince(const QDateTime& since) const {
    // Every removal in the tail counts: the log's date format is the installer's own.
    Q_UNUSED(since);
    // Only the end of the log is read, so the first line may be cut anywhere, even inside a
    // character, which the search allows for. A missing or unreadable log gives the same result as
    // one without removals.
    const std::optional<QByteArray> tail =
        files::readFile(Environment::systemPath(QStringLiteral("/var/log/install.log")),
                        {.maxBytes = WeeklyActivity::kInstallerLogTailBytes, .fromEnd = true});
    if (!tail || tail->isEmpty()) {
        return {};
    }
    return WeeklyActivity::removedApplicationNamesInLogTail(*tail);
}

// ----- Application usage -----

QList<QORReporterAppUsageEntry> WeeklyActivityPipeline::appUsageTimeSince(const QDateTime& since,
                                                                          qint64 limit, quint64 generation) {
    // The knowledge store comes first because it has real usage times. An empty result leads to
    // the metadata search whatever its cause: no store, a store that cannot be read, or no usage
    // in the period.
    QList<QORReporterAppUsageEntry> entries = appUsageFromKnowledgeDatabaseSince(since, limit);
    if (!entries.isEmpty()) {
        return entries;
    }
    // Tested between the two sources so that a cancelled scan does not begin a second search.
    if (isScanCancelled(generation)) {
        return {};
    }
    return appUsageFromSpotlightSince(since, limit);
}

QList<QORReporterAppUsageEntry>
WeeklyActivityPipeline::appUsageFromKnowledgeDatabaseSince(const QDateTime& since, qint64 limit) const {
    const QString path =
        files::appendingPathComponent(QORPermissionChecker::accessibleUserHomeDirectoryPath(),
                                      QStringLiteral("Library/Application Support/Knowledge/knowledgeC.db"));
    if (!files::status(path, /*followLinks=*/true)) {
        return {};
    }
    // A store that is locked, corrupt or lacks the table opens or prepares as a failure.
    const std::unique_ptr<SqliteDatabase> store = SqliteDatabase::openReadOnly(path);
    if (!store) {
        return {};
    }
    // Declared after the store and so destroyed before it: SQLite expects a statement to be
    // finalized before its connection closes.
    const std::unique_ptr<SqliteStatement> query = store->prepare(WeeklyActivity::knowledgeUsageQuery());
    if (!query) {
        return {};
    }
    // Parameters are numbered from 1, whereas the columns read below are numbered from 0. The
    // start must be in the store's own time base, seconds since 2001, or the comparison would
    // select the wrong rows.
    query->bindDouble(1, WeeklyActivity::secondsSinceReferenceDate(since));
    query->bindInt64(2, static_cast<qint32>(limit));
    QList<QORReporterAppUsageEntry> entries;
    // The loop ends at the first step that yields no row, whether the rows are finished or an
    // error occurred; rows already read are kept.
    while (query->step() == SqliteStatement::Step::Row) {
        const QString identifier = query->columnText(0);
        const double seconds = query->columnDouble(1);
        // Written as a negation so that NaN is refused along with zero and negative sums. Skipped
        // rows have already counted towards the query's LIMIT, so fewer entries than the limit can
        // result.
        if (identifier.isEmpty() || !(seconds > 0)) {
            continue;
        }
        QORReporterAppUsageEntry entry;
        entry.bundleIdentifier = identifier;
        entry.usageSeconds = seconds;
        entry.bundlePath = LaunchServices::applicationPathForBundleIdentifier(identifier);
        // If no bundle path was found for the identifier, an empty path goes in, with the
        // identifier alongside it.
        entry.name = discovery_.displayNameForAppBundlePath(entry.bundlePath.value_or(QString()), identifier);
        entry.detailText = display::formatApproximateUsageDuration(seconds) + QStringLiteral(" this week");
        entries.append(entry);
    }
    // Runs after the loop because the fractions depend on the largest time among all the entries.
    WeeklyActivity::setBarFractions(entries);
    return entries;
}

QList<QORReporterAppUsageEntry> WeeklyActivityPipeline::appUsageFromSpotlightSince(const QDateTime& since,
                                                                                   qint64 limit) const {
    const QString text =
        QStringLiteral("(kMDItemContentTypeTree == 'public.executable') && (kMDItemLastUsedDate >= $time.%1)")
            .arg(spotlightTimeTokenForDate(since));
    MetadataQuery query;
    // The text itself is not what gets searched: it is parsed into a kind and a start time, and
    // these go into the query. The text and the time token must therefore keep a form that the
    // parser recognises; otherwise there are no entries.
    const std::optional<MetadataQueryKind> kind = MetadataSearch::kindOfQueryText(text, &query.lastUsedSince);
    if (!kind) {
        return {};
    }
    query.kind = *kind;
    // The last-used date must be requested here because entriesFromMetadataItems builds each
    // entry's text from it.
    query.attributes = MetadataAttribute::LastUsedDate;
    // The limit is applied to the results and not to the search, since items that are not
    // application bundles are dropped first.
    return WeeklyActivity::entriesFromMetadataItems(
        MetadataSearch::search(query), limit,
        [this](const QDateTime& date) { return relativeDayTextForDate(date); });
}

} // namespace qor
