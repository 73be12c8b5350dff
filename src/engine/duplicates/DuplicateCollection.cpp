// Collecting the files of a duplicate scan: resolve each root, read its own entries, walk its
// subfolders side by side, and merge what they found in walk order, each file once.

#include "engine/access/QORPermissionChecker.h"
#include "engine/duplicates/DuplicateScanner.h"
#include "engine/duplicates/WorkerWait.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Walker.h"

#include <QFileInfo>

#include <array>
#include <atomic>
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

// The files met so far in a scan, each counted once however many roots and names reach it.
// Any thread: the walks of a root's subfolders count side by side.
class FileCounter {
public:
    void countOnce(quint64 device, quint64 inode) {
        const FileIdentity id{device, inode};
        Stripe& stripe = stripes_[FileIdentityHash()(id) % stripes_.size()];
        std::lock_guard guard(stripe.mutex);
        if (stripe.seen.insert(id).second) {
            count_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    quint64 count() const { return count_.load(std::memory_order_relaxed); }

private:
    struct Stripe {
        std::mutex mutex;
        std::unordered_set<FileIdentity, FileIdentityHash> seen;
    };
    std::array<Stripe, 16> stripes_;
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
        relay_(QStringLiteral("Scanning folders… %1 files found").arg(QORSystemInfo::formatCount(shown)),
               shown, 0);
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

// A regular file of a walk below `folder` as the scan records it; none for what the scan
// leaves out.
std::optional<DuplicateCandidate> candidateFromEntry(const files::WalkEntry& entry,
                                                     const std::shared_ptr<const files::Folder>& folder) {
    if (entry.type != FileType::Regular || entry.size == 0) {
        return std::nullopt;
    }
    // A name that is not valid UTF-8 has no faithful path text: it could not be opened, shown
    // or moved by that text, so it is left out.
    if (!entry.hasValidUtf8Name()) {
        return std::nullopt;
    }
    const qsizetype folderLength = folder->nativePath() == "/" ? 0 : folder->nativePath().size();
    DuplicateCandidate candidate;
    candidate.folder = folder;
    candidate.relativePath = entry.nativePath.sliced(folderLength + 1);
    candidate.record.path = entry.path();
    candidate.record.bytes = entry.size;
    candidate.record.modificationDate = entry.modificationTime.toDateTime();
    candidate.device = entry.device;
    candidate.inode = entry.inode;
    return candidate;
}

// The folder to walk for a root path, opened; null for a root the scan skips (protected,
// missing, not a folder). A root that is a link to a folder is walked at the folder it names.
std::shared_ptr<const files::Folder> openScanRoot(const QORSystemInfo& engine, const QString& rootPath) {
    const std::optional<QString> url = engine.directoryURLForScanRoot(rootPath);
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
    std::optional<DuplicateCandidate> file;
    size_t subfolder = 0; // index into SubfolderWalks::subfolders when there is no file
};

// The subfolders of one root, walked side by side. The walkers hold it too, so a collection
// that stops waiting (a cancelled scan) leaves them writing into live memory.
struct SubfolderWalks {
    struct Subfolder {
        QByteArray name;
        quint64 device, inode;
    };
    std::shared_ptr<const files::Folder> root;
    std::vector<Subfolder> subfolders;
    std::vector<std::vector<DuplicateCandidate>> found; // per subfolder, in walk order
    std::atomic<size_t> next{0};
    std::shared_ptr<FileCounter> counter;
};

// Reads the root's own entries, counting its files as they are met. False when cancelled.
bool readRootEntries(const QORSystemInfo& engine, quint64 generation, SubfolderWalks& walks,
                     std::vector<RootEntry>& entries, CountReport& report) {
    files::WalkOptions firstLevel = scanWalkOptions();
    firstLevel.maxDepth = 1;
    bool cancelled = false;
    files::walk(*walks.root, firstLevel, [&](const files::WalkEntry& entry) {
        if (engine.isDuplicateScanCancelled(generation)) {
            cancelled = true;
            return files::WalkAction::Stop;
        }
        if (entry.type == FileType::Directory) {
            const QByteArray name = entry.name();
            if (!files::isPackageExtension(files::pathExtension(QString::fromUtf8(name)))) {
                entries.push_back({std::nullopt, walks.subfolders.size()});
                walks.subfolders.push_back({name, entry.device, entry.inode});
            }
        } else if (auto candidate = candidateFromEntry(entry, walks.root)) {
            walks.counter->countOnce(candidate->device, candidate->inode);
            report(walks.counter->count());
            entries.push_back({std::move(candidate), 0});
        }
        return files::WalkAction::Continue;
    });
    return !cancelled;
}

// One walker: takes the next subfolder until none is left. A subfolder that is no longer the
// folder the root's listing named is not walked.
void walkSubfolders(const std::shared_ptr<SubfolderWalks>& walks, const QORSystemInfo& engine,
                    quint64 generation) {
    QOR_CHECK_ON_QUEUE(globalQueue(QualityOfService::Utility));
    const files::WalkOptions options = scanWalkOptions();
    for (size_t index = walks->next++; index < walks->subfolders.size(); index = walks->next++) {
        const SubfolderWalks::Subfolder& subfolder = walks->subfolders[index];
        const std::shared_ptr<const files::Folder> folder =
            walks->root->openChild(subfolder.name, subfolder.device, subfolder.inode);
        if (!folder) {
            continue;
        }
        auto& found = walks->found[index];
        files::walk(*folder, options, [&](const files::WalkEntry& entry) {
            if (engine.isDuplicateScanCancelled(generation)) {
                return files::WalkAction::Stop;
            }
            if (auto candidate = candidateFromEntry(entry, folder)) {
                walks->counter->countOnce(candidate->device, candidate->inode);
                found.push_back(std::move(*candidate));
            }
            return files::WalkAction::Continue;
        });
    }
}

// How many subfolders of a root are walked at the same time: the walks wait on the file system
// more than they compute, so a few more walkers than hash workers keep the disk busy.
constexpr size_t kSubfolderWalkers = 8;

// Walks the root's subfolders on the global utility queue, never on the hash workers, so a new
// scan never waits behind a worker still finishing a cancelled scan's file. False when
// cancelled.
bool walkSubfoldersSideBySide(const std::shared_ptr<SubfolderWalks>& walks, const QORSystemInfo& engine,
                              quint64 generation, CountReport& report) {
    walks->found.resize(walks->subfolders.size());
    const int walkers = static_cast<int>(std::min<size_t>(walks->subfolders.size(), kSubfolderWalkers));
    return WorkerWait::runSideBySide(
        walkers, [](int) { return globalQueue(QualityOfService::Utility); },
        [walks, &engine, generation](int) { walkSubfolders(walks, engine, generation); },
        [&engine, generation] { return engine.isDuplicateScanCancelled(generation); },
        [&] { report(walks->counter->count()); });
}

} // namespace

std::vector<DuplicateCandidate>
DuplicateScanner::collectFileRecordsInPaths(const QStringList& paths, quint64 generation,
                                            const ProgressRelay& progressReport) {
    QOR_CHECK_ON_QUEUE(engine_.duplicateQueue());
    std::vector<DuplicateCandidate> records;
    std::unordered_set<FileIdentity, FileIdentityHash> recorded;
    const auto record = [&](DuplicateCandidate&& candidate) {
        if (recorded.insert(FileIdentity{candidate.device, candidate.inode}).second) {
            records.push_back(std::move(candidate));
        }
    };
    auto counter = std::make_shared<FileCounter>();
    CountReport report(progressReport);
    progressReport(QStringLiteral("Scanning folders for files…"), 0, 0);

    for (const QString& rootPath : paths) {
        if (isCancelled(generation)) {
            break;
        }
        auto walks = std::make_shared<SubfolderWalks>();
        walks->root = openScanRoot(engine_, rootPath);
        walks->counter = counter;
        if (!walks->root) {
            continue;
        }
        std::vector<RootEntry> entries;
        if (!readRootEntries(engine_, generation, *walks, entries, report) ||
            !walkSubfoldersSideBySide(walks, engine_, generation, report)) {
            break;
        }
        for (RootEntry& entry : entries) {
            if (entry.file) {
                record(std::move(*entry.file));
                continue;
            }
            for (DuplicateCandidate& candidate : walks->found[entry.subfolder]) {
                record(std::move(candidate));
            }
        }
        report(counter->count());
    }
    if (!records.empty()) {
        progressReport(QStringLiteral("Found %1 files — comparing duplicates…")
                           .arg(QORSystemInfo::formatCount(records.size())),
                       records.size(), 0);
    }
    return records;
}

} // namespace qor
