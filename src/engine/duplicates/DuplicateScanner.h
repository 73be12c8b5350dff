#pragma once

#include "engine/duplicates/QORDuplicateRecords.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Folder.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qor {

class DuplicatePipeline;

// A 32-byte SHA-256 value.
using Sha256Digest = std::array<unsigned char, 32>;

// Files of at most this size are digested whole in the quick pass; larger ones by their first
// and last kQuickPassChunk bytes.
inline constexpr quint64 kQuickWholeFileLimit = 524288;
inline constexpr quint64 kQuickPassChunk = 65536;
// The bytes the quick pass reads of a file of this size.
constexpr quint64 quickPassBytesForFileSize(quint64 size) {
    return size <= kQuickWholeFileLimit ? size : 2 * kQuickPassChunk;
}

// What the duplicate pipeline keeps of a file the walk found: where it lies (beneath a folder
// the walk opened and checked, so the digests never follow a path that changed under them),
// which file it is (device and inode at the walk), and its size and date as the walk met them.
// The path stays the bytes the walk met; its text is decoded only for the files that end up in
// a group.
struct DuplicateCandidate {
    std::shared_ptr<const files::Folder> folder;
    // Below folder. The collection's records point into its stores (NUL-terminated there) and
    // own no copy.
    QByteArray relativePath;
    quint64 bytes = 0;
    FileTime modificationTime;
    quint64 device = 0;
    quint64 inode = 0;

    // The folder's path and the relative path: the root path as given plus the path below it.
    QByteArray nativePath() const;
    QString path() const;
    // The public record of the file, made when it joins a group.
    QORDuplicateFileRecord fileRecord() const;
};

// The records of a collection in walk order, each file once. They lie in the collection's
// stores, which `owner` keeps alive: whoever reads the records holds it (the hash workers too).
struct CollectedFiles {
    std::vector<const DuplicateCandidate*> records;
    std::shared_ptr<const void> owner;
};

// The result of one record in a digest pass. A record whose digest could not be made has none.
struct DigestEntry {
    Sha256Digest digest{};
    bool complete = false; // quick pass only: the quick digest already covers the whole file
};

// The internal steps of one duplicate scan of its pipeline. Everything here runs on the
// duplicates queue, except the digest work, which runs on the hash workers, and the walks of a
// root's subfolders, which run side by side on the global utility queue.
class DuplicateScanner {
public:
    using ProgressRelay = std::function<void(const QString& status, quint64 fileCount, double progress)>;
    // The records of one size, in walk order (a stretch of the scan's records sorted by size).
    using SizeBucket = std::span<const DuplicateCandidate* const>;

    explicit DuplicateScanner(DuplicatePipeline& pipeline) : pipeline_(pipeline) {}

    // ----- The pipeline (DuplicateScanner.cpp) -----
    static QORDuplicateSnapshot buildDuplicateSnapshotFromPaths(const QStringList& paths, quint64 generation,
                                                                const QString& status);
    // The whole pipeline on the calling thread; none when the scan was cancelled.
    std::optional<QORDuplicateSnapshot>
    duplicateSnapshotForPaths(const QStringList& paths, quint64 generation,
                              const std::function<void(const QORDuplicateSnapshot&)>& progress);
    static double estimatedCollectionProgressForFileCount(quint64 count);
    void deliverDuplicateScanProgressWithPaths(
        const QStringList& paths, quint64 generation, const QString& status, double progress,
        quint64 filesScanned, const std::function<void(const QORDuplicateSnapshot&)>& handler) const;

    // ----- Collecting the files (DuplicateCollection.cpp) -----
    // The regular files below the roots in walk order, each file once by device and inode.
    CollectedFiles collectFileRecordsInPaths(const QStringList& paths, quint64 generation,
                                             const ProgressRelay& progressReport);

    // ----- Comparing contents (ContentDigests.cpp) -----
    // Appends the groups of several size buckets: one quick pass over all their files and one
    // full pass over every large file whose quick digest collides. bucketSettled(b) runs on the
    // calling thread within about 20 ms of bucket b's digests being done (in the order buckets settle),
    // while the passes still run. recordsOwner owns the records the buckets point into: the hash
    // workers hold it until they end, also after a cancelled pass stopped waiting for them.
    // Returns false when the scan was cancelled.
    bool processDuplicateSizeBuckets(const std::vector<const SizeBucket*>& buckets,
                                     const std::shared_ptr<const void>& recordsOwner, quint64 generation,
                                     QList<QORDuplicateGroup>& groups,
                                     const std::function<void(size_t bucket)>& bucketSettled);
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

    // Tests only: runs on the hash worker before each file's digest is made, with the file's
    // path. Set it while no scan runs; an empty function removes it.
    static void setBeforeDigestHookForTesting(std::function<void(const QString& path)> hook);

private:
    bool isCancelled(quint64 generation) const;

    DuplicatePipeline& pipeline_;
};

} // namespace qor
