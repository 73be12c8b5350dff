// Which files of one size bucket have identical content: SHA-256 digests on the four hash
// workers, a quick pass that reads at most 128 KiB of a large file and a full pass for the
// large files whose quick digests collide.

#include "engine/duplicates/DuplicateScanner.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/files/FileStatus.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qor {

namespace {

constexpr quint64 kQuickWholeFileLimit = 524288; // 512 KiB: digested whole in the quick pass
constexpr quint64 kQuickChunk = 65536;           // head and tail of a larger file
constexpr quint64 kMaxRead = 4194304;            // 4 MiB per read

const EVP_MD* sha256Algorithm() {
    // Fetched once; every context reuses it.
    static const EVP_MD* algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return algorithm;
}

// One SHA-256 context and one read buffer per hash worker thread, reused for every file.
struct WorkerHashState {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::unique_ptr<unsigned char[]> buffer = std::make_unique<unsigned char[]>(kMaxRead);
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

// An open file that is still the one the walk found: same device and inode, a regular file of
// the recorded size. Closed on every path.
class OpenedFile {
public:
    explicit OpenedFile(const DuplicateCandidate& record) {
        // Non-blocking, so that a FIFO put in the file's place cannot stall the worker; links
        // are never followed.
        fd_ =
            ::open(record.nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) {
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<quint64>(st.st_dev) != record.device ||
            static_cast<quint64>(st.st_ino) != record.inode ||
            static_cast<quint64>(st.st_size) != record.record.bytes) {
            close();
            return;
        }
        opened_ = st;
    }
    ~OpenedFile() { close(); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Whether the file kept its size and modification time while it was read, so the digest
    // describes one content.
    bool isUnchanged() const {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 && st.st_size == opened_.st_size &&
               st.st_mtim.tv_sec == opened_.st_mtim.tv_sec && st.st_mtim.tv_nsec == opened_.st_mtim.tv_nsec;
    }

private:
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int fd_ = -1;
    struct stat opened_ {};
};

ssize_t readSome(int fd, unsigned char* buffer, size_t length) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, length);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got;
    }
}

ssize_t preadSome(int fd, unsigned char* buffer, size_t length, off_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, length, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got;
    }
}

// Feeds up to maxBytes from the file's current position: a read that returns nothing (or
// fails) is a failure; a short read is the end of the file.
bool updateSHA256Context(EVP_MD_CTX* context, int fd, quint64 maxBytes, unsigned char* buffer) {
    quint64 remaining = maxBytes;
    while (remaining > 0) {
        const size_t asked = static_cast<size_t>(std::min(remaining, kMaxRead));
        const ssize_t got = readSome(fd, buffer, asked);
        if (got <= 0) {
            return false;
        }
        if (EVP_DigestUpdate(context, buffer, static_cast<size_t>(got)) != 1) {
            return false;
        }
        if (static_cast<size_t>(got) < asked) {
            return true;
        }
        remaining -= static_cast<quint64>(got);
    }
    return true;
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

} // namespace

namespace {

// Opens the file, starts a SHA-256 on the calling worker's context and lets feed(fd, state) put
// the content in; the digest, when feeding worked and the file did not change meanwhile.
template <typename Feed>
std::optional<Sha256Digest> digestFile(const DuplicateCandidate& record, Feed&& feed) {
    OpenedFile file(record);
    if (!file.isOpen()) {
        return std::nullopt;
    }
    WorkerHashState* state = startDigest();
    if (state == nullptr || !feed(file.fd(), *state) || !file.isUnchanged()) {
        return std::nullopt;
    }
    return sha256DigestFromContext(state->context);
}

} // namespace

std::optional<Sha256Digest> DuplicateScanner::contentDigestForRecord(const DuplicateCandidate& record,
                                                                     bool* isComplete) {
    const quint64 bytes = record.record.bytes;
    bool complete = false;
    auto digest = digestFile(record, [&](int fd, WorkerHashState& state) {
        unsigned char sizePrefix[8];
        for (int i = 0; i < 8; ++i) {
            sizePrefix[i] = static_cast<unsigned char>((bytes >> (8 * i)) & 0xff);
        }
        EVP_DigestUpdate(state.context, sizePrefix, sizeof sizePrefix);
        if (bytes <= kQuickWholeFileLimit) {
            complete = true;
            return updateSHA256Context(state.context, fd, bytes, state.buffer.get());
        }
        // The first and the last 64 KiB; an empty tail read is no failure.
        const ssize_t head = preadSome(fd, state.buffer.get(), kQuickChunk, 0);
        if (head <= 0) {
            return false;
        }
        EVP_DigestUpdate(state.context, state.buffer.get(), static_cast<size_t>(head));
        const ssize_t tail =
            preadSome(fd, state.buffer.get(), kQuickChunk, static_cast<off_t>(bytes - kQuickChunk));
        if (tail < 0) {
            return false;
        }
        if (tail > 0) {
            EVP_DigestUpdate(state.context, state.buffer.get(), static_cast<size_t>(tail));
        }
        return true;
    });
    if (digest && isComplete != nullptr) {
        *isComplete = complete;
    }
    return digest;
}

std::optional<Sha256Digest>
DuplicateScanner::fullSHA256DigestForFileAtPath(const DuplicateCandidate& record) {
    return digestFile(record, [&](int fd, WorkerHashState& state) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return updateSHA256Context(state.context, fd, record.record.bytes, state.buffer.get());
    });
}

QString DuplicateScanner::hexStringFromDigest(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

QString DuplicateScanner::hexStringFromDigest(const Sha256Digest& digest) {
    return hexStringFromDigest(digestKey(digest));
}

namespace {

// What one digest pass shares with its workers: copies of the files (the scan's own records may
// be gone when a cancelled pass stops waiting) and one result per file.
struct DigestPass {
    std::vector<DuplicateCandidate> copies;
    std::vector<std::optional<DigestEntry>> results;
};

} // namespace

bool DuplicateScanner::runOnHashWorkers(quint64 generation, const std::function<void(int worker)>& job,
                                        const std::function<void()>& whileWaiting, int workers) {
    struct Waiting {
        std::mutex mutex;
        std::condition_variable finished;
        int pending = 0;
    };
    auto waiting = std::make_shared<Waiting>();
    for (int worker = 0; worker < workers; ++worker) {
        if (isCancelled(generation)) {
            break;
        }
        {
            std::lock_guard guard(waiting->mutex);
            ++waiting->pending;
        }
        engine_.duplicateHashWorkerQueueForIndex(worker)->async([waiting, job, worker] {
            job(worker);
            std::lock_guard guard(waiting->mutex);
            if (--waiting->pending == 0) {
                waiting->finished.notify_all();
            }
        });
    }
    std::unique_lock lock(waiting->mutex);
    while (waiting->pending > 0) {
        waiting->finished.wait_for(lock, std::chrono::milliseconds(20));
        if (waiting->pending > 0 && isCancelled(generation)) {
            return false;
        }
        if (waiting->pending > 0 && whileWaiting) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
    return !isCancelled(generation);
}

std::optional<std::vector<DigestEntry>>
DuplicateScanner::runDigestPass(const std::vector<const DuplicateCandidate*>& records, quint64 generation,
                                PassKind kind) {
    std::vector<DigestEntry> result;
    if (records.empty()) {
        return result;
    }
    auto pass = std::make_shared<DigestPass>();
    pass->copies.reserve(records.size());
    for (const DuplicateCandidate* record : records) {
        pass->copies.push_back(*record);
    }
    pass->results.resize(records.size());

    // File i goes to worker i modulo 4; each worker reads its files one after another, so up to
    // four files are read at the same time. The scan's generation is tested before each file.
    const int fileCount = static_cast<int>(records.size());
    QORSystemInfo& engine = engine_;
    const bool finished = runOnHashWorkers(
        generation,
        [pass, fileCount, generation, kind, &engine](int worker) {
            for (int index = worker; index < fileCount; index += 4) {
                if (engine.isDuplicateScanCancelled(generation)) {
                    break;
                }
                const DuplicateCandidate& file = pass->copies[static_cast<size_t>(index)];
                DigestEntry entry;
                entry.index = index;
                const std::optional<Sha256Digest> digest = kind == PassKind::Quick
                                                               ? contentDigestForRecord(file, &entry.complete)
                                                               : fullSHA256DigestForFileAtPath(file);
                if (digest) {
                    entry.digest = *digest;
                    pass->results[static_cast<size_t>(index)] = entry;
                }
            }
        },
        {}, std::min(fileCount, 4));
    if (!finished) {
        return std::nullopt;
    }
    result.reserve(records.size());
    for (const auto& slot : pass->results) {
        if (slot) {
            result.push_back(*slot);
        }
    }
    return result;
}

std::optional<std::vector<DigestEntry>>
DuplicateScanner::computeContentDigestsForRecords(const std::vector<const DuplicateCandidate*>& records,
                                                  quint64 generation) {
    return runDigestPass(records, generation, PassKind::Quick);
}

std::optional<std::vector<DigestEntry>>
DuplicateScanner::computeFullDigestsForRecords(const std::vector<const DuplicateCandidate*>& records,
                                               quint64 generation) {
    return runDigestPass(records, generation, PassKind::Full);
}

void DuplicateScanner::processDuplicateSizeBucket(const SizeBucket& bucket, quint64 generation,
                                                  QList<QORDuplicateGroup>& groups) {
    if (bucket.size() < 2) {
        return;
    }
    processDuplicateSizeBuckets({&bucket}, generation, groups, {});
}

bool DuplicateScanner::processDuplicateSizeBuckets(const std::vector<const SizeBucket*>& buckets,
                                                   quint64 generation, QList<QORDuplicateGroup>& groups,
                                                   const std::function<void()>& beforeBucket) {
    // The quick pass over the files of every bucket, one after another.
    std::vector<const DuplicateCandidate*> all;
    std::vector<size_t> firstOfBucket;
    for (const SizeBucket* bucket : buckets) {
        firstOfBucket.push_back(all.size());
        all.insert(all.end(), bucket->begin(), bucket->end());
    }
    firstOfBucket.push_back(all.size());
    const auto quick = computeContentDigestsForRecords(all, generation);
    if (!quick) {
        return false;
    }

    // Per bucket, the files keyed by quick digest in the order they first appear. The complete
    // flag depends on the size alone; the bucket's last entry stands for it.
    struct BucketDigests {
        QHash<QByteArray, QList<const DuplicateCandidate*>> byQuickDigest;
        QList<QByteArray> order;
        bool complete = false;
    };
    std::vector<BucketDigests> perBucket(buckets.size());
    size_t bucketIndex = 0;
    for (const DigestEntry& entry : *quick) {
        const auto position = static_cast<size_t>(entry.index);
        while (position >= firstOfBucket[bucketIndex + 1]) {
            ++bucketIndex;
        }
        BucketDigests& digests = perBucket[bucketIndex];
        const QByteArray key = digestKey(entry.digest);
        auto it = digests.byQuickDigest.find(key);
        if (it == digests.byQuickDigest.end()) {
            digests.order.append(key);
            it = digests.byQuickDigest.insert(key, {});
        }
        it->append(all[position]);
        digests.complete = entry.complete;
    }

    // Large files whose quick digests collide are read in full, all in one pass.
    std::vector<const DuplicateCandidate*> fullRecords;
    std::vector<size_t> fullRecordBucket;
    for (size_t b = 0; b < perBucket.size(); ++b) {
        if (perBucket[b].complete) {
            continue;
        }
        for (const QByteArray& key : std::as_const(perBucket[b].order)) {
            const auto& records = perBucket[b].byQuickDigest[key];
            if (records.size() < 2) {
                continue;
            }
            for (const DuplicateCandidate* record : records) {
                fullRecords.push_back(record);
                fullRecordBucket.push_back(b);
            }
        }
    }
    std::vector<QHash<QByteArray, QList<const DuplicateCandidate*>>> finalBuckets(buckets.size());
    if (!fullRecords.empty()) {
        const auto full = computeFullDigestsForRecords(fullRecords, generation);
        if (!full) {
            return false;
        }
        for (const DigestEntry& entry : *full) {
            const auto position = static_cast<size_t>(entry.index);
            finalBuckets[fullRecordBucket[position]][digestKey(entry.digest)].append(fullRecords[position]);
        }
    }

    for (size_t b = 0; b < perBucket.size(); ++b) {
        if (beforeBucket) {
            beforeBucket();
        }
        if (perBucket[b].complete) {
            // A quick digest with one file is dropped: that file has no copy.
            for (const QByteArray& key : std::as_const(perBucket[b].order)) {
                const auto& records = perBucket[b].byQuickDigest[key];
                if (records.size() >= 2) {
                    finalBuckets[b].insert(key, records);
                }
            }
        }
        appendDuplicateGroupsFromHashBuckets(finalBuckets[b], buckets[b]->front()->record.bytes, groups);
    }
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
            copies.append(candidate->record);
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
        group.categoryType =
            QORSystemInfo::duplicateCategoryForExtension(files::pathExtension(group.fileName));
        group.files = std::move(copies);
        groups.append(std::move(group));
    }
}

} // namespace qor
