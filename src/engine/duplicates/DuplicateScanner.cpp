#include "engine/duplicates/DuplicateScanner.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Walker.h"

#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace qor {

namespace {

constexpr double kReportInterval = 0.12; // seconds between throttled progress reports

double wallClockSeconds() {
    return Environment::clock()->absoluteTime();
}

// Device and inode: the identity of a file however many paths reach it.
struct FileIdentity {
    quint64 device;
    quint64 inode;
    bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
    size_t operator()(const FileIdentity& id) const noexcept {
        return std::hash<quint64>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
    }
};

QString rootWithoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

} // namespace

bool DuplicateScanner::isCancelled(quint64 generation) const {
    return engine_.isDuplicateScanCancelled(generation);
}

QORDuplicateSnapshot DuplicateScanner::buildDuplicateSnapshotFromPaths(const QStringList& paths,
                                                                       quint64 generation,
                                                                       const QString& status) const {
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
    QORSystemInfo& engine = engine_;
    mainQueue()->async([&engine, generation, handler, snapshot = std::move(snapshot)] {
        if (!engine.isDuplicateScanCancelled(generation)) {
            handler(snapshot);
        }
    });
}

namespace {

// A regular file of a walk as the scan records it; none for what the scan leaves out.
std::optional<DuplicateCandidate> candidateFromEntry(const files::WalkEntry& entry) {
    if (entry.type != FileType::Regular || entry.size == 0) {
        return std::nullopt;
    }
    // A name that is not valid UTF-8 has no faithful path text: it could not be opened, shown
    // or moved by that text, so it is left out.
    if (!entry.hasValidUtf8Name()) {
        return std::nullopt;
    }
    DuplicateCandidate candidate;
    candidate.nativePath = entry.nativePath;
    candidate.record.path = entry.path();
    candidate.record.bytes = entry.size;
    candidate.record.modificationDate =
        QDateTime::fromMSecsSinceEpoch(entry.modificationNanos / 1000000, Qt::UTC);
    candidate.device = entry.device;
    candidate.inode = entry.inode;
    return candidate;
}

// The subfolders of one root, walked on the hash workers. The workers hold it too, so a
// collection that stops waiting (a cancelled scan) leaves them writing into live memory.
struct SubtreeWalks {
    std::vector<QString> folders;
    std::vector<std::vector<DuplicateCandidate>> found; // per folder, in walk order
    std::atomic<size_t> nextFolder{0};
    std::atomic<quint64> filesFound{0};
};

} // namespace

std::vector<DuplicateCandidate>
DuplicateScanner::collectFileRecordsInPaths(const QStringList& paths, quint64 generation,
                                            const ProgressRelay& progressReport) {
    std::vector<DuplicateCandidate> records;
    std::unordered_set<FileIdentity, FileIdentityHash> recorded;
    progressReport(QStringLiteral("Scanning folders for files…"), 0, 0);

    files::WalkOptions options;
    options.skipHidden = true;
    options.skipPackageContents = true;

    // "Scanning folders… N files found" for every hundred files, counted while the walks run.
    quint64 lastHundred = 0;
    const auto reportCount = [&](quint64 count) {
        if (count / 100 > lastHundred) {
            lastHundred = count / 100;
            const quint64 shown = lastHundred * 100;
            progressReport(
                QStringLiteral("Scanning folders… %1 files found").arg(QORSystemInfo::formatCount(shown)),
                shown, 0);
        }
    };
    const auto record = [&](DuplicateCandidate&& candidate) {
        // Each file once, however many roots, links or names reach it.
        if (recorded.insert(FileIdentity{candidate.device, candidate.inode}).second) {
            records.push_back(std::move(candidate));
        }
    };

    for (const QString& rootPath : paths) {
        if (isCancelled(generation)) {
            break;
        }
        const std::optional<QString> url = engine_.directoryURLForScanRoot(rootPath);
        if (!url) {
            continue;
        }
        QString root = rootWithoutTrailingSlash(*url);
        // A root that is a link to a folder is walked at the folder it names.
        if (const auto link = files::status(root, /*followLinks=*/false); link && link->isSymbolicLink()) {
            const QString target = QFileInfo(root).canonicalFilePath();
            if (target.isEmpty()) {
                continue;
            }
            root = target;
        }
        bool isDirectory = false;
        if (!QORPermissionChecker::URLExists(root, &isDirectory) || !isDirectory) {
            continue;
        }

        // The root's own entries in order: files, and folders whose trees are walked side by
        // side on the hash workers and then taken in the same order, so the records come out
        // as one walk would give them.
        struct Segment {
            std::optional<DuplicateCandidate> file;
            size_t folder = 0;
        };
        std::vector<Segment> segments;
        auto walks = std::make_shared<SubtreeWalks>();
        files::WalkOptions firstLevel = options;
        firstLevel.maxDepth = 1;
        bool cancelled = false;
        files::walk(root, firstLevel, [&](const files::WalkEntry& entry) {
            if (isCancelled(generation)) {
                cancelled = true;
                return files::WalkAction::Stop;
            }
            if (entry.type == FileType::Directory) {
                if (!files::isPackageExtension(files::pathExtension(QString::fromUtf8(entry.name())))) {
                    segments.push_back({std::nullopt, walks->folders.size()});
                    walks->folders.push_back(entry.path());
                }
            } else if (auto candidate = candidateFromEntry(entry)) {
                segments.push_back({std::move(candidate), 0});
            }
            return files::WalkAction::Continue;
        });
        if (cancelled) {
            break;
        }
        const quint64 before = records.size();
        walks->found.resize(walks->folders.size());
        walks->filesFound =
            static_cast<quint64>(std::count_if(segments.begin(), segments.end(), [](const Segment& segment) {
                return segment.file.has_value();
            }));
        if (!walks->folders.empty()) {
            QORSystemInfo& engine = engine_;
            const bool finished = runOnHashWorkers(
                generation,
                [walks, options, generation, &engine](int) {
                    for (size_t index = walks->nextFolder++; index < walks->folders.size();
                         index = walks->nextFolder++) {
                        auto& found = walks->found[index];
                        files::walk(walks->folders[index], options, [&](const files::WalkEntry& entry) {
                            if (engine.isDuplicateScanCancelled(generation)) {
                                return files::WalkAction::Stop;
                            }
                            if (auto candidate = candidateFromEntry(entry)) {
                                found.push_back(std::move(*candidate));
                                ++walks->filesFound;
                            }
                            return files::WalkAction::Continue;
                        });
                    }
                },
                [&] { reportCount(before + walks->filesFound.load()); });
            if (!finished) {
                break;
            }
        }
        for (Segment& segment : segments) {
            if (segment.file) {
                record(std::move(*segment.file));
                continue;
            }
            for (DuplicateCandidate& candidate : walks->found[segment.folder]) {
                record(std::move(candidate));
            }
        }
        reportCount(records.size());
    }
    if (!records.empty()) {
        progressReport(QStringLiteral("Found %1 files — comparing duplicates…")
                           .arg(QORSystemInfo::formatCount(records.size())),
                       records.size(), 0);
    }
    return records;
}

std::optional<QORDuplicateSnapshot> DuplicateScanner::duplicateSnapshotForPaths(
    const QStringList& paths, quint64 generation,
    const std::function<void(const QORDuplicateSnapshot&)>& progress) {
    const auto report = [&](const QString& status, quint64 fileCount, double value) {
        deliverDuplicateScanProgressWithPaths(paths, generation, status, value, fileCount, progress);
    };

    report(QStringLiteral("Scanning folders for files…"), 0, 0.02);

    // The collection's reports: progress estimated from the count, at most one every 0.12 s
    // except those with no file yet.
    double lastCollectionReport = 0;
    const auto collectionReport = [&](const QString& status, quint64 fileCount, double) {
        const double now = wallClockSeconds();
        if (fileCount > 0 && now - lastCollectionReport < kReportInterval) {
            return;
        }
        lastCollectionReport = now;
        report(status, fileCount, estimatedCollectionProgressForFileCount(fileCount));
    };
    const std::vector<DuplicateCandidate> records =
        collectFileRecordsInPaths(paths, generation, collectionReport);
    if (isCancelled(generation)) {
        return std::nullopt;
    }
    const quint64 recordCount = records.size();
    report(QStringLiteral("Analyzing %1 files for duplicates…").arg(QORSystemInfo::formatCount(recordCount)),
           recordCount, 0.42);

    std::unordered_map<quint64, std::vector<const DuplicateCandidate*>> buckets;
    for (const DuplicateCandidate& candidate : records) {
        buckets[candidate.record.bytes].push_back(&candidate);
    }
    quint64 total = 0;
    for (const auto& [size, bucket] : buckets) {
        if (bucket.size() >= 2) {
            ++total;
        }
    }

    // Buckets of two or more files, handed to the workers in batches: a batch ends after
    // kBatchRecords files or kBatchBytes of quick reading, whichever comes first.
    constexpr size_t kBatchRecords = 512;
    constexpr quint64 kBatchBytes = 32ull << 20;
    std::vector<const SizeBucket*> candidates;
    candidates.reserve(total);
    for (const auto& [size, bucket] : buckets) {
        if (bucket.size() >= 2) {
            candidates.push_back(&bucket);
        }
    }

    QList<QORDuplicateGroup> groups;
    quint64 reached = 0;
    double lastComparisonReport = 0;
    const auto beforeBucket = [&] {
        ++reached;
        const double now = wallClockSeconds();
        if (reached == 1 || reached == total || now - lastComparisonReport >= kReportInterval) {
            lastComparisonReport = now;
            report(QStringLiteral("Comparing duplicate candidates… %1/%2").arg(reached).arg(total),
                   recordCount, 0.42 + 0.56 * static_cast<double>(reached) / static_cast<double>(total));
        }
    };
    for (size_t next = 0; next < candidates.size();) {
        if (isCancelled(generation)) {
            return std::nullopt;
        }
        std::vector<const SizeBucket*> batch;
        size_t batchRecords = 0;
        quint64 batchBytes = 0;
        while (next < candidates.size() &&
               (batch.empty() || (batchRecords < kBatchRecords && batchBytes < kBatchBytes))) {
            const SizeBucket* bucket = candidates[next++];
            batch.push_back(bucket);
            batchRecords += bucket->size();
            batchBytes += bucket->size() * std::min<quint64>(bucket->front()->record.bytes, 131072);
        }
        if (!processDuplicateSizeBuckets(batch, generation, groups, beforeBucket)) {
            return std::nullopt;
        }
    }
    if (isCancelled(generation)) {
        return std::nullopt;
    }

    report(QStringLiteral("Finalizing results…"), recordCount, 0.99);

    std::sort(groups.begin(), groups.end(), [](const QORDuplicateGroup& a, const QORDuplicateGroup& b) {
        if (a.reclaimableBytes != b.reclaimableBytes) {
            return a.reclaimableBytes > b.reclaimableBytes;
        }
        return a.fileName < b.fileName;
    });

    QORDuplicateSnapshot result;
    result.scanPaths = paths;
    for (const char* key : {"images", "photos", "videos", "audios", "archives", "others"}) {
        QORDuplicateCategorySummary summary;
        summary.categoryType = QString::fromLatin1(key);
        summary.name = QORSystemInfo::duplicateCategoryName(summary.categoryType);
        summary.symbol = QORSystemInfo::duplicateCategorySymbol(summary.categoryType);
        for (const QORDuplicateGroup& group : std::as_const(groups)) {
            if (group.categoryType == summary.categoryType) {
                summary.groups.append(group);
                summary.reclaimableBytes += group.reclaimableBytes;
            }
        }
        summary.groupCount = static_cast<quint64>(summary.groups.size());
        result.categories.append(std::move(summary));
    }
    for (const QORDuplicateGroup& group : std::as_const(groups)) {
        result.totalReclaimableBytes += group.reclaimableBytes;
    }
    result.totalGroupCount = static_cast<quint64>(groups.size());
    result.filesScanned = recordCount;
    result.scanDate = Environment::now();
    result.isScanning = false;
    result.scanProgress = 1.0;
    if (groups.isEmpty()) {
        result.statusText = QStringLiteral("No duplicate files found");
    }
    return result;
}

} // namespace qor
