// The duplicate scan's pipeline: collect, bucket by size, digest in batches, group and sum up,
// with its progress reports.

#include "engine/duplicates/DuplicateScanner.h"

#include "engine/duplicates/DuplicatePipeline.h"
#include "engine/sysinfo/DisplayFormatting.h"
#include "platform/dispatch/QueueChecks.h"
#include "platform/environment/Environment.h"

#include <algorithm>

namespace qor {

namespace {

constexpr double kReportInterval = 0.12; // seconds between throttled progress reports

// Buckets of small files go to the workers in batches: a batch ends after kBatchRecords files
// or kBatchBytes of quick-pass reading, whichever comes first. Each batch ends in a wait for the
// slowest worker, so batches are large but bounded.
constexpr size_t kBatchRecords = 8192;
constexpr quint64 kBatchBytes = 256ull << 20;

double wallClockSeconds() {
    return Environment::clock()->absoluteTime();
}

// Reports of one stage that go out at most every 0.12 s of wall clock, unless forced.
class Throttle {
public:
    bool allows(bool forced) {
        const double now = wallClockSeconds();
        if (!forced && now - last_ < kReportInterval) {
            return false;
        }
        last_ = now;
        return true;
    }

private:
    double last_ = 0;
};

// "Comparing duplicate candidates… k/total" as buckets settle: the first and the last always,
// the others throttled.
class ComparisonProgress {
public:
    ComparisonProgress(quint64 total, quint64 recordCount, const DuplicateScanner::ProgressRelay& report)
        : total_(total), recordCount_(recordCount), report_(report) {}

    void bucketSettled() {
        ++settled_;
        if (!throttle_.allows(settled_ == 1 || settled_ == total_)) {
            return;
        }
        report_(QStringLiteral("Comparing duplicate candidates… %1/%2").arg(settled_).arg(total_),
                recordCount_, 0.42 + 0.56 * static_cast<double>(settled_) / static_cast<double>(total_));
    }

private:
    quint64 total_, recordCount_, settled_ = 0;
    const DuplicateScanner::ProgressRelay& report_;
    Throttle throttle_;
};

using SizeBucket = DuplicateScanner::SizeBucket;

// The sizes shared by two or more files, as stretches of `bySize`, which receives the files of
// those sizes (walk order within a size). Buckets of files the quick pass reads whole come first,
// in the walk order of their first file; then the large ones, largest first, so that they share
// one quick and one full pass and the largest reads start first.
std::vector<SizeBucket> sizeBucketsWithCopies(const std::vector<const DuplicateCandidate*>& records,
                                              std::vector<const DuplicateCandidate*>& bySize) {
    // Size and walk position: sorting these puts each size's files together in walk order.
    std::vector<std::pair<quint64, size_t>> keyed(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        keyed[i] = {records[i]->bytes, i};
    }
    std::sort(keyed.begin(), keyed.end());
    struct Stretch {
        size_t firstInWalk, begin, count;
    };
    std::vector<Stretch> stretches;
    bySize.clear();
    for (size_t start = 0; start < keyed.size();) {
        size_t end = start + 1;
        while (end < keyed.size() && keyed[end].first == keyed[start].first) {
            ++end;
        }
        if (end - start >= 2) {
            stretches.push_back({keyed[start].second, bySize.size(), end - start});
            for (size_t i = start; i < end; ++i) {
                bySize.push_back(records[keyed[i].second]);
            }
        }
        start = end;
    }
    std::vector<std::pair<quint64, size_t>>().swap(keyed);
    const auto sizeOf = [&](const Stretch& stretch) { return bySize[stretch.begin]->bytes; };
    const auto firstLarge = std::partition(stretches.begin(), stretches.end(), [&](const Stretch& stretch) {
        return sizeOf(stretch) <= kQuickWholeFileLimit;
    });
    std::sort(stretches.begin(), firstLarge,
              [](const Stretch& a, const Stretch& b) { return a.firstInWalk < b.firstInWalk; });
    std::sort(firstLarge, stretches.end(),
              [&](const Stretch& a, const Stretch& b) { return sizeOf(a) > sizeOf(b); });
    std::vector<SizeBucket> buckets;
    buckets.reserve(stretches.size());
    for (const Stretch& stretch : stretches) {
        buckets.emplace_back(bySize.data() + stretch.begin, stretch.count);
    }
    return buckets;
}

// The buckets cut into the batches handed to the workers: small files by count and bytes read,
// all large ones in one batch.
std::vector<std::vector<const SizeBucket*>> batchesOfBuckets(const std::vector<SizeBucket>& buckets) {
    std::vector<std::vector<const SizeBucket*>> batches;
    size_t batchRecords = 0;
    quint64 batchBytes = 0;
    bool batchIsLarge = false;
    for (const SizeBucket& bucket : buckets) {
        const quint64 size = bucket.front()->bytes;
        const bool large = size > kQuickWholeFileLimit;
        const bool full = batchRecords >= kBatchRecords || batchBytes >= kBatchBytes;
        if (batches.empty() || (large != batchIsLarge) || (!large && full)) {
            batches.emplace_back();
            batchRecords = 0;
            batchBytes = 0;
            batchIsLarge = large;
        }
        batches.back().push_back(&bucket);
        batchRecords += bucket.size();
        batchBytes += bucket.size() * quickPassBytesForFileSize(size);
    }
    return batches;
}

// Groups ordered by reclaimable bytes, largest first, equal ones by file name.
void sortGroupsForResult(QList<QORDuplicateGroup>& groups) {
    std::sort(groups.begin(), groups.end(), [](const QORDuplicateGroup& a, const QORDuplicateGroup& b) {
        if (a.reclaimableBytes != b.reclaimableBytes) {
            return a.reclaimableBytes > b.reclaimableBytes;
        }
        return a.fileName < b.fileName;
    });
}

// The groups of one category, in result order, moved out of the list of all groups.
QORDuplicateCategorySummary categorySummary(const QString& key, QList<QORDuplicateGroup>& groups) {
    QORDuplicateCategorySummary summary;
    summary.categoryType = key;
    summary.name = DuplicatePipeline::categoryName(key);
    summary.symbol = DuplicatePipeline::categorySymbol(key);
    for (QORDuplicateGroup& group : groups) {
        if (group.categoryType == key) {
            summary.reclaimableBytes += group.reclaimableBytes;
            summary.groups.append(std::move(group));
        }
    }
    summary.groupCount = static_cast<quint64>(summary.groups.size());
    return summary;
}

// The result; the groups move into their categories.
QORDuplicateSnapshot resultSnapshot(const QStringList& paths, QList<QORDuplicateGroup>&& groups,
                                    quint64 recordCount) {
    QORDuplicateSnapshot result;
    result.scanPaths = paths;
    for (const QORDuplicateGroup& group : groups) {
        result.totalReclaimableBytes += group.reclaimableBytes;
    }
    result.totalGroupCount = static_cast<quint64>(groups.size());
    for (const QString& key : DuplicatePipeline::categoryKeysInResultOrder()) {
        result.categories.append(categorySummary(key, groups));
    }
    result.filesScanned = recordCount;
    result.scanDate = Environment::now();
    result.isScanning = false;
    result.scanProgress = 1.0;
    if (result.totalGroupCount == 0) {
        result.statusText = QStringLiteral("No duplicate files found");
    }
    return result;
}

} // namespace

bool DuplicateScanner::isCancelled(quint64 generation) const {
    return pipeline_.isDuplicateScanCancelled(generation);
}

QORDuplicateSnapshot DuplicateScanner::buildDuplicateSnapshotFromPaths(const QStringList& paths,
                                                                       quint64 generation,
                                                                       const QString& status) {
    Q_UNUSED(generation);
    QORDuplicateSnapshot snapshot;
    snapshot.scanPaths = paths;
    snapshot.isScanning = true;
    snapshot.statusText = status;
    snapshot.scanDate = Environment::now();
    return snapshot;
}

double DuplicateScanner::estimatedCollectionProgressForFileCount(quint64 count) {
    const double n = static_cast<double>(count);
    return 0.4 * n / (n + 800.0);
}

void DuplicateScanner::deliverDuplicateScanProgressWithPaths(
    const QStringList& paths, quint64 generation, const QString& status, double progress,
    quint64 filesScanned, const std::function<void(const QORDuplicateSnapshot&)>& handler) const {
    if (!handler || isCancelled(generation)) {
        return;
    }
    QORDuplicateSnapshot snapshot = buildDuplicateSnapshotFromPaths(paths, generation, status);
    snapshot.scanProgress = std::clamp(progress, 0.0, 1.0);
    snapshot.filesScanned = filesScanned;
    const DuplicatePipeline& pipeline = pipeline_;
    mainQueue()->async([&pipeline, generation, handler, snapshot = std::move(snapshot)] {
        QOR_CHECK_ON_MAIN_QUEUE();
        if (!pipeline.isDuplicateScanCancelled(generation)) {
            handler(snapshot);
        }
    });
}

std::optional<QORDuplicateSnapshot> DuplicateScanner::duplicateSnapshotForPaths(
    const QStringList& paths, quint64 generation,
    const std::function<void(const QORDuplicateSnapshot&)>& progress) {
    QOR_CHECK_ON_QUEUE(pipeline_.duplicateQueue());
    const ProgressRelay report = [&](const QString& status, quint64 fileCount, double value) {
        deliverDuplicateScanProgressWithPaths(paths, generation, status, value, fileCount, progress);
    };
    report(QStringLiteral("Scanning folders for files…"), 0, 0.02);

    // The collection's progress is estimated from the count; a report with no file yet always
    // goes out, the others at most every 0.12 s.
    Throttle collectionThrottle;
    const ProgressRelay collectionReport = [&](const QString& status, quint64 fileCount, double) {
        if (collectionThrottle.allows(fileCount == 0)) {
            report(status, fileCount, estimatedCollectionProgressForFileCount(fileCount));
        }
    };
    // The stores are shared with the hash workers, which read the records in place.
    CollectedFiles collected = collectFileRecordsInPaths(paths, generation, collectionReport);
    if (isCancelled(generation)) {
        return std::nullopt;
    }
    const quint64 recordCount = collected.records.size();
    report(QStringLiteral("Analyzing %1 files for duplicates…").arg(display::formatCount(recordCount)),
           recordCount, 0.42);

    std::vector<const DuplicateCandidate*> bySize;
    std::vector<SizeBucket> buckets = sizeBucketsWithCopies(collected.records, bySize);
    // Only the files that share a size are looked at again.
    std::vector<const DuplicateCandidate*>().swap(collected.records);
    ComparisonProgress comparison(buckets.size(), recordCount, report);
    QList<QORDuplicateGroup> groups;
    for (const auto& batch : batchesOfBuckets(buckets)) {
        if (isCancelled(generation) ||
            !processDuplicateSizeBuckets(batch, collected.owner, generation, groups,
                                         [&](size_t) { comparison.bucketSettled(); })) {
            return std::nullopt;
        }
    }
    if (isCancelled(generation)) {
        return std::nullopt;
    }

    // The groups hold their own records now: the walk's are let go before the result is made.
    std::vector<SizeBucket>().swap(buckets);
    std::vector<const DuplicateCandidate*>().swap(bySize);
    collected.owner.reset();

    report(QStringLiteral("Finalizing results…"), recordCount, 0.99);
    sortGroupsForResult(groups);
    return resultSnapshot(paths, std::move(groups), recordCount);
}

} // namespace qor
