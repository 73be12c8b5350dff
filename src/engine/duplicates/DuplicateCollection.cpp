// Collecting the files of a duplicate scan: resolve each root, read its own entries, share its
// folders out among the walkers at every depth, and merge what they found in walk order, each
// file once.

#include "engine/access/QORPermissionChecker.h"
#include "engine/core/SideBySideWalk.h"
#include "engine/duplicates/DuplicatePipeline.h"
#include "engine/duplicates/DuplicateScanner.h"
#include "engine/sysinfo/DisplayFormatting.h"
#include "engine/sysinfo/FolderAccess.h"
#include "platform/dispatch/QueueChecks.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Walker.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_set>

namespace qor {

namespace {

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

// A set of identities in one flat table (open addressing, linear probing): 16 bytes a slot and
// no allocation per file. Not thread-safe.
class FileIdentitySet {
public:
    // False when the identity was in the set already.
    bool insert(const FileIdentity& id) {
        if ((used_ + 1) * 4 > slots_.size() * 3) {
            grow();
        }
        const size_t mask = slots_.size() - 1;
        for (size_t slot = FileIdentityHash()(id) & mask;; slot = (slot + 1) & mask) {
            if (slots_[slot] == kEmpty) {
                slots_[slot] = id;
                ++used_;
                return true;
            }
            if (slots_[slot] == id) {
                return false;
            }
        }
    }

private:
    // No file has this identity: inode numbers never reach the top of their range.
    static constexpr FileIdentity kEmpty{~0ull, ~0ull};

    void grow() {
        std::vector<FileIdentity> old(std::max<size_t>(64, slots_.size() * 2), kEmpty);
        old.swap(slots_);
        used_ = 0;
        for (const FileIdentity& id : old) {
            if (!(id == kEmpty)) {
                insert(id);
            }
        }
    }

    std::vector<FileIdentity> slots_;
    size_t used_ = 0;
};

// The files met so far in a scan, each counted once however many roots and names reach it.
// Any thread: the walks of a root's subfolders count side by side.
class FileCounter {
public:
    void countOnce(quint64 device, quint64 inode) {
        const FileIdentity id{device, inode};
        Stripe& stripe = stripeOf(id);
        std::lock_guard guard(stripe.mutex);
        if (stripe.seen.insert(id)) {
            count_.fetch_add(1, std::memory_order_relaxed);
        } else {
            stripe.metAgain.insert(id);
        }
    }
    quint64 count() const { return count_.load(std::memory_order_relaxed); }
    // Whether the file was met more than once (by two names, or from two roots).
    bool wasMetAgain(const FileIdentity& id) const {
        Stripe& stripe = stripeOf(id);
        std::lock_guard guard(stripe.mutex);
        return stripe.metAgain.contains(id);
    }

private:
    struct Stripe {
        std::mutex mutex;
        FileIdentitySet seen;
        std::unordered_set<FileIdentity, FileIdentityHash> metAgain; // few: hard links, overlapping roots
    };
    Stripe& stripeOf(const FileIdentity& id) const {
        return stripes_[FileIdentityHash()(id) % stripes_.size()];
    }
    mutable std::array<Stripe, 16> stripes_;
    std::atomic<quint64> count_{0};
};

// "Scanning folders… N files found" each time the count passes another hundred. Duplicates
// queue only.
class CountReport {
public:
    explicit CountReport(const DuplicateScanner::ProgressRelay& relay) : relay_(relay) {}
    void operator()(quint64 count) {
        if (count / 100 <= lastHundred_) {
            return;
        }
        lastHundred_ = count / 100;
        const quint64 shown = lastHundred_ * 100;
        relay_(QStringLiteral("Scanning folders… %1 files found").arg(display::formatCount(shown)), shown, 0);
    }

private:
    const DuplicateScanner::ProgressRelay& relay_;
    quint64 lastHundred_ = 0;
};

files::WalkOptions scanWalkOptions() {
    files::WalkOptions options;
    options.skipHidden = true;
    options.skipPackageContents = true;
    return options;
}

// The records one walker makes, where they stay until the scan ends: records never move once
// made (the listings and the size buckets point at them), and the paths below their folders lie
// side by side in large blocks, each followed by a NUL, instead of one allocation a path. Written
// by one thread at a time.
class CandidateStore {
public:
    // A regular file of a walk below `folder` as the scan records it; null for what the scan
    // leaves out.
    const DuplicateCandidate* add(const files::WalkEntry& entry,
                                  const std::shared_ptr<const files::Folder>& folder) {
        if (entry.type != FileType::Regular || entry.size == 0) {
            return nullptr;
        }
        // A name that is not valid UTF-8 has no faithful path text: it could not be opened,
        // shown or moved by that text, so it is left out.
        if (!entry.hasValidUtf8Name()) {
            return nullptr;
        }
        const qsizetype folderLength = folder->nativePath() == "/" ? 0 : folder->nativePath().size();
        DuplicateCandidate& candidate = candidates_.emplace_back();
        candidate.folder = folder;
        candidate.relativePath = keep(QByteArrayView(entry.nativePath).sliced(folderLength + 1));
        candidate.bytes = entry.size;
        candidate.modificationTime = entry.modificationTime;
        candidate.device = entry.device;
        candidate.inode = entry.inode;
        return &candidate;
    }

private:
    static constexpr qsizetype kBlockBytes = 256 * 1024;

    // The bytes copied into a block, NUL-terminated; the array does not own them.
    QByteArray keep(QByteArrayView bytes) {
        const qsizetype needed = bytes.size() + 1;
        if (blocks_.empty() || blockUsed_ + needed > blockSize_) {
            blockSize_ = std::max(kBlockBytes, needed);
            blocks_.emplace_back(new char[static_cast<size_t>(blockSize_)]);
            blockUsed_ = 0;
        }
        char* kept = blocks_.back().get() + blockUsed_;
        std::copy(bytes.begin(), bytes.end(), kept);
        kept[bytes.size()] = '\0';
        blockUsed_ += needed;
        return QByteArray::fromRawData(kept, bytes.size());
    }

    std::deque<DuplicateCandidate> candidates_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    qsizetype blockSize_ = 0, blockUsed_ = 0;
};

// The folder to walk for a root path, opened; null for a root the scan skips (protected,
// missing, not a folder). A root that is a link to a folder is walked at the folder it names.
std::shared_ptr<const files::Folder> openScanRoot(const DuplicatePipeline& pipeline,
                                                  const QString& rootPath) {
    const std::optional<QString> url = pipeline.folders().directoryURLForScanRoot(rootPath);
    if (!url) {
        return nullptr;
    }
    QString root = *url;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) {
        root.chop(1);
    }
    if (const auto link = files::status(root); link && link->isSymbolicLink()) {
        root = QFileInfo(root).canonicalFilePath();
        if (root.isEmpty()) {
            return nullptr;
        }
    }
    bool isDirectory = false;
    if (!QORPermissionChecker::URLExists(root, &isDirectory) || !isDirectory) {
        return nullptr;
    }
    return files::Folder::open(root);
}

// A root's own entries in walk order: files, and subfolders whose trees are walked later.
struct RootEntry {
    const DuplicateCandidate* file = nullptr;
    size_t subfolder = 0; // index of the walked subfolder when there is no file
};

// What the walk found in one listing, in walk order: its files, and where the folders it
// shared out come among them.
struct Listing {
    std::vector<const DuplicateCandidate*> files;
    struct SharedOut {
        size_t filesBefore;
        size_t listing;
    };
    std::vector<SharedOut> sharedOut;
};

// What the walks of a root's subfolders find, per listing, and the records of the root's
// files: the root's own in rootStore, those below in the store of the worker that met them. The
// walkers hold it too, so a collection that stops waiting (a cancelled scan) leaves them writing
// into live memory; the hash workers hold it through the scan's records. Each listing is written
// by one worker at a time; listings never move once made.
struct SubfolderFindings {
    explicit SubfolderFindings(int workers)
        : lastListingOfWorker(static_cast<size_t>(workers)), storeOfWorker(static_cast<size_t>(workers)) {}

    // The listing, made when first met; the worker's last one is found without the lock.
    Listing& listingAt(size_t index, int worker) {
        auto& [lastIndex, last] = lastListingOfWorker[static_cast<size_t>(worker)];
        if (last == nullptr || lastIndex != index) {
            std::lock_guard guard(mutex);
            while (listings.size() <= index) {
                listings.emplace_back();
            }
            lastIndex = index;
            last = &listings[index];
        }
        return *last;
    }
    // After the walks: the listing, null when nothing was found in it.
    Listing* found(size_t index) { return index < listings.size() ? &listings[index] : nullptr; }

    std::mutex mutex;
    std::deque<Listing> listings;
    std::vector<std::pair<size_t, Listing*>> lastListingOfWorker;
    std::shared_ptr<FileCounter> counter;
    CandidateStore rootStore;
    std::vector<CandidateStore> storeOfWorker;
};

// Reads the root's own entries, counting its files as they are met. False when cancelled.
bool readRootEntries(const DuplicatePipeline& pipeline, quint64 generation, SideBySideWalk& walk,
                     const std::shared_ptr<const files::Folder>& root, SubfolderFindings& findings,
                     std::vector<RootEntry>& entries, CountReport& report) {
    FileCounter& counter = *findings.counter;
    return walk.readRootEntries([&](const files::WalkEntry& entry, std::optional<size_t> subfolder) {
        if (pipeline.isDuplicateScanCancelled(generation)) {
            return files::WalkAction::Stop;
        }
        if (subfolder) {
            entries.push_back({nullptr, *subfolder});
        } else if (const DuplicateCandidate* candidate = findings.rootStore.add(entry, root)) {
            counter.countOnce(candidate->device, candidate->inode);
            report(counter.count());
            entries.push_back({candidate, 0});
        }
        return files::WalkAction::Continue;
    });
}

// How many subfolders of a root are walked at the same time: the walks wait on the file system
// more than they compute, so a few more walkers than hash workers keep the disk busy.
constexpr int kSubfolderWalkers = 8;

// Walks the root's subfolders on the global utility queue, never on the hash workers, so a new
// scan never waits behind a worker still finishing a cancelled scan's file. False when
// cancelled.
bool walkSubfoldersSideBySide(SideBySideWalk& walk, const std::shared_ptr<SubfolderFindings>& findings,
                              const DuplicatePipeline& pipeline, quint64 generation, CountReport& report) {
    return walk.walkSubfolders(
        {kSubfolderWalkers, [](int) { return globalQueue(QualityOfService::Utility); }},
        [findings, &pipeline, generation](const SideBySideWalk::Place& place, const files::WalkEntry& entry) {
            QOR_CHECK_ON_QUEUE(globalQueue(QualityOfService::Utility));
            if (pipeline.isDuplicateScanCancelled(generation)) {
                return files::WalkAction::Stop;
            }
            Listing& listing = findings->listingAt(place.listing, place.worker);
            if (place.sharedOut) {
                listing.sharedOut.push_back({listing.files.size(), *place.sharedOut});
            } else if (const DuplicateCandidate* candidate =
                           findings->storeOfWorker[static_cast<size_t>(place.worker)].add(entry,
                                                                                          place.folder)) {
                findings->counter->countOnce(candidate->device, candidate->inode);
                listing.files.push_back(candidate);
            }
            return files::WalkAction::Continue;
        },
        [&pipeline, generation] { return pipeline.isDuplicateScanCancelled(generation); },
        [&] { report(findings->counter->count()); });
}

// What one root gave: its own entries in walk order and its subfolders' findings.
struct RootFindings {
    std::vector<RootEntry> entries;
    std::shared_ptr<SubfolderFindings> subfolders;
};

// Hands the files of a listing and of the listings it shared out to `record` in walk order,
// emptying them. One frame per shared-out folder being merged, never a call per level.
template <typename Record>
void mergeListing(SubfolderFindings& findings, size_t first, const Record& record) {
    struct Frame {
        Listing* listing;
        size_t file = 0, sharedOut = 0;
    };
    std::vector<Frame> frames;
    if (Listing* listing = findings.found(first)) {
        frames.push_back({listing});
    }
    while (!frames.empty()) {
        Frame& top = frames.back();
        Listing& listing = *top.listing;
        if (top.sharedOut < listing.sharedOut.size() &&
            listing.sharedOut[top.sharedOut].filesBefore == top.file) {
            Listing* next = findings.found(listing.sharedOut[top.sharedOut++].listing);
            if (next) {
                frames.push_back({next});
            }
        } else if (top.file < listing.files.size()) {
            record(listing.files[top.file++]);
        } else {
            listing = Listing();
            frames.pop_back();
        }
    }
}

// The records of all roots in walk order, each file once: only the files met more than once
// need a look at what was recorded before. The listings are emptied as they are merged; the
// records stay in the roots' stores.
std::vector<const DuplicateCandidate*> mergeInWalkOrder(std::vector<RootFindings>& roots,
                                                        const FileCounter& counter) {
    size_t total = 0;
    for (const RootFindings& root : roots) {
        total += root.entries.size();
        for (const Listing& listing : root.subfolders->listings) {
            total += listing.files.size();
        }
    }
    std::vector<const DuplicateCandidate*> records;
    records.reserve(std::min<size_t>(total, counter.count()));
    std::unordered_set<FileIdentity, FileIdentityHash> recordedAgain;
    const auto record = [&](const DuplicateCandidate* candidate) {
        const FileIdentity id{candidate->device, candidate->inode};
        if (!counter.wasMetAgain(id) || recordedAgain.insert(id).second) {
            records.push_back(candidate);
        }
    };
    for (RootFindings& root : roots) {
        for (RootEntry& entry : root.entries) {
            if (entry.file) {
                record(entry.file);
            } else {
                mergeListing(*root.subfolders, entry.subfolder, record);
            }
        }
        std::vector<RootEntry>().swap(root.entries);
        root.subfolders->listings.clear();
    }
    return records;
}

} // namespace

QByteArray DuplicateCandidate::nativePath() const {
    const QByteArray& folderPath = folder ? folder->nativePath() : QByteArray();
    return (folderPath == "/" ? QByteArray() : folderPath) + '/' + relativePath;
}

QString DuplicateCandidate::path() const {
    return QFile::decodeName(nativePath());
}

QORDuplicateFileRecord DuplicateCandidate::fileRecord() const {
    return {path(), bytes, modificationTime.toDateTime(), device, inode};
}

CollectedFiles DuplicateScanner::collectFileRecordsInPaths(const QStringList& paths, quint64 generation,
                                                           const ProgressRelay& progressReport) {
    QOR_CHECK_ON_QUEUE(pipeline_.duplicateQueue());
    auto counter = std::make_shared<FileCounter>();
    CountReport report(progressReport);
    progressReport(QStringLiteral("Scanning folders for files…"), 0, 0);

    std::vector<RootFindings> roots;
    for (const QString& rootPath : paths) {
        if (isCancelled(generation)) {
            break;
        }
        const std::shared_ptr<const files::Folder> root = openScanRoot(pipeline_, rootPath);
        if (!root) {
            continue;
        }
        SideBySideWalk walk(root, scanWalkOptions());
        RootFindings& findings = roots.emplace_back();
        findings.subfolders = std::make_shared<SubfolderFindings>(kSubfolderWalkers);
        findings.subfolders->counter = counter;
        // A cancelled scan keeps nothing: walkers that still run may write into its findings.
        if (!readRootEntries(pipeline_, generation, walk, root, *findings.subfolders, findings.entries,
                             report) ||
            !walkSubfoldersSideBySide(walk, findings.subfolders, pipeline_, generation, report)) {
            return {};
        }
        report(counter->count());
    }
    CollectedFiles collected;
    collected.records = mergeInWalkOrder(roots, *counter);
    // The records are each met once now: the counter's tables go before the digests start.
    auto stores = std::make_shared<std::vector<std::shared_ptr<SubfolderFindings>>>();
    for (RootFindings& root : roots) {
        root.subfolders->counter.reset();
        stores->push_back(std::move(root.subfolders));
    }
    counter.reset();
    collected.owner = std::move(stores);
    if (!collected.records.empty()) {
        progressReport(QStringLiteral("Found %1 files — comparing duplicates…")
                           .arg(display::formatCount(collected.records.size())),
                       collected.records.size(), 0);
    }
    return collected;
}

} // namespace qor
