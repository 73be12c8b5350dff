// Which files of the size buckets have identical content: SHA-256 digests on the hash workers,
// a quick pass that reads at most 128 KiB of a large file and a full pass for the large files
// whose quick digests collide.

#include "engine/core/WorkerWait.h"
#include "engine/duplicates/DuplicateScanner.h"

#include "engine/duplicates/DuplicatePipeline.h"
#include "platform/dispatch/QueueChecks.h"
#include "platform/files/FilePaths.h"
#include "platform/files/OpenedRegularFile.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace qor {

namespace {

// At most 256 KiB per read: each hash worker keeps one buffer of this size for the life of the
// program, and larger reads gain little once the read-ahead streams the file.
constexpr qint64 kMaxRead = 262144;

std::function<void(const QString&)>& beforeDigestHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

const EVP_MD* sha256Algorithm() {
    // Fetched once; every context reuses it.
    static const EVP_MD* algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return algorithm;
}

// One SHA-256 context and one read buffer per hash worker thread, reused for every file. The
// buffer is left uninitialised: every byte hashed was read into it first.
struct WorkerHashState {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::unique_ptr<unsigned char[]> buffer{new unsigned char[kMaxRead]};
    ~WorkerHashState() { EVP_MD_CTX_free(context); }
};

// The calling worker's state with its context started on a new SHA-256; null when OpenSSL
// cannot start one.
WorkerHashState* startDigest() {
    thread_local WorkerHashState state;
    if (state.context == nullptr || EVP_DigestInit_ex(state.context, sha256Algorithm(), nullptr) != 1) {
        return nullptr;
    }
    return &state;
}

// Feeds up to maxBytes from the file's current position: a read that returns nothing (or
// fails) is a failure; a short read is the end of the file.
bool updateSHA256Context(EVP_MD_CTX* context, files::OpenedRegularFile& file, quint64 maxBytes,
                         unsigned char* buffer) {
    quint64 remaining = maxBytes;
    while (remaining > 0) {
        const qint64 asked = static_cast<qint64>(std::min<quint64>(remaining, kMaxRead));
        const qint64 got = file.read(buffer, asked);
        if (got <= 0 || EVP_DigestUpdate(context, buffer, static_cast<size_t>(got)) != 1) {
            return false;
        }
        if (got < asked) {
            return true;
        }
        remaining -= static_cast<quint64>(got);
    }
    return true;
}

// Feeds up to `length` bytes at `offset`; false on a read error, or when nothing came back and
// `required` says something must.
bool updateSHA256ContextAt(EVP_MD_CTX* context, files::OpenedRegularFile& file, qint64 offset, qint64 length,
                           unsigned char* buffer, bool required) {
    const qint64 got = file.readAt(buffer, length, offset);
    if (got < 0 || (got == 0 && required)) {
        return false;
    }
    return got == 0 || EVP_DigestUpdate(context, buffer, static_cast<size_t>(got)) == 1;
}

std::optional<Sha256Digest> sha256DigestFromContext(EVP_MD_CTX* context) {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1 || length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

QByteArray digestKey(const Sha256Digest& digest) {
    return QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(digest.size()));
}

// Opens the file the walk found, starts a SHA-256 on the calling worker's context and lets
// feed(file, state) put the content in; the digest, when feeding worked and the file did not
// change meanwhile.
//
// The descriptor's status is read twice: at the open, to know it is the file the walk found
// before anything of it is read, and after the reads, to know its size and date did not move
// while it was read. One status after the reads would have to compare with the walk's date, and
// so would also refuse a file that changed before it was opened, which is digested as it is now.
template <typename Feed>
std::optional<Sha256Digest> digestFile(const DuplicateCandidate& record, Feed&& feed) {
    if (const auto& hook = beforeDigestHook()) {
        hook(record.path());
    }
    if (!record.folder) {
        return std::nullopt;
    }
    auto file = files::OpenedRegularFile::openBeneath(*record.folder, record.relativePath,
                                                      {record.device, record.inode, record.bytes});
    if (!file) {
        return std::nullopt;
    }
    WorkerHashState* state = startDigest();
    if (state == nullptr || !feed(*file, *state) || !file->isUnchangedSinceOpen()) {
        return std::nullopt;
    }
    return sha256DigestFromContext(state->context);
}

} // namespace

void DuplicateScanner::setBeforeDigestHookForTesting(std::function<void(const QString& path)> hook) {
    beforeDigestHook() = std::move(hook);
}

std::optional<Sha256Digest> DuplicateScanner::contentDigestForRecord(const DuplicateCandidate& record,
                                                                     bool* isComplete) {
    const quint64 bytes = record.bytes;
    const bool complete = bytes <= kQuickWholeFileLimit;
    auto digest = digestFile(record, [&](files::OpenedRegularFile& file, WorkerHashState& state) {
        unsigned char sizePrefix[8];
        for (int i = 0; i < 8; ++i) {
            sizePrefix[i] = static_cast<unsigned char>((bytes >> (8 * i)) & 0xff);
        }
        EVP_DigestUpdate(state.context, sizePrefix, sizeof sizePrefix);
        if (complete) {
            return updateSHA256Context(state.context, file, bytes, state.buffer.get());
        }
        // The first and the last 64 KiB; an empty tail read is no failure.
        constexpr qint64 chunk = static_cast<qint64>(kQuickPassChunk);
        return updateSHA256ContextAt(state.context, file, 0, chunk, state.buffer.get(), true) &&
               updateSHA256ContextAt(state.context, file, static_cast<qint64>(bytes) - chunk, chunk,
                                     state.buffer.get(), false);
    });
    if (digest && isComplete != nullptr) {
        *isComplete = complete;
    }
    return digest;
}

std::optional<Sha256Digest>
DuplicateScanner::fullSHA256DigestForFileAtPath(const DuplicateCandidate& record) {
    return digestFile(record, [&](files::OpenedRegularFile& file, WorkerHashState& state) {
        file.adviseSequentialReading();
        return updateSHA256Context(state.context, file, record.bytes, state.buffer.get());
    });
}

QString DuplicateScanner::hexStringFromDigest(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

QString DuplicateScanner::hexStringFromDigest(const Sha256Digest& digest) {
    return hexStringFromDigest(digestKey(digest));
}

namespace {

using SizeBucket = DuplicateScanner::SizeBucket;

enum class PassKind { Quick, Full };

// What one digest pass shares with its workers: the files (and the owner of the scan's records,
// which a cancelled pass that stops waiting would otherwise let go under them), one result per
// file, and per bucket the number of its files still to digest. The files of a bucket lie side
// by side.
struct DigestPass {
    PassKind kind = PassKind::Quick;
    std::shared_ptr<const void> recordsOwner;
    std::vector<const DuplicateCandidate*> files;
    std::vector<std::optional<DigestEntry>> results;
    std::vector<size_t> bucketOfFile;
    std::vector<size_t> firstOfBucket; // one more than there are buckets: the end
    std::unique_ptr<std::atomic<int>[]> pendingInBucket;
    std::mutex finishedMutex;
    std::vector<size_t> finished;

    // files and their buckets, bucket by bucket in ascending order.
    DigestPass(PassKind passKind, std::shared_ptr<const void> owner,
               std::vector<const DuplicateCandidate*> passFiles, std::vector<size_t> bucketOf, size_t buckets)
        : kind(passKind), recordsOwner(std::move(owner)), files(std::move(passFiles)), results(files.size()),
          bucketOfFile(std::move(bucketOf)), firstOfBucket(buckets + 1, 0),
          pendingInBucket(new std::atomic<int>[buckets + 1]) {
        std::vector<int> counts(buckets, 0);
        for (const size_t bucket : bucketOfFile) {
            ++counts[bucket];
        }
        for (size_t b = 0; b < buckets; ++b) {
            pendingInBucket[b] = counts[b];
            firstOfBucket[b + 1] = firstOfBucket[b] + static_cast<size_t>(counts[b]);
        }
    }

    // The buckets whose files have all been digested since the last call, in the order they
    // finished. Any thread.
    std::vector<size_t> takeFinishedBuckets() {
        std::lock_guard guard(finishedMutex);
        return std::exchange(finished, {});
    }

    // On a hash worker: the digest of file `index` into its slot; the file's bucket is finished
    // when this was its last file.
    void digestFile(int index) {
        const auto slot = static_cast<size_t>(index);
        const DuplicateCandidate& file = *files[slot];
        DigestEntry entry;
        const std::optional<Sha256Digest> digest =
            kind == PassKind::Quick ? DuplicateScanner::contentDigestForRecord(file, &entry.complete)
                                    : DuplicateScanner::fullSHA256DigestForFileAtPath(file);
        if (digest) {
            entry.digest = *digest;
            results[slot] = entry;
        }
        const size_t bucket = bucketOfFile[slot];
        if (pendingInBucket[bucket].fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard guard(finishedMutex); // also orders the slots before the reader
            finished.push_back(bucket);
        }
    }

    // The digests of a finished bucket, with the index of the file each belongs to.
    template <typename Add> void forEachDigestOfBucket(size_t bucket, Add&& add) const {
        for (size_t i = firstOfBucket[bucket]; i < firstOfBucket[bucket + 1]; ++i) {
            if (results[i]) {
                add(i, *results[i]);
            }
        }
    }
};

// Runs the pass: file i on hash worker i modulo the worker count, each worker through its files
// in index order, the generation tested before each file. whileWaiting runs on the calling
// thread as buckets finish. False when the scan was cancelled.
bool runDigestPass(DuplicatePipeline& pipeline, const std::shared_ptr<DigestPass>& pass, quint64 generation,
                   const std::function<void()>& whileWaiting) {
    const int fileCount = static_cast<int>(pass->files.size());
    return WorkerWait::runSideBySide(
        std::min(fileCount, DuplicatePipeline::kHashWorkerCount),
        [&pipeline](int worker) { return pipeline.hashWorkerQueueForIndex(worker); },
        [pass, fileCount, generation, &pipeline](int worker) {
            QOR_CHECK_ON_QUEUE(pipeline.hashWorkerQueueForIndex(worker));
            for (int index = worker; index < fileCount; index += DuplicatePipeline::kHashWorkerCount) {
                if (pipeline.isDuplicateScanCancelled(generation)) {
                    break;
                }
                pass->digestFile(index);
            }
        },
        [&pipeline, generation] { return pipeline.isDuplicateScanCancelled(generation); }, whileWaiting);
}

// The digests of one size bucket's files, kept as a flat list in the order they came in (a
// table per bucket would cost more than the bucket's files); the files of each digest are looked
// up when needed.
struct DigestBuckets {
    std::vector<std::pair<Sha256Digest, const DuplicateCandidate*>> entries;

    void add(const Sha256Digest& digest, const DuplicateCandidate* file) {
        entries.emplace_back(digest, file);
    }

    // The files of every digest that two or more share, digests in the order each first came in,
    // files in the order they came in.
    std::vector<std::pair<Sha256Digest, std::vector<const DuplicateCandidate*>>> collisions() const {
        std::vector<size_t> order(entries.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t x, size_t y) { return entries[x].first < entries[y].first; });
        std::vector<std::pair<size_t, std::vector<const DuplicateCandidate*>>> runs; // first index, files
        for (size_t start = 0; start < order.size();) {
            size_t end = start + 1;
            while (end < order.size() && entries[order[end]].first == entries[order[start]].first) {
                ++end;
            }
            if (end - start >= 2) {
                auto& run = runs.emplace_back(order[start], std::vector<const DuplicateCandidate*>());
                for (size_t i = start; i < end; ++i) {
                    run.second.push_back(entries[order[i]].second);
                }
            }
            start = end;
        }
        std::sort(runs.begin(), runs.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<std::pair<Sha256Digest, std::vector<const DuplicateCandidate*>>> result;
        result.reserve(runs.size());
        for (auto& [first, files] : runs) {
            result.emplace_back(entries[first].first, std::move(files));
        }
        return result;
    }
    bool hasCollision() const { return !collisions().empty(); }
    // The same as the dictionary the groups are made from.
    QHash<QByteArray, QList<const DuplicateCandidate*>> byDigest() const {
        QHash<QByteArray, QList<const DuplicateCandidate*>> table;
        for (const auto& [digest, files] : collisions()) {
            table.insert(digestKey(digest), QList<const DuplicateCandidate*>(files.begin(), files.end()));
        }
        return table;
    }
};

// The quick and full passes over a batch of buckets, settling each bucket as soon as the
// digests it needs are in.
class BatchComparison {
public:
    BatchComparison(DuplicatePipeline& pipeline, const std::vector<const SizeBucket*>& buckets,
                    std::shared_ptr<const void> recordsOwner, quint64 generation,
                    const std::function<void(size_t)>& bucketSettled)
        : pipeline_(pipeline), buckets_(buckets), recordsOwner_(std::move(recordsOwner)),
          generation_(generation), bucketSettled_(bucketSettled), quick_(buckets.size()),
          full_(buckets.size()), needsFullPass_(buckets.size(), false) {}

    bool run() { return runQuickPass() && runFullPass(); }

    void appendGroups(QList<QORDuplicateGroup>& groups) const {
        for (size_t b = 0; b < buckets_.size(); ++b) {
            const DigestBuckets& final = needsFullPass_[b] ? full_[b] : quick_[b];
            DuplicateScanner::appendDuplicateGroupsFromHashBuckets(final.byDigest(),
                                                                   buckets_[b]->front()->bytes, groups);
        }
    }

private:
    // One pass over the files of the given buckets (all of a bucket's files, or only those
    // that need it); onBucketDone(b) for each bucket whose files are all digested, once.
    bool runPass(PassKind kind, const std::vector<SizeBucket>& filesOfBucket,
                 const std::function<void(const DigestPass&, const std::vector<const DuplicateCandidate*>&,
                                          size_t)>& onBucketDone) {
        std::vector<const DuplicateCandidate*> files;
        std::vector<size_t> bucketOf;
        for (size_t b = 0; b < filesOfBucket.size(); ++b) {
            files.insert(files.end(), filesOfBucket[b].begin(), filesOfBucket[b].end());
            bucketOf.insert(bucketOf.end(), filesOfBucket[b].size(), b);
        }
        if (files.empty()) {
            return true;
        }
        auto pass = std::make_shared<DigestPass>(kind, recordsOwner_, std::move(files), std::move(bucketOf),
                                                 buckets_.size());
        const auto handleDoneBuckets = [&] {
            for (const size_t b : pass->takeFinishedBuckets()) {
                onBucketDone(*pass, pass->files, b);
            }
        };
        if (!runDigestPass(pipeline_, pass, generation_, handleDoneBuckets)) {
            return false;
        }
        handleDoneBuckets();
        return true;
    }

    // Every file of every bucket; a bucket is settled when its quick digests decide it (whole
    // files, or no two alike), else it waits for the full pass.
    bool runQuickPass() {
        std::vector<SizeBucket> filesOfBucket;
        for (const SizeBucket* bucket : buckets_) {
            filesOfBucket.push_back(*bucket);
        }
        return runPass(PassKind::Quick, filesOfBucket,
                       [this](const DigestPass& pass, const auto& files, size_t b) {
                           bool complete = false;
                           pass.forEachDigestOfBucket(b, [&](size_t i, const DigestEntry& entry) {
                               quick_[b].add(entry.digest, files[i]);
                               complete = entry.complete;
                           });
                           if (complete || !quick_[b].hasCollision()) {
                               settle(b);
                           } else {
                               needsFullPass_[b] = true;
                           }
                       });
    }

    // Large files whose quick digests collide are read in full, all in one pass.
    bool runFullPass() {
        std::vector<std::vector<const DuplicateCandidate*>> collidingOfBucket(buckets_.size());
        std::vector<SizeBucket> filesOfBucket(buckets_.size());
        for (size_t b = 0; b < buckets_.size(); ++b) {
            if (!needsFullPass_[b]) {
                continue;
            }
            for (const auto& [digest, colliding] : quick_[b].collisions()) {
                collidingOfBucket[b].insert(collidingOfBucket[b].end(), colliding.begin(), colliding.end());
            }
            filesOfBucket[b] = collidingOfBucket[b];
        }
        return runPass(PassKind::Full, filesOfBucket,
                       [this](const DigestPass& pass, const auto& files, size_t b) {
                           pass.forEachDigestOfBucket(b, [&](size_t i, const DigestEntry& entry) {
                               full_[b].add(entry.digest, files[i]);
                           });
                           settle(b);
                       });
    }

    void settle(size_t bucket) {
        if (bucketSettled_) {
            bucketSettled_(bucket);
        }
    }

    DuplicatePipeline& pipeline_;
    const std::vector<const SizeBucket*>& buckets_;
    std::shared_ptr<const void> recordsOwner_;
    quint64 generation_;
    const std::function<void(size_t)>& bucketSettled_;
    std::vector<DigestBuckets> quick_, full_;
    std::vector<bool> needsFullPass_;
};

} // namespace

bool DuplicateScanner::processDuplicateSizeBuckets(const std::vector<const SizeBucket*>& buckets,
                                                   const std::shared_ptr<const void>& recordsOwner,
                                                   quint64 generation, QList<QORDuplicateGroup>& groups,
                                                   const std::function<void(size_t bucket)>& bucketSettled) {
    QOR_CHECK_ON_QUEUE(pipeline_.duplicateQueue());
    BatchComparison comparison(pipeline_, buckets, recordsOwner, generation, bucketSettled);
    if (!comparison.run()) {
        return false;
    }
    comparison.appendGroups(groups);
    return true;
}

void DuplicateScanner::appendDuplicateGroupsFromHashBuckets(
    const QHash<QByteArray, QList<const DuplicateCandidate*>>& buckets, quint64 fileSize,
    QList<QORDuplicateGroup>& groups) {
    for (auto it = buckets.begin(); it != buckets.end(); ++it) {
        if (it->size() < 2) {
            continue;
        }
        QList<QORDuplicateFileRecord> copies;
        copies.reserve(it->size());
        for (const DuplicateCandidate* candidate : *it) {
            copies.append(candidate->fileRecord());
        }
        std::sort(copies.begin(), copies.end(),
                  [](const QORDuplicateFileRecord& a, const QORDuplicateFileRecord& b) {
                      if (a.modificationDate != b.modificationDate) {
                          return a.modificationDate > b.modificationDate;
                      }
                      return a.path < b.path;
                  });
        QORDuplicateGroup group;
        group.hashKey = hexStringFromDigest(it.key());
        group.fileName = files::lastPathComponent(copies.first().path);
        group.fileSize = fileSize;
        group.reclaimableBytes = static_cast<quint64>(copies.size() - 1) * fileSize;
        group.categoryType = DuplicatePipeline::categoryForExtension(files::pathExtension(group.fileName));
        group.files = std::move(copies);
        groups.append(std::move(group));
    }
}

} // namespace qor
