/*
 * Runs whole duplicate scans over small trees in a temporary folder and checks the groups, counts,
 * progress reports and behaviour on cancel. Most tests write files, call ScanRun::scan, which
 * waits for the completion, and then read the snapshots it kept. Tests about timing replace the
 * clock, or hold up a hash worker, so that the order of events is fixed rather than left to
 * chance. The engine is one shared object, so what a test changes in it has to be undone in
 * cleanup() before the next one starts.
 */
#include "engine/duplicates/DuplicateScanner.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Folder.h"
#include "platform/files/Walker.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QCryptographicHash>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using qor::Environment;

namespace {

// Writes a file with the given content and modification time (seconds since the epoch).
QString writeFileAt(const QString& path, const QByteArray& contents, qint64 modifiedSecs = 1700000000) {
    qor::test::writeFile(path, contents);
    QFile file(path);
    // The time is set after the contents, because writing moves it to the present. ReadWrite keeps
    // what was written, where WriteOnly on its own would truncate the file.
    if (file.open(QIODevice::ReadWrite)) {
        file.setFileTime(QDateTime::fromSecsSinceEpoch(modifiedSecs, Qt::UTC),
                         QFileDevice::FileModificationTime);
    }
    return path;
}

// Repeatable content: byte i is (i * 31 + seed) mod 256, so seed 1 begins 1, 32, 63. Two small
// seeds that differ give files that differ at every position, while the same seed and size give
// identical files.
QByteArray pattern(qint64 size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + seed) & 0xff);
    }
    return bytes;
}

// The size as eight bytes, lowest first: 10000 is 0x2710 and becomes 10 27 followed by six zero
// bytes. The expected key of a small file is the digest of this prefix and then the content.
QByteArray sizePrefix(quint64 size) {
    QByteArray prefix(8, 0);
    for (int i = 0; i < 8; ++i) {
        prefix[i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
    return prefix;
}

QString sha256Hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Runs one scan to its end and keeps every snapshot it delivered.
struct ScanRun {
    // In the order of arrival, which the tests rely on when they index into it.
    QList<QORDuplicateSnapshot> progress;
    // Stays empty until the completion has been called, so it also serves as the sign that the
    // scan is over.
    std::optional<QORDuplicateSnapshot> result;

    static ScanRun scan(const QStringList& paths) {
        // Shared with both callbacks, so one that arrives after the wait has given up still writes
        // into a live object. The caller gets a copy.
        auto run = std::make_shared<ScanRun>();
        QORSystemInfo::shared().scanDuplicatesInPaths(
            paths, [run](const QORDuplicateSnapshot& s) { run->progress << s; },
            [run](const QORDuplicateSnapshot& s) { run->result = s; });
        qor::test::waitUntil([run] { return run->result.has_value(); }, QStringLiteral("the scan's result"));
        return *run;
    }

    // All groups in category order, then in the order within each category. Needs a result to be
    // present, since the optional is dereferenced directly.
    QList<QORDuplicateGroup> groups() const {
        QList<QORDuplicateGroup> all;
        for (const auto& category : result->categories) {
            all += category.groups;
        }
        return all;
    }

    QStringList statuses() const {
        QStringList texts;
        for (const auto& snapshot : progress) {
            // A snapshot without a text still adds an empty string, so positions here match those
            // in progress.
            texts << snapshot.statusText.value_or(QString());
        }
        return texts;
    }
};

// A clock that moves one second on every reading, so no throttled report is ever dropped.
class SteppingClock final : public qor::Clock {
public:
    // Returns the current tick and then moves on: 1800000000 first, 1800000001 next. The counter
    // is mutable because now() is const, and atomic so that readings from several threads each get
    // their own second.
    QDateTime now() const override {
        return QDateTime::fromSecsSinceEpoch(1800000000 + ticks_.fetch_add(1), Qt::UTC);
    }
    // Reads the ticks without advancing them; only now() makes time pass on this clock.
    std::int64_t monotonicNanos() const override { return ticks_.load() * 1000000000ll; }
    void sleepFor(double) override {}
    // Never runs the callback, so code that depends on a scheduled call gets nothing from this
    // clock.
    std::uint64_t schedule(std::int64_t, std::function<void()>) override { return 0; }
    void cancel(std::uint64_t) override {}

private:
    mutable std::atomic<std::int64_t> ticks_{0};
};

// Holds the digest of one file on its hash worker until the test opens the gate.
struct DigestGate {
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex, as is reached; the condition variable announces a change of this flag
    // only.
    bool open = false;
    bool reached = false;

    // Called on the hash workers before a digest. Any other path returns without touching the
    // lock, so only the worker that meets the held file stops. Waiting gives up the mutex, which
    // lets wasReached() and release() in meanwhile, and the predicate lets the worker straight
    // through if the gate is already open.
    void holdIfHeld(const QString& path, const QString& held) {
        if (path != held) {
            return;
        }
        std::unique_lock lock(mutex);
        reached = true;
        changed.wait(lock, [&] { return open; });
    }
    // May be called more than once: the gate stays open, and a second notification finds nobody
    // waiting.
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool wasReached() {
        std::lock_guard lock(mutex);
        return reached;
    }
};

// The filesScanned values of the reports whose text begins with the prefix, in order of arrival;
// reports of other stages are left out.
QList<quint64> countsOfStatus(const ScanRun& run, const QString& prefix) {
    QList<quint64> counts;
    for (const auto& snapshot : run.progress) {
        if (snapshot.statusText.value_or(QString()).startsWith(prefix)) {
            counts << snapshot.filesScanned;
        }
    }
    return counts;
}

} // namespace

class DuplicateScanTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tree_;
    // The tree's path without a trailing slash, so tests append "/name" and can compare whole
    // paths with those in the results.
    QString root_;

private slots:
    void init() {
        tree_ = std::make_unique<QTemporaryDir>(qor::test::session().base + QStringLiteral("/tree-XXXXXX"));
        root_ = tree_->path();
    }

    // Qt Test calls this after each test, also after a failed one, where the failed check has
    // returned early and left a hook or a replaced clock in place. The tree goes last, after the
    // scan that may be reading it has been cancelled.
    void cleanup() {
        qor::DuplicateScanner::setBeforeDigestHookForTesting({});
        QORSystemInfo::shared().cancelDuplicateScan();
        qor::test::restoreSessionEnvironment();
        tree_.reset();
    }

    void emptyPathListGivesAnEmptyResult() {
        const ScanRun run = ScanRun::scan({});
        QVERIFY(run.result);
        QCOMPARE(run.result->filesScanned, quint64(0));
        // The categories are present even when they hold nothing, and their order is fixed. Other
        // tests rely on it when they take index 1 for photos and index 5 for others.
        QCOMPARE(run.result->categories.size(), 6);
        QStringList keys;
        for (const auto& category : run.result->categories) {
            keys << category.categoryType;
            QCOMPARE(category.groupCount, quint64(0));
        }
        QCOMPARE(keys, (QStringList{"images", "photos", "videos", "audios", "archives", "others"}));
        QCOMPARE(run.result->statusText.value_or(QString()), QStringLiteral("No duplicate files found"));
        QCOMPARE(run.result->scanProgress, 1.0);
        QVERIFY(!run.result->isScanning);
        QCOMPARE(run.statuses(),
                 (QStringList{"Preparing scan…", "Scanning folders for files…", "Scanning folders for files…",
                              "Analyzing 0 files for duplicates…", "Finalizing results…"}));
        // The values do not rise steadily: the second scanning report drops from 0.02 to 0.0
        // before the analysis stage begins at 0.42. With no candidates there is no comparing
        // report at all.
        QCOMPARE(run.progress[0].scanProgress, 0.01);
        QCOMPARE(run.progress[1].scanProgress, 0.02);
        QCOMPARE(run.progress[2].scanProgress, 0.0);
        QCOMPARE(run.progress[3].scanProgress, 0.42);
        QCOMPARE(run.progress[4].scanProgress, 0.99);
    }

    void rootsThatAreNotFoldersContributeNothing() {
        // Has an identical twin in a subfolder, so a scan that took the file's parent for a root
        // would find a pair.
        const QString file = writeFileAt(root_ + QStringLiteral("/plain.txt"), "same");
        writeFileAt(root_ + QStringLiteral("/folder/copy.txt"), "same");
        // Must be set before the scan starts. Without it the two equal files in Music would be
        // counted and form a group.
        Environment::setEnforcesPrivacyProtectionForTesting(true);
        const QString music = qor::test::session().home + QStringLiteral("/Music");
        writeFileAt(music + QStringLiteral("/a.mp3"), "tune");
        writeFileAt(music + QStringLiteral("/b.mp3"), "tune");
        // One root of each kind that yields nothing: a plain file, a missing path, an empty string
        // and a protected folder.
        const ScanRun run = ScanRun::scan({file, root_ + QStringLiteral("/missing"), QString(), music});
        QCOMPARE(run.result->filesScanned, quint64(0));
        QCOMPARE(run.result->totalGroupCount, quint64(0));
    }

    void groupsIdenticalContentOnly() {
        const QByteArray content = pattern(10000, 1);
        writeFileAt(root_ + QStringLiteral("/a/old.bin"), content, 1000);
        writeFileAt(root_ + QStringLiteral("/b/newest.bin"), content, 3000);
        writeFileAt(root_ + QStringLiteral("/c/middle.bin"), content, 2000);
        writeFileAt(root_ + QStringLiteral("/same-size-other-content.bin"), pattern(10000, 2));
        writeFileAt(root_ + QStringLiteral("/empty1"), "");
        writeFileAt(root_ + QStringLiteral("/empty2"), "");
        writeFileAt(root_ + QStringLiteral("/single.txt"), "only one");

        const ScanRun run = ScanRun::scan({root_});
        // Three copies, the file of equal size and the single text file; the two empty files are
        // not counted, nor do they form a group.
        QCOMPARE(run.result->filesScanned, quint64(5));
        const auto groups = run.groups();
        QCOMPARE(groups.size(), 1);
        const QORDuplicateGroup& group = groups.first();
        QCOMPARE(group.files.size(), 3);
        // Newest first, by the modification times 3000, 2000 and 1000 given above. The first file
        // also lends the group its name.
        QCOMPARE(group.files[0].path, root_ + QStringLiteral("/b/newest.bin"));
        QCOMPARE(group.files[1].path, root_ + QStringLiteral("/c/middle.bin"));
        QCOMPARE(group.files[2].path, root_ + QStringLiteral("/a/old.bin"));
        // Each copy carries the file the walk met, so a removal can tell it from a replacement.
        for (const QORDuplicateFileRecord& record : group.files) {
            const auto status = qor::files::status(record.path);
            QVERIFY(status);
            QCOMPARE(record.device, status->device);
            QCOMPARE(record.inode, status->inode);
            QCOMPARE(record.bytes, status->size);
            QCOMPARE(record.modificationDate, status->modificationDate);
        }
        QCOMPARE(group.fileName, QStringLiteral("newest.bin"));
        QCOMPARE(group.fileSize, quint64(10000));
        // Every copy but one can go: (3 - 1) * 10000.
        QCOMPARE(group.reclaimableBytes, quint64(20000));
        QCOMPARE(group.categoryType, QStringLiteral("others"));
        // A file of this size is keyed by size prefix and content together, unlike the large files
        // in largeFilesNeedTheFullPass.
        QCOMPARE(group.hashKey, sha256Hex(sizePrefix(10000) + content));
        QCOMPARE(run.result->totalReclaimableBytes, quint64(20000));
        // A text is set only when there is something to say, as with the message for an empty
        // result; with groups found it is absent.
        QVERIFY(!run.result->statusText);
    }

    void categoriesAndOrder() {
        // Newer than its copy, so it comes first and names the group.
        writeFileAt(root_ + QStringLiteral("/IMG_1.JPG"), "photo-bytes", 2000);
        writeFileAt(root_ + QStringLiteral("/IMG_1 copy.JPG"), "photo-bytes", 1000);
        writeFileAt(root_ + QStringLiteral("/notes.txt"), "text-bytes!");
        writeFileAt(root_ + QStringLiteral("/notes2.txt"), "text-bytes!");
        writeFileAt(root_ + QStringLiteral("/Makefile"), "build rules");
        writeFileAt(root_ + QStringLiteral("/sub/Makefile"), "build rules");
        // Three bytes in each of the two smallest pairs, against eleven in the text and Makefile
        // pairs, so size separates them before the names are looked at.
        writeFileAt(root_ + QStringLiteral("/apple"), "abc");
        writeFileAt(root_ + QStringLiteral("/sub/apple"), "abc");
        writeFileAt(root_ + QStringLiteral("/Zebra"), "xyz");
        writeFileAt(root_ + QStringLiteral("/sub/Zebra"), "xyz");

        const ScanRun run = ScanRun::scan({root_});
        const auto& photos = run.result->categories[1];
        QCOMPARE(photos.categoryType, QStringLiteral("photos"));
        QCOMPARE(photos.name, QStringLiteral("Photos"));
        QCOMPARE(photos.symbol, QStringLiteral("photo.on.rectangle"));
        QCOMPARE(photos.groupCount, quint64(1));
        QCOMPARE(photos.groups.first().fileName, QStringLiteral("IMG_1.JPG"));

        const auto& others = run.result->categories[5];
        QStringList names;
        for (const auto& group : others.groups) {
            names << group.fileName;
        }
        // Larger reclaimable first, then names with upper case before lower case.
        QCOMPARE(names, (QStringList{"Makefile", "notes.txt", "Zebra", "apple"}));
        // Each of the four pairs has one spare copy, so each adds its file size once.
        QCOMPARE(others.reclaimableBytes, quint64(11 + 11 + 3 + 3));
        QCOMPARE(run.result->totalGroupCount, quint64(5));
    }

    void hiddenEntriesAndPackageContentsAreNeverRecorded() {
        writeFileAt(root_ + QStringLiteral("/.dotfile"), "hidden content");
        writeFileAt(root_ + QStringLiteral("/.hidden/inside.txt"), "hidden content");
        writeFileAt(root_ + QStringLiteral("/Tool.app/Contents/Resources/a.txt"), "hidden content");
        // Has the same bytes as the three files that must be passed over, so recording any of them
        // would produce a second group.
        writeFileAt(root_ + QStringLiteral("/visible.txt"), "hidden content");
        writeFileAt(root_ + QStringLiteral("/line\nbreak.txt"), "newline name");
        writeFileAt(root_ + QStringLiteral("/line break.txt"), "newline name");
        // These bytes are not valid UTF-8, so no QString can spell the name and the file has to be
        // made with system calls.
        const QByteArray invalid = QFile::encodeName(root_) + "/bad\xff\xfe.txt";
        {
            const int fd = ::open(invalid.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "newline name", 12), ssize_t(12));
            ::close(fd);
        }
        // The file with the odd name is removed before the results are checked, because a failed
        // check returns at once and would leave it behind.
        const ScanRun run = ScanRun::scan({root_});
        ::unlink(invalid.constData()); // the temporary folder cannot remove a name it cannot spell
        // The visible file and the two with a newline or space in the name. The file with the
        // invalid name has their content but is neither counted nor grouped.
        QCOMPARE(run.result->filesScanned, quint64(3));
        const auto groups = run.groups();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().files.size(), 2);
        // Both copies have the same modification time, so either position is accepted.
        QVERIFY(groups.first().files[0].path.contains(QLatin1Char('\n')) ||
                groups.first().files[1].path.contains(QLatin1Char('\n')));
    }

    void oneFileReachedManyWaysIsRecordedOnce() {
        const QString pictures = root_ + QStringLiteral("/Pictures");
        // Has no real copy, only a second name made below. If names were counted instead of files,
        // it would turn up as a duplicate of itself.
        writeFileAt(pictures + QStringLiteral("/lonely.png"), "no copies of me");
        writeFileAt(pictures + QStringLiteral("/pair1.png"), "a real pair");
        writeFileAt(root_ + QStringLiteral("/pair2.png"), "a real pair");
        QVERIFY(::link(QFile::encodeName(pictures + QStringLiteral("/lonely.png")).constData(),
                       QFile::encodeName(root_ + QStringLiteral("/hardlink.png")).constData()) == 0);
        QVERIFY(QFile::link(pictures, root_ + QStringLiteral("/pictures-link")));
        QVERIFY(
            QFile::link(root_ + QStringLiteral("/loop"), root_ + QStringLiteral("/loop"))); // dangling, self
        QVERIFY(QFile::link(root_, pictures + QStringLiteral("/up")));                      // a cycle

        // The roots overlap on purpose: the tree, a folder inside it, the same folder with a
        // trailing slash, and a symbolic link to it.
        const ScanRun run = ScanRun::scan(
            {root_, pictures, pictures + QStringLiteral("/"), root_ + QStringLiteral("/pictures-link")});
        // lonely.png under its two names counts once, and the real pair adds two.
        QCOMPARE(run.result->filesScanned, quint64(3));
        const auto groups = run.groups();
        QCOMPARE(groups.size(), 1);
        // Only the shared beginning is compared, since the test does not fix which of the two
        // files leads the group.
        QCOMPARE(groups.first().fileName.left(4), QStringLiteral("pair"));
        QCOMPARE(groups.first().files.size(), 2);
    }

    void aFileReachedTwiceKeepsThePathOneWalkMeetsFirst() {
        // Each file has a hard link at the root's level, one inside a folder and one in another
        // folder further down the same folder, plus a real copy elsewhere; the group shows the
        // path that a single walk of the root visits first.
        for (int i = 0; i < 12; ++i) {
            // The number keeps the twelve sets apart, so their contents never merge into one
            // group.
            const QByteArray content = "shared content " + QByteArray::number(i);
            const QString inner =
                writeFileAt(root_ + QStringLiteral("/folder%1/inner/f.txt").arg(i), content);
            QVERIFY(::link(QFile::encodeName(inner).constData(),
                           QFile::encodeName(root_ + QStringLiteral("/top%1.txt").arg(i)).constData()) == 0);
            qor::test::makeFolder(root_ + QStringLiteral("/folder%1/side/deeper").arg(i));
            QVERIFY(::link(QFile::encodeName(inner).constData(),
                           QFile::encodeName(root_ + QStringLiteral("/folder%1/side/deeper/g.txt").arg(i))
                               .constData()) == 0);
            // Much older than the default time of the linked file, which therefore always stands
            // first in its group.
            writeFileAt(root_ + QStringLiteral("/copies/c%1.txt").arg(i), content, 1000);
        }
        // The expected answer, taken from a plain walk: an inode already present is not
        // overwritten, so each keeps the first path met.
        QHash<quint64, QString> firstPathOfInode;
        qor::files::WalkOptions options;
        // Leaves package contents out, as the scan does, so that both look at the same entries.
        options.skipPackageContents = true;
        qor::files::walk(root_, options, [&](const qor::files::WalkEntry& entry) {
            if (entry.type == qor::FileType::Regular && !firstPathOfInode.contains(entry.inode)) {
                firstPathOfInode.insert(entry.inode, entry.path());
            }
            return qor::files::WalkAction::Continue;
        });

        const ScanRun run = ScanRun::scan({root_});
        // Twelve files with three names each count as twelve, and the twelve real copies make it
        // 24.
        QCOMPARE(run.result->filesScanned, quint64(24));
        const auto groups = run.groups();
        QCOMPARE(groups.size(), 12);
        for (const auto& group : groups) {
            QCOMPARE(group.files.size(), 2);
            const QString linked = group.files[0].path; // newer than the copy
            const auto status = qor::files::status(linked);
            QVERIFY(status);
            // Compared by inode, since any of the three names would lead to the same file and only
            // the chosen path is in question.
            QCOMPARE(linked, firstPathOfInode.value(status->inode));
        }
    }

    void largeFilesNeedTheFullPass() {
        // Same size, equal first and last 64 KiB, different middle: not duplicates.
        QByteArray first = pattern(524289, 7);
        QByteArray second = first;
        // Offset 262144 is the middle, far from the first 65536 bytes and from the last 65536,
        // which begin at 458753. Comparing only the two ends would call these files equal.
        second[262144] = static_cast<char>(second[262144] ^ 0x55);
        writeFileAt(root_ + QStringLiteral("/a.bin"), first);
        writeFileAt(root_ + QStringLiteral("/b.bin"), second);
        // Exactly 512 KiB and different in the middle byte: told apart by the quick pass.
        QByteArray third = pattern(524288, 9);
        // One byte shorter than the pair above, which puts it on the other side of the 512 KiB
        // limit.
        QByteArray fourth = third;
        fourth[262144] = static_cast<char>(fourth[262144] ^ 0x55);
        writeFileAt(root_ + QStringLiteral("/c.bin"), third);
        writeFileAt(root_ + QStringLiteral("/d.bin"), fourth);
        // Two identical 10 MiB files: keyed by the digest of the content alone.
        const QByteArray big = pattern(10 * 1024 * 1024, 3);
        writeFileAt(root_ + QStringLiteral("/big1.mov"), big);
        writeFileAt(root_ + QStringLiteral("/big2.mov"), big);
        // Copies that differ only in their last byte.
        QByteArray tail = pattern(2 * 1024 * 1024, 5);
        writeFileAt(root_ + QStringLiteral("/tail1.zip"), tail);
        // Changed only after tail1.zip was written, so the two files differ in one bit at the very
        // end.
        tail[tail.size() - 1] = static_cast<char>(tail[tail.size() - 1] ^ 1);
        writeFileAt(root_ + QStringLiteral("/tail2.zip"), tail);

        const ScanRun run = ScanRun::scan({root_});
        const auto groups = run.groups();
        // Of the four pairs only the identical one may form a group; each of the others covers one
        // way of mistaking different files for equal.
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().categoryType, QStringLiteral("videos"));
        // No size prefix here, unlike the key of the 10000-byte files.
        QCOMPARE(groups.first().hashKey, sha256Hex(big));
        QCOMPARE(groups.first().reclaimableBytes, quint64(big.size()));
    }

    void digestsRefuseAFileThatIsNoLongerTheOneFound() {
        const QString path = writeFileAt(root_ + QStringLiteral("/f.txt"), "content");
        const auto st = qor::files::status(path);
        QVERIFY(st);
        // Filled in by hand the way a walk would: an open folder with a path relative to it, and
        // the size, device and inode that identify the file found.
        qor::DuplicateCandidate candidate;
        candidate.folder = qor::files::Folder::open(root_);
        candidate.relativePath = "f.txt";
        candidate.bytes = st->size;
        candidate.device = st->device;
        candidate.inode = st->inode;
        bool complete = false;
        QVERIFY(qor::DuplicateScanner::contentDigestForRecord(candidate, &complete));
        // Seven bytes are read in full, so the digest already covers the whole content and no
        // second pass is needed.
        QVERIFY(complete);
        QCOMPARE(qor::DuplicateScanner::hexStringFromDigest(QByteArray()), QString());

        // Grown since the walk: refused rather than digested over the first bytes only.
        writeFileAt(path, "content and more");
        // The file now has 16 bytes where the candidate says 7. Both digest functions have to
        // notice the difference, since either may be the one that meets a changed file.
        QVERIFY(!qor::DuplicateScanner::contentDigestForRecord(candidate, &complete));
        QVERIFY(!qor::DuplicateScanner::fullSHA256DigestForFileAtPath(candidate));
        // Replaced by another file of the same size (made while the old one still exists, so it
        // cannot take the old inode), or gone.
        const QString replacement = writeFileAt(path + QStringLiteral(".new"), "CONTENT");
        QVERIFY(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()) ==
                0);
        // "CONTENT" is also 7 bytes long, so the size still fits and only the inode gives the
        // replacement away.
        QVERIFY(!qor::DuplicateScanner::contentDigestForRecord(candidate, &complete));
        QVERIFY(QFile::remove(path));
        QVERIFY(!qor::DuplicateScanner::contentDigestForRecord(candidate, &complete));
        // A FIFO in its place is refused at once instead of blocking the worker.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QVERIFY(!qor::DuplicateScanner::fullSHA256DigestForFileAtPath(candidate));
    }

    void cancellingStopsEveryDelivery() {
        for (int i = 0; i < 300; ++i) {
            // All files are 100 bytes long and share ten contents, 30 files each, which gives the
            // ten groups expected at the end.
            writeFileAt(root_ + QStringLiteral("/f%1.txt").arg(i), QByteArray::number(i % 10).repeated(100));
        }
        // Held by shared pointer, so a callback that came after the test had ended would still
        // find its target alive.
        auto seen = std::make_shared<QStringList>();
        auto completions = std::make_shared<int>(0);
        QORSystemInfo& engine = QORSystemInfo::shared();
        engine.scanDuplicatesInPaths(
            {root_}, [seen](const QORDuplicateSnapshot& s) { *seen << s.statusText.value_or(QString()); },
            [completions](const QORDuplicateSnapshot&) { ++*completions; });
        engine.cancelDuplicateScan();
        // The order matters: the pipeline can post to the main queue until it returns, so its
        // queue is waited for first and the main queue is emptied afterwards.
        engine.duplicateQueue()->sync([] {}); // the cancelled pipeline has returned
        QVERIFY(qor::test::drainMainQueue());
        QCOMPARE(*completions, 0);
        // Only the first report gets through in spite of the cancel; every later one is dropped.
        QCOMPARE(*seen, QStringList{QStringLiteral("Preparing scan…")});

        // A second scan started while the first runs: only the second one completes.
        auto firstDone = std::make_shared<int>(0);
        engine.scanDuplicatesInPaths({root_}, {}, [firstDone](const QORDuplicateSnapshot&) { ++*firstDone; });
        const ScanRun second = ScanRun::scan({root_});
        QVERIFY(qor::test::drainMainQueue()); // the first ran before the second on the serial queue
        QCOMPARE(*firstDone, 0);
        QCOMPARE(second.progress.first().statusText.value_or(QString()), QStringLiteral("Preparing scan…"));
        // The full result shows that the second scan is not cut short by the one it replaced.
        QCOMPARE(second.result->totalGroupCount, quint64(10));
    }

    void aCancelledScanStopsWaitingForItsWorkers() {
        // Hash worker 0 is held up; scan A's quick pass needs it and waits. Scan B, which starts
        // after A and needs no worker, must not wait behind A for worker 0.
        const QString rootA = qor::test::makeFolder(root_ + QStringLiteral("/a"));
        const QString rootB = qor::test::makeFolder(root_ + QStringLiteral("/b"));
        writeFileAt(rootA + QStringLiteral("/one.bin"), pattern(4096, 1));
        writeFileAt(rootA + QStringLiteral("/two.bin"), pattern(4096, 1));
        // The only file of its size, so it cannot be a duplicate and needs no digest. That lets
        // scan B finish without a hash worker.
        writeFileAt(rootB + QStringLiteral("/unique.bin"), pattern(100, 2));

        struct Gate {
            std::mutex mutex;
            std::condition_variable opened;
            bool open = false;
        };
        auto gate = std::make_shared<Gate>();
        QORSystemInfo& engine = QORSystemInfo::shared();
        // Occupies worker 0 until the gate opens. The worker queue is serial, so whatever scan A
        // puts on it has to line up behind this block.
        engine.duplicateHashWorkerQueueForIndex(0)->async([gate] {
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->open; });
        });
        const auto openGate = [gate] {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
            gate->opened.notify_all();
        };

        // A's quick pass has begun once worker 1 meets A's second file.
        auto digestsBegun = std::make_shared<std::atomic<int>>(0);
        // Worker 0 is blocked, so a count above zero can only come from worker 1, and by then scan
        // A has handed out its digests.
        qor::DuplicateScanner::setBeforeDigestHookForTesting(
            [digestsBegun](const QString&) { ++*digestsBegun; });
        auto completionsOfA = std::make_shared<int>(0);
        engine.scanDuplicatesInPaths({rootA}, {},
                                     [completionsOfA](const QORDuplicateSnapshot&) { ++*completionsOfA; });
        QVERIFY(qor::test::waitUntil([digestsBegun] { return digestsBegun->load() > 0; },
                                     QStringLiteral("scan A's quick pass on worker 1")));

        auto resultOfB = std::make_shared<std::optional<QORDuplicateSnapshot>>();
        // Starting B makes A's job stale. A must notice this while it waits for worker 0, because
        // both scans share the serial duplicate queue and B cannot begin before A has left it.
        engine.scanDuplicatesInPaths({rootB}, {},
                                     [resultOfB](const QORDuplicateSnapshot& s) { *resultOfB = s; });
        // The outcome is kept and checked later: a failed check would return here, with worker 0
        // still blocked for the tests that follow.
        const bool bFinished = qor::test::waitUntil([resultOfB] { return resultOfB->has_value(); },
                                                    QStringLiteral("scan B while worker 0 is held up"), 5000);
        openGate();
        QVERIFY(bFinished);
        QCOMPARE((*resultOfB)->filesScanned, quint64(1));
        // Worker 0 now runs A's share into the state A left behind; A delivers nothing.
        engine.duplicateHashWorkerQueueForIndex(0)->sync([] {});
        // Worker, pipeline and main queue are emptied in the order in which work passes through
        // them, so nothing of A can still be on its way when its completions are counted.
        engine.duplicateQueue()->sync([] {});
        QVERIFY(qor::test::drainMainQueue());
        QCOMPARE(*completionsOfA, 0);
        // Scanning the same folder again shows that the abandoned digests left nothing behind that
        // disturbs a later scan.
        const ScanRun again = ScanRun::scan({rootA});
        QCOMPARE(again.result->totalGroupCount, quint64(1));
    }

    void withoutACompletionNothingStarts() {
        auto seen = std::make_shared<int>(0);
        QORSystemInfo::shared().scanDuplicatesInPaths({root_},
                                                      [seen](const QORDuplicateSnapshot&) { ++*seen; }, {});
        // Had a scan been started, it would have passed through this queue; after the wait and the
        // drain its first report would have shown.
        QORSystemInfo::shared().duplicateQueue()->sync([] {});
        QVERIFY(qor::test::drainMainQueue());
        QCOMPARE(*seen, 0);
    }

    void progressIsThrottledOnTheClock() {
        // With the clock standing still, only the reports that are never throttled go out.
        auto clock =
            std::make_shared<qor::test::ManualClock>(QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC));
        // Has to be in place before the scan starts. As time never moves, a throttled report never
        // becomes due.
        Environment::setClockForTesting(clock);
        for (int i = 0; i < 250; ++i) {
            // The length 10 + i % 7 gives seven sizes, and the digit i % 5 gives five contents for
            // each size.
            writeFileAt(root_ + QStringLiteral("/f%1.txt").arg(i),
                        QByteArray::number(i % 5).repeated(10 + i % 7));
        }
        const ScanRun run = ScanRun::scan({root_});
        const QStringList statuses = run.statuses();
        QVERIFY(statuses.contains(QStringLiteral("Scanning folders for files…")));
        QVERIFY(!statuses.contains(QStringLiteral("Scanning folders… 100 files found")));
        QVERIFY(!statuses.contains(QStringLiteral("Scanning folders… 200 files found")));
        QVERIFY(!statuses.contains(QStringLiteral("Found 250 files — comparing duplicates…")));
        QStringList comparing = statuses.filter(QStringLiteral("Comparing duplicate candidates…"));
        const quint64 total = 7; // sizes 10..16, each shared by many files
        // The first and the last bucket always report; the five between them are throttled away on
        // a clock that stands still.
        QCOMPARE(comparing,
                 (QStringList{QStringLiteral("Comparing duplicate candidates… 1/%1").arg(total),
                              QStringLiteral("Comparing duplicate candidates… %1/%1").arg(total)}));
        for (const auto& snapshot : run.progress) {
            const QString status = snapshot.statusText.value_or(QString());
            if (status.startsWith(QStringLiteral("Scanning folders…"))) {
                QVERIFY(snapshot.scanProgress < 0.4);
            } else if (status.startsWith(QStringLiteral("Comparing"))) {
                // The comparing stage fills the stretch from 0.42 to 0.98. The small allowance
                // covers floating-point rounding at the upper end.
                QVERIFY(snapshot.scanProgress > 0.42 && snapshot.scanProgress <= 0.98 + 1e-9);
            }
        }
        QCOMPARE(run.progress.last().statusText.value_or(QString()), QStringLiteral("Finalizing results…"));
    }

    // The running count counts each file once, as it is met: files directly in a root too, and
    // a file reached through two overlapping roots only once.
    void runningCountCountsEachFileOnce_data() {
        QTest::addColumn<int>("filesInRoot");
        QTest::addColumn<int>("filesInSubfolder");
        QTest::addColumn<bool>("subfolderIsAlsoARoot");
        QTest::newRow("flat folder") << 1000 << 0 << false;
        QTest::newRow("overlapping roots") << 50 << 250 << true;
    }
    void runningCountCountsEachFileOnce() {
        QFETCH(int, filesInRoot);
        QFETCH(int, filesInSubfolder);
        QFETCH(bool, subfolderIsAlsoARoot);
        // With a second passing on every reading, no report is lost to the throttle and the counts
        // show what the walk really did.
        Environment::setClockForTesting(std::make_shared<SteppingClock>());
        for (int i = 0; i < filesInRoot; ++i) {
            writeFileAt(root_ + QStringLiteral("/f%1.txt").arg(i), QByteArray::number(i));
        }
        for (int i = 0; i < filesInSubfolder; ++i) {
            writeFileAt(root_ + QStringLiteral("/sub/g%1.txt").arg(i), QByteArray::number(i));
        }
        // With the subfolder as a second root, its 250 files can be reached twice, yet the total
        // must stay 300.
        QStringList roots{root_};
        if (subfolderIsAlsoARoot) {
            roots << root_ + QStringLiteral("/sub");
        }
        const ScanRun run = ScanRun::scan(roots);
        const quint64 total = static_cast<quint64>(filesInRoot + filesInSubfolder);
        QCOMPARE(run.result->filesScanned, total);
        // Side by side walks may pass several hundreds between two reports; a count never
        // falls back or passes the files there are.
        const QList<quint64> counts = countsOfStatus(run, QStringLiteral("Scanning folders… "));
        QVERIFY(!counts.isEmpty());
        // Integer division rounds down to the last full hundred: 1000 stays 1000 and 300 stays
        // 300.
        QCOMPARE(counts.last(), total / 100 * 100);
        QVERIFY(std::is_sorted(counts.begin(), counts.end()));
        if (!subfolderIsAlsoARoot) { // one walk meets the files one by one: every hundred shows
            // 1000 files give exactly ten reports, one for each hundred.
            QCOMPARE(counts.size(), filesInRoot / 100);
        }
    }

    // Each size bucket reports as soon as its own digests are done: while one bucket's file is
    // held on its worker, another bucket's progress has already arrived.
    void comparisonProgressFollowsEachBucket() {
        Environment::setClockForTesting(std::make_shared<SteppingClock>());
        // Two identical files for each of three sizes: three buckets to compare and, in the end,
        // three groups.
        for (const int size : {10, 20, 30}) {
            for (const char* copy : {"a", "b"}) {
                writeFileAt(root_ + QStringLiteral("/%1-%2.txt").arg(size).arg(QLatin1String(copy)),
                            QByteArray(size, 'x'));
            }
        }
        const QString held = root_ + QStringLiteral("/20-b.txt");
        auto gate = std::make_shared<DigestGate>();
        qor::DuplicateScanner::setBeforeDigestHookForTesting(
            [gate, held](const QString& path) { gate->holdIfHeld(path, held); });
        // Opens the gate even when a check fails and returns early; otherwise the hash worker
        // would stay blocked after the test.
        const auto releaseGate = qScopeGuard([gate] { gate->release(); });

        // ScanRun::scan would wait for the result, which cannot come while the gate is shut, so
        // the scan is started by hand here.
        auto run = std::make_shared<ScanRun>();
        QORSystemInfo::shared().scanDuplicatesInPaths(
            {root_}, [run](const QORDuplicateSnapshot& s) { run->progress << s; },
            [run](const QORDuplicateSnapshot& s) { run->result = s; });
        QVERIFY(qor::test::waitUntil(
            [run] { return run->statuses().contains(QStringLiteral("Comparing duplicate candidates… 1/3")); },
            QStringLiteral("the first settled bucket's report while another is held")));
        // Shows that the file was really being held; without this the early report would prove
        // nothing.
        QVERIFY(gate->wasReached());
        // The bucket of 20-byte files cannot settle while one of its digests is held, so the last
        // step and the result must still be outstanding.
        QVERIFY(!run->statuses().contains(QStringLiteral("Comparing duplicate candidates… 3/3")));
        QVERIFY(!run->result);

        gate->release();
        QVERIFY(
            qor::test::waitUntil([run] { return run->result.has_value(); }, QStringLiteral("the result")));
        QVERIFY(run->statuses().contains(QStringLiteral("Comparing duplicate candidates… 3/3")));
        QCOMPARE(run->result->totalGroupCount, quint64(3));
    }

    void defaultPathsAndCategoryTables() {
        const QString home = qor::test::session().home;
        QCOMPARE(QORSystemInfo::shared().defaultDuplicateScanPaths(),
                 (QStringList{home + QStringLiteral("/Pictures"), home + QStringLiteral("/Downloads")}));
        // An upper-case extension is looked up as well as a lower-case one would be.
        QCOMPARE(QORSystemInfo::duplicateCategoryForExtension(QStringLiteral("HEIC")),
                 QStringLiteral("photos"));
        // A null extension and an unknown category key both fall back to the last category instead
        // of giving an empty answer.
        QCOMPARE(QORSystemInfo::duplicateCategoryForExtension(QString()), QStringLiteral("others"));
        QCOMPARE(QORSystemInfo::duplicateCategoryName(QStringLiteral("unknown")), QStringLiteral("Others"));
        QCOMPARE(QORSystemInfo::duplicateCategorySymbol(QStringLiteral("archives")),
                 QStringLiteral("doc.zipper"));
    }
};

QOR_TEST_MAIN(DuplicateScanTest)
#include "DuplicateScan_test.moc"
