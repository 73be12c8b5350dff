#pragma once

#include "engine/duplicates/QORDuplicateRecords.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QORSystemInfo;

namespace qor {

// A 32-byte SHA-256 value.
using Sha256Digest = std::array<unsigned char, 32>;

// What the duplicate pipeline knows of a file beyond its public record: how to open it again
// (the path's own bytes) and which file it is (device and inode at the walk).
struct DuplicateCandidate {
    QORDuplicateFileRecord record;
    QByteArray nativePath;
    quint64 device = 0;
    quint64 inode = 0;
};

// The result of one record in a digest pass. A record whose digest could not be made has none.
struct DigestEntry {
    int index = -1; // position of the record in the pass
    Sha256Digest digest{};
    bool complete = false; // quick pass only: the quick digest already covers the whole file
};

// The internal steps of the duplicate scan of QORSystemInfo. Everything here runs on the
// duplicates queue, except the digest work, which runs on the four hash workers.
class DuplicateScanner {
public:
    using ProgressRelay = std::function<void(const QString& status, quint64 fileCount, double progress)>;

    explicit DuplicateScanner(QORSystemInfo& engine) : engine_(engine) {}

    QORDuplicateSnapshot buildDuplicateSnapshotFromPaths(const QStringList& paths, quint64 generation,
                                                         const QString& status) const;
    // The whole pipeline on the calling thread; none when the scan was cancelled.
    std::optional<QORDuplicateSnapshot>
    duplicateSnapshotForPaths(const QStringList& paths, quint64 generation,
                              const std::function<void(const QORDuplicateSnapshot&)>& progress);
    std::vector<DuplicateCandidate> collectFileRecordsInPaths(const QStringList& paths, quint64 generation,
                                                              const ProgressRelay& progressReport);
    static double estimatedCollectionProgressForFileCount(quint64 count);
    void deliverDuplicateScanProgressWithPaths(
        const QStringList& paths, quint64 generation, const QString& status, double progress,
        quint64 filesScanned, const std::function<void(const QORDuplicateSnapshot&)>& handler) const;

    using SizeBucket = std::vector<const DuplicateCandidate*>;

    // Appends the groups of one bucket of equally sized files.
    void processDuplicateSizeBucket(const SizeBucket& bucket, quint64 generation,
                                    QList<QORDuplicateGroup>& groups);
    // The same for several buckets at once: one quick pass over all their files and one full
    // pass over every large file whose quick digest collides, so that many small buckets cost
    // two hand-overs to the workers instead of two each. beforeBucket runs for every bucket, in
    // order, before its groups are appended. Returns false when the scan was cancelled.
    bool processDuplicateSizeBuckets(const std::vector<const SizeBucket*>& buckets, quint64 generation,
                                     QList<QORDuplicateGroup>& groups,
                                     const std::function<void()>& beforeBucket);
    // The two digest passes over a list of files, on the hash workers: file i goes to worker
    // i modulo 4. Entries come back in the order of the files; none when the scan was
    // cancelled while the pass ran.
    std::optional<std::vector<DigestEntry>>
    computeContentDigestsForRecords(const std::vector<const DuplicateCandidate*>& records,
                                    quint64 generation);
    std::optional<std::vector<DigestEntry>>
    computeFullDigestsForRecords(const std::vector<const DuplicateCandidate*>& records, quint64 generation);

    // Digests of one file (any thread). Both refuse a file that is no longer the one the walk
    // found or whose size or modification time changed while it was read.
    static std::optional<Sha256Digest> contentDigestForRecord(const DuplicateCandidate& record,
                                                              bool* isComplete);
    static std::optional<Sha256Digest> fullSHA256DigestForFileAtPath(const DuplicateCandidate& record);
    static QString hexStringFromDigest(const QByteArray& bytes);
    static QString hexStringFromDigest(const Sha256Digest& digest);
    static void
    appendDuplicateGroupsFromHashBuckets(const QHash<QByteArray, QList<const DuplicateCandidate*>>& buckets,
                                         quint64 fileSize, QList<QORDuplicateGroup>& groups);

private:
    enum class PassKind { Quick, Full };
    std::optional<std::vector<DigestEntry>>
    runDigestPass(const std::vector<const DuplicateCandidate*>& records, quint64 generation, PassKind kind);
    bool isCancelled(quint64 generation) const;
    // Runs job(worker) once on each of the four hash workers and waits for all of them, calling
    // whileWaiting about every 20 ms. Returns false as soon as the scan is cancelled: the jobs
    // then finish on their own, so they may hold only state they share (shared_ptr) and the
    // engine, never the caller's stack.
    bool runOnHashWorkers(quint64 generation, const std::function<void(int worker)>& job,
                          const std::function<void()>& whileWaiting = {}, int workers = 4);

    QORSystemInfo& engine_;
};

} // namespace qor
