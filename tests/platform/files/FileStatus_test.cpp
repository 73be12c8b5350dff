/*
 * Exercises the file helpers against real files: status and dates, path strings, folder listing
 * and creation, atomic writes, bounded reads and user lookup. init() gives each slot, and each row
 * of a data-driven slot, a new temporary folder, and at() turns a relative name into a path inside
 * it, so one row's files never meet the next row's. The path and name tests only compare strings.
 * The write tests prepare a folder, call writeFileAtomically() and then look at content, mode,
 * inode or the folder's listing, because the right content alone would not show how it got there.
 */
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/UserEntry.h"
#include "platform/foundation/QORError.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qor;

class FileStatusTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Valid only once init() has made the folder.
    QString at(const QString& relative) const { return dir_->path() + QLatin1Char('/') + relative; }

private slots:
    // The date an item counts as made or changed.
    void laterOfCreationAndModification_data() {
        QTest::addColumn<QDateTime>("created");
        QTest::addColumn<QDateTime>("modified");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime lastMonth(QDate(2024, 2, 10), QTime(9, 0), QTimeZone::utc());
        const QDateTime yesterday(QDate(2024, 3, 9), QTime(9, 0), QTimeZone::utc());
        QTest::newRow("created last month, changed yesterday") << lastMonth << yesterday << yesterday;
        // The later date wins whichever field holds it: made on 9 March and changed on 10 February
        // gives 9 March.
        QTest::newRow("changed before it was made") << yesterday << lastMonth << yesterday;
        // A file system without creation dates: the modification date stands in.
        QTest::newRow("no creation date") << QDateTime() << yesterday << yesterday;
        QTest::newRow("no dates") << QDateTime() << QDateTime() << QDateTime();
    }
    void laterOfCreationAndModification() {
        QFETCH(QDateTime, created);
        QFETCH(QDateTime, modified);
        QFETCH(QDateTime, expected);
        FileStatus status;
        status.creationDate = created;
        status.modificationDate = modified;
        // With neither date the result may be an empty optional, which value_or() turns into the
        // invalid date that the "no dates" row expects.
        QCOMPARE(status.laterOfCreationAndModificationDate().value_or(QDateTime()), expected);
    }

    void init() {
        // The assignment destroys the previous row's QTemporaryDir, which deletes its folder with
        // all that is in it.
        dir_ = std::make_unique<QTemporaryDir>(qor::test::session().base + QStringLiteral("/files-XXXXXX"));
        QVERIFY(dir_->isValid());
    }

    void statusDescribesFilesFoldersAndLinks() {
        const QString file = qor::test::writeFile(at(QStringLiteral("file.txt")), "hello");
        const QString folder = qor::test::makeFolder(at(QStringLiteral("folder")));
        const QString link = at(QStringLiteral("link"));
        QVERIFY(QFile::link(file, link));
        // The first entry is the access time and the second the modification time. 250000000
        // nanoseconds are 250 milliseconds, so the modification date must read 1700000000250 and
        // not lose its fraction.
        const timespec times[2] = {{1600000000, 0}, {1700000000, 250000000}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);

        const auto fileStatus = files::status(file);
        QVERIFY(fileStatus);
        QVERIFY(fileStatus->isRegularFile());
        QCOMPARE(fileStatus->size, 5u);
        QCOMPARE(fileStatus->modificationDate.toMSecsSinceEpoch(), 1700000000250LL);
        QCOMPARE(fileStatus->accessDate.toMSecsSinceEpoch(), 1600000000000LL);
        // The symbolic link made above does not count, since only hard links raise this number.
        QCOMPARE(fileStatus->linkCount, 1u);
        QCOMPARE(fileStatus->uid, static_cast<quint32>(::getuid()));
        QVERIFY(S_ISREG(fileStatus->mode));

        QVERIFY(files::status(folder)->isDirectory());

        // Without the second argument a link is described itself; passing true describes what it
        // points to.
        const auto linkItself = files::status(link);
        QVERIFY(linkItself && linkItself->isSymbolicLink());
        QVERIFY(linkItself->inode != fileStatus->inode);
        const auto followed = files::status(link, true);
        QVERIFY(followed && followed->isRegularFile());
        // Inode and device are compared together, because an inode number is unique only within
        // one file system.
        QCOMPARE(followed->inode, fileStatus->inode);
        QCOMPARE(followed->device, fileStatus->device);
    }

    void statusOfWhatCannotBeStatedIsNothing() {
        const QString file = qor::test::writeFile(at(QStringLiteral("file")), "x");
        const QString dangling = at(QStringLiteral("dangling"));
        QVERIFY(QFile::link(at(QStringLiteral("nowhere")), dangling));
        QVERIFY(!files::status(at(QStringLiteral("missing"))));
        QVERIFY(!files::status(file + QStringLiteral("/child"))); // a file where a folder is expected
        QVERIFY(!files::status(QString()));
        // A link to nothing still has a status of its own. Only following it finds nothing.
        QVERIFY(files::status(dangling)->isSymbolicLink());
        QVERIFY(!files::status(dangling, true));
    }

    void allocatedSizeCountsBlocksNotLength() {
        const QString sparse = at(QStringLiteral("sparse"));
        const int fd = ::open(QFile::encodeName(sparse).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        // ftruncate() sets the length to 8 MiB without writing data, and the one byte at offset
        // 4096 then needs real storage. The file is thus long but mostly a hole, which separates
        // its size from its allocated size.
        QCOMPARE(::ftruncate(fd, 8 * 1024 * 1024), 0);
        QCOMPARE(::pwrite(fd, "x", 1, 4096), 1);
        ::close(fd);
        const auto info = files::status(sparse);
        QCOMPARE(info->size, 8u * 1024 * 1024);
        QVERIFY(info->allocatedSize > 0);
        QVERIFY(info->allocatedSize < info->size);
        // The system counts a file's blocks in units of 512 bytes, so the allocated size must be a
        // multiple of that.
        QCOMPARE(info->allocatedSize % 512, 0u);
    }

    void standardizePath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("root") << "/"
                              << "/";
        QTest::newRow("only slashes") << "///"
                                      << "/";
        QTest::newRow("double slashes") << "/a//b///c"
                                        << "/a/b/c";
        QTest::newRow("trailing slash") << "/a/b/"
                                        << "/a/b";
        QTest::newRow("dot components") << "/a/./b/."
                                        << "/a/b";
        QTest::newRow("parent") << "/a/b/../c"
                                << "/a/c";
        // At the root a ".." has nothing left to remove and is dropped: the first one cancels "a",
        // the second changes nothing.
        QTest::newRow("parents to root") << "/a/../.."
                                         << "/";
        QTest::newRow("parent above root") << "/../a"
                                           << "/a";
        QTest::newRow("relative") << "a//b/./c/"
                                  << "a/b/c";
        QTest::newRow("relative parent resolved") << "a/b/../c"
                                                  << "a/c";
        // In a relative path the leading ".." components have no earlier name to cancel. Dropping
        // them would make the path mean another folder.
        QTest::newRow("relative leading parents kept") << "../../a"
                                                       << "../../a";
        // When everything cancels in a relative path the result is ".", which keeps it apart from
        // the empty path that the first row leaves empty.
        QTest::newRow("relative to nothing") << "a/.."
                                             << ".";
        QTest::newRow("tilde untouched") << "~/Library//Caches/"
                                         << "~/Library/Caches";
        // Only a component that is exactly "." or ".." is special; dots within a longer name stay.
        QTest::newRow("dots in names") << "/a/..b/c.."
                                       << "/a/..b/c..";
    }
    void standardizePath() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(files::standardizePath(path), expected);
    }

    void pathComponents_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("withoutExtension");
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
        // The root is its own last component, and taking its extension away leaves it whole.
        QTest::newRow("root") << "/"
                              << "/"
                              << ""
                              << "/";
        QTest::newRow("file") << "/tmp/scratch.tiff"
                              << "scratch.tiff"
                              << "tiff"
                              << "/tmp/scratch";
        // The slash at the end is ignored by all three functions, and deletingPathExtension() does
        // not put it back.
        QTest::newRow("trailing slash") << "/Applications/Tool.app/"
                                        << "Tool.app"
                                        << "app"
                                        << "/Applications/Tool";
        // Only the part after the last dot is the extension, so removing it once leaves
        // "archive.tar".
        QTest::newRow("two dots") << "a/archive.tar.gz"
                                  << "archive.tar.gz"
                                  << "gz"
                                  << "a/archive.tar";
        // A dot that begins the name does not begin an extension. The next row shows that a later
        // dot in such a name does.
        QTest::newRow("dot file") << "/home/.bashrc"
                                  << ".bashrc"
                                  << ""
                                  << "/home/.bashrc";
        QTest::newRow("dot file with extension") << ".config.json"
                                                 << ".config.json"
                                                 << "json"
                                                 << ".config";
        // Nothing follows the dot, so there is no extension, and the name keeps its dot when the
        // extension is deleted.
        QTest::newRow("trailing dot") << "/a/name."
                                      << "name."
                                      << ""
                                      << "/a/name.";
        // Only the last component is searched for a dot. Cutting at the dot of the folder would
        // give "/a".
        QTest::newRow("dot in folder only") << "/a.b/c"
                                            << "c"
                                            << ""
                                            << "/a.b/c";
        QTest::newRow("bare name") << "README"
                                   << "README"
                                   << ""
                                   << "README";
    }
    void pathComponents() {
        QFETCH(QString, path);
        QFETCH(QString, last);
        QFETCH(QString, extension);
        QFETCH(QString, withoutExtension);
        QCOMPARE(files::lastPathComponent(path), last);
        QCOMPARE(files::pathExtension(path), extension);
        QCOMPARE(files::deletingPathExtension(path), withoutExtension);
    }

    void appendingPathComponent_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/tmp"
                               << "a.txt"
                               << "/tmp/a.txt";
        QTest::newRow("base with slash") << "/tmp/"
                                         << "a"
                                         << "/tmp/a";
        QTest::newRow("root") << "/"
                              << "a"
                              << "/a";
        // One slash stands between the parts whether the base, the component or neither brings it.
        QTest::newRow("component with slash") << "/tmp"
                                              << "/a"
                                              << "/tmp/a";
        // No slash is added to an empty base, since that would turn a relative name into an
        // absolute path.
        QTest::newRow("empty base") << ""
                                    << "a"
                                    << "a";
    }
    void appendingPathComponent() {
        QFETCH(QString, base);
        QFETCH(QString, component);
        QFETCH(QString, expected);
        QCOMPARE(files::appendingPathComponent(base, component), expected);
    }

    void sameOrInside_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("inside");
        QTest::newRow("the folder itself") << "/a/b"
                                           << "/a/b" << true;
        QTest::newRow("beneath") << "/a/b/c"
                                 << "/a/b" << true;
        // A bare prefix comparison would accept this pair, as "/a/bc" starts with "/a/b". The
        // match must end at a slash or at the end of the path.
        QTest::newRow("a longer name beside it") << "/a/bc"
                                                 << "/a/b" << false;
        QTest::newRow("above") << "/a"
                               << "/a/b" << false;
        QTest::newRow("under the root") << "/a"
                                        << "/" << true;
        QTest::newRow("a folder written with its slash") << "/a/b"
                                                         << "/a/" << true;
        // An empty folder name contains nothing, although every string starts with the empty
        // string.
        QTest::newRow("an empty folder") << "/a"
                                         << "" << false;
    }
    void sameOrInside() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QTEST(files::isSameOrInside(path, folder), "inside");
    }

    // A name is hidden when it starts with a dot. It is a single name when it is not empty, is
    // neither "." nor "..", and holds no slash and no NUL. The two answers are independent: ".."
    // is hidden but no single name, "..." is both.
    void nameRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("singleName");
        QTest::newRow("plain") << "notes.txt" << false << true;
        QTest::newRow("hidden") << ".DS_Store" << true << true;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("dot") << "." << true << false;
        QTest::newRow("dot dot") << ".." << true << false;
        QTest::newRow("three dots is a name") << "..." << true << true;
        QTest::newRow("slash") << "a/b" << false << false;
        QTest::newRow("climbing") << "../etc" << true << false;
        // Put together from pieces because a plain C string would end at the NUL and the row would
        // test only "a".
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b") << false << false;
        QTest::newRow("quote and space") << "x' OR '1'='1" << false << true;
    }
    void nameRules() {
        QFETCH(QString, name);
        QFETCH(bool, hidden);
        QFETCH(bool, singleName);
        QCOMPARE(files::isHiddenName(name), hidden);
        QCOMPARE(files::isSingleNameComponent(name), singleName);
    }

    // The extension is compared whole, without its dot and without regard to case: "APP" matches,
    // while "ap" and ".app" do not.
    void packageExtensions_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("package");
        QTest::newRow("app") << "app" << true;
        QTest::newRow("upper case") << "APP" << true;
        QTest::newRow("mixed case table entry") << "prefpane" << true;
        QTest::newRow("framework") << "framework" << true;
        QTest::newRow("vst3") << "vst3" << true;
        QTest::newRow("lpdf") << "lpdf" << true;
        QTest::newRow("photos library") << "PhotosLibrary" << true;
        QTest::newRow("zip") << "zip" << false;
        QTest::newRow("dmg") << "dmg" << false;
        QTest::newRow("with dot") << ".app" << false;
        QTest::newRow("prefix of an entry") << "ap" << false;
        QTest::newRow("empty") << "" << false;
    }
    void packageExtensions() {
        QFETCH(QString, extension);
        QFETCH(bool, package);
        QCOMPARE(files::isPackageExtension(extension), package);
    }

    void listDirectory() {
        const QString folder = qor::test::makeFolder(at(QStringLiteral("list")));
        // An empty folder gives an empty list, whereas a file or a missing path gives no list at
        // all, as the last two checks show.
        QCOMPARE(files::listDirectory(folder, true), QStringList());
        qor::test::writeFile(folder + QStringLiteral("/b"), "");
        qor::test::writeFile(folder + QStringLiteral("/.hidden"), "");
        qor::test::makeFolder(folder + QStringLiteral("/a"));
        // The names come back sorted: "b" was written first and is still listed after "a". The
        // true argument leaves out the names that start with a dot.
        QCOMPARE(files::listDirectory(folder, true), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(files::listDirectory(folder, false),
                 (QStringList{QStringLiteral(".hidden"), QStringLiteral("a"), QStringLiteral("b")}));
        QVERIFY(!files::listDirectory(folder + QStringLiteral("/b"), false));
        QVERIFY(!files::listDirectory(at(QStringLiteral("missing")), false));
    }

    void createDirectoryMakesMissingParents() {
        const QString deep = at(QStringLiteral("a/b/c"));
        QVERIFY(files::createDirectoryWithIntermediates(deep));
        QVERIFY(files::status(deep)->isDirectory());
        // A folder that already exists counts as success, so callers need not look first.
        QVERIFY(files::createDirectoryWithIntermediates(deep + QStringLiteral("/"))); // already there
        QVERIFY(QFile::link(deep, at(QStringLiteral("link"))));
        // A link to a folder on the way is followed, so "link/d" is made as "a/b/c/d", which the
        // next check finds by its real path.
        QVERIFY(files::createDirectoryWithIntermediates(at(QStringLiteral("link/d"))));
        QVERIFY(files::status(deep + QStringLiteral("/d"))->isDirectory());
    }

    void createDirectoryFailsWhereAFileStands() {
        const QString file = qor::test::writeFile(at(QStringLiteral("file")), "x");
        QORError error;
        QVERIFY(!files::createDirectoryWithIntermediates(file + QStringLiteral("/sub"), &error));
        QCOMPARE(error.code, qint64(ENOTDIR));
        // A file at the path itself is a failure too, not taken for the folder already being
        // there. The error argument may be left out.
        QVERIFY(!files::createDirectoryWithIntermediates(file));
        QVERIFY(!files::createDirectoryWithIntermediates(QString()));
    }

    void atomicWriteReplacesAndLeavesNoTemporaryFile() {
        const QString folder = qor::test::makeFolder(at(QStringLiteral("prefs")));
        const QString path = folder + QStringLiteral("/domain.plist");
        QVERIFY(files::writeFileAtomically(path, "first"));
        QCOMPARE(files::readFile(path).value_or(QByteArray()), QByteArray("first"));
        // A mode that a new file would not get under the common umask of 022, so the later check
        // can tell a kept mode from a fresh one.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        const quint64 firstInode = files::status(path)->inode;

        QVERIFY(files::writeFileAtomically(path, "second, longer"));
        QCOMPARE(files::readFile(path).value_or(QByteArray()), QByteArray("second, longer"));
        // The old file still exists while its replacement is being written, so the two cannot
        // share an inode number.
        QVERIFY(files::status(path)->inode != firstInode); // renamed over, not rewritten in place
        // The mask leaves the permission bits and drops the file type stored in the same number.
        QCOMPARE(files::status(path)->mode & 07777, 0600u);
        QCOMPARE(files::listDirectory(folder, false), QStringList{QStringLiteral("domain.plist")});
    }

    // An existing file's mode is kept when its owner may read and write it; any other mode would
    // lock its own program out of the new file, which then gets the mode of a new one.
    void atomicWriteKeepsOnlyAModeItsOwnerCanUse_data() {
        // A mode is kept when it holds both owner bits of 0600. 0750 does; 0444 lacks the owner's
        // write bit, 0200 the read bit and 0000 both.
        QTest::addColumn<uint>("oldMode");
        QTest::addColumn<bool>("kept");
        QTest::newRow("owner only") << 0600u << true;
        QTest::newRow("shared for reading") << 0644u << true;
        QTest::newRow("executable") << 0750u << true;
        QTest::newRow("nobody") << 0000u << false;
        QTest::newRow("read-only") << 0444u << false;
        QTest::newRow("write-only") << 0200u << false;
    }
    void atomicWriteKeepsOnlyAModeItsOwnerCanUse() {
        QFETCH(uint, oldMode);
        QFETCH(bool, kept);
        // The mask can be read only by setting it, so it is set to 0 for a moment and put back by
        // the next call.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        const QString path = qor::test::writeFile(at(QStringLiteral("history.plist")), "old");
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), oldMode), 0);
        // This works even on a file of mode 0000, because a rename needs write access to the
        // folder and not to the file it replaces.
        QVERIFY(files::writeFileAtomically(path, "new"));
        // A kept mode must come back exactly, whatever the mask says. Otherwise the new file gets
        // 0666 less the mask: with 022 that is 0644.
        QCOMPARE(files::status(path)->mode & 07777, kept ? oldMode : (0666u & ~mask));
        QCOMPARE(files::readFile(path).value_or(QByteArray()), QByteArray("new"));
    }

    // What a write makes beside its target carries this program's suffix, so what a killed
    // write leaves can be told from every other program's file.
    void atomicWriteTemporariesCarryTheProgramsSuffix() {
        const QString folder = qor::test::makeFolder(at(QStringLiteral("prefs")));
        // Non-blocking, so that the read loop below ends with an error once all events are taken
        // instead of waiting for more.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // The watch must be in place before the write, since earlier events are not reported.
        // IN_CREATE leaves out renames, which are a separate kind of event.
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE) >= 0);
        QVERIFY(files::writeFileAtomically(folder + QStringLiteral("/domain.plist"), "data"));
        QByteArrayList created;
        // Aligned because the bytes are read in place as inotify_event records.
        alignas(struct inotify_event) char events[8192];
        for (ssize_t got = 0; (got = ::read(watch, events, sizeof events)) > 0;) {
            for (ssize_t offset = 0; offset < got;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(events + offset);
                // The name is padded with NUL bytes up to len, and building the array from the
                // pointer stops at the first of them.
                created.append(QByteArray(event->name));
                // Records vary in length: the fixed header is followed by len bytes of name, and
                // one read may return several records.
                offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
        ::close(watch);
        QCOMPARE(created.size(), 1); // the temporary; the target appears by its rename
        // The target's name is part of the temporary's name, which lets a later write tell its own
        // leftovers from those of another target in the same folder.
        QVERIFY2(created.front().startsWith(".domain.plist.") &&
                     created.front().endsWith(".rir-edivazuze-tmp"),
                 created.front().constData());
    }

    // A later write of the same target removes its own temporaries that are older than a day,
    // left by writes that were killed; nothing young, nothing of another target or program.
    void aLaterWriteClearsItsOwnStaleTemporaries() {
        const QString folder = qor::test::makeFolder(at(QStringLiteral("prefs")));
        // The one entry that should go: it has this target's name, sixteen hexadecimal digits, the
        // right suffix and, after the loop below, an old date.
        const QString own = QStringLiteral(".domain.plist.0123456789abcdef.rir-edivazuze-tmp");
        const QString young = QStringLiteral(".domain.plist.fedcba9876543210.rir-edivazuze-tmp");
        // Each name misses one condition for removal: the first is too young, the others have
        // another target, no suffix of this program, another suffix, or a "g" that is not a
        // hexadecimal digit.
        const QStringList kept{
            young,
            QStringLiteral(".other.plist.0123456789abcdef.rir-edivazuze-tmp"), // another target's
            QStringLiteral(".domain.plist.k2j3h4"),                            // another program's
            QStringLiteral(".domain.plist.0123456789abcdef.rir-edivazuze-partial"),
            QStringLiteral(".domain.plist.0123456789abcdeg.rir-edivazuze-tmp"),
        };
        for (const QString& name : kept) {
            qor::test::writeFile(folder + QLatin1Char('/') + name, "left over");
        }
        qor::test::writeFile(folder + QLatin1Char('/') + own, "left over");
        // This folder and the link below match in name and age, so only their type keeps them: a
        // write removes regular files and nothing else.
        const QString folderInTheWay = qor::test::makeFolder(
            folder + QStringLiteral("/.domain.plist.1111111111111111.rir-edivazuze-tmp"));
        const QString linkInTheWay =
            folder + QStringLiteral("/.domain.plist.2222222222222222.rir-edivazuze-tmp");
        QVERIFY(QFile::link(folder + QLatin1Char('/') + own, linkInTheWay));
        // Two days back, 172800 seconds, lies clearly beyond the limit of one day.
        const struct timespec old[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
        for (const QString& name :
             QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            // The young file keeps the time of its creation a moment ago. Everything else is aged,
            // so age cannot be what saves the other entries.
            if (name != young) {
                QCOMPARE(::utimensat(AT_FDCWD,
                                     QFile::encodeName(folder + QLatin1Char('/') + name).constData(), old,
                                     AT_SYMLINK_NOFOLLOW),
                         0);
            }
        }

        QVERIFY(files::writeFileAtomically(folder + QStringLiteral("/domain.plist"), "data"));
        // Everything that was there except the stale temporary, and the newly written target.
        QStringList expected = kept;
        expected << QStringLiteral("domain.plist") << files::lastPathComponent(folderInTheWay)
                 << files::lastPathComponent(linkInTheWay);
        expected.sort();
        // QDir::System matters here: the link's target has just been removed, and QDir lists a
        // broken link only with that flag.
        QStringList found =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        found.sort();
        QCOMPARE(found, expected);
    }

    void atomicWriteFailures_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("code");
        // The three ways a target cannot be written: its folder does not exist, its parent is a
        // regular file, or a folder already has its name.
        QTest::newRow("missing parent") << "missing/file" << ENOENT;
        QTest::newRow("file as parent") << "blocker/file" << ENOTDIR;
        QTest::newRow("folder in the way") << "occupied" << EISDIR;
    }
    void atomicWriteFailures() {
        QFETCH(QString, relative);
        QFETCH(int, code);
        qor::test::writeFile(at(QStringLiteral("blocker")), "keep");
        // Also brings the folder "occupied" into being, with a file inside that must survive the
        // failed write.
        qor::test::writeFile(at(QStringLiteral("occupied/inside")), "keep");
        QORError error;
        QVERIFY(!files::writeFileAtomically(at(relative), "data", &error));
        QCOMPARE(error.domain, QStringLiteral("NSPOSIXErrorDomain"));
        QCOMPARE(error.code, code);
        QVERIFY(!error.localizedDescription.isEmpty());
        // Hidden names are included, so this shows that a failed write leaves no temporary file
        // behind and does not create the missing parent.
        QCOMPARE(files::listDirectory(dir_->path(), false),
                 (QStringList{QStringLiteral("blocker"), QStringLiteral("occupied")}));
        QCOMPARE(files::listDirectory(at(QStringLiteral("occupied")), false),
                 QStringList{QStringLiteral("inside")});
        QCOMPARE(files::readFile(at(QStringLiteral("blocker"))).value_or(QByteArray()), QByteArray("keep"));
    }

    void readFile() {
        QByteArray large(600 * 1024, '\0');
        for (qsizetype i = 0; i < large.size(); ++i) {
            // The pattern repeats every 251 bytes. As that is no divisor of a usual buffer size, a
            // block that was skipped, repeated or put in the wrong place changes the content.
            large[i] = static_cast<char>(i * 7 % 251);
        }
        const QString big = qor::test::writeFile(at(QStringLiteral("big")), large);
        const QString small = qor::test::writeFile(at(QStringLiteral("small")), "0123456789");
        const QString empty = qor::test::writeFile(at(QStringLiteral("empty")), "");
        QCOMPARE(files::readFile(big).value_or(QByteArray()), large);
        // Reaching the limit is not a failure: the result is cut to the first 300000 of the 614400
        // bytes.
        QCOMPARE(files::readFile(big, {.maxBytes = 300000}).value_or(QByteArray()), large.first(300000));
        QCOMPARE(files::readFile(small).value_or(QByteArray()), QByteArray("0123456789"));
        QCOMPARE(files::readFile(small, {.maxBytes = 4}).value_or(QByteArray()), QByteArray("0123"));
        // The fallback "x" tells the two outcomes apart: a limit of 0 must give an empty result,
        // while no result would show up as "x".
        QCOMPARE(files::readFile(small, {.maxBytes = 0}).value_or(QByteArray("x")), QByteArray());
        // The tail: the last bytes of a longer file, the whole of a shorter one.
        QCOMPARE(files::readFile(big, {.maxBytes = 300000, .fromEnd = true}).value_or(QByteArray()),
                 large.last(300000));
        QCOMPARE(files::readFile(small, {.maxBytes = 4, .fromEnd = true}).value_or(QByteArray()),
                 QByteArray("6789"));
        QCOMPARE(files::readFile(small, {.maxBytes = 64, .fromEnd = true}).value_or(QByteArray()),
                 QByteArray("0123456789"));
        const auto none = files::readFile(empty);
        // An empty file is read successfully with no bytes, unlike the missing file and the folder
        // below, which give nothing.
        QVERIFY(none && none->isEmpty());
        QVERIFY(!files::readFile(at(QStringLiteral("missing"))));
        QVERIFY(!files::readFile(dir_->path()));
    }

    // Only regular files are read: nothing else may block the reader or grow without end.
    void readFileTakesOnlyRegularFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("followFinalLink");
        QTest::addColumn<QByteArray>("expected"); // null: nothing read
        // No writer ever opens this fifo, so an ordinary blocking open for reading would hang the
        // test here.
        QTest::newRow("fifo") << QStringLiteral("fifo") << true << QByteArray();
        QTest::newRow("endless device") << QStringLiteral("/dev/zero") << true << QByteArray();
        QTest::newRow("terminal-like device") << QStringLiteral("/dev/null") << true << QByteArray();
        QTest::newRow("link followed") << QStringLiteral("link") << true << QByteArray("target");
        QTest::newRow("link refused") << QStringLiteral("link") << false << QByteArray();
        // The type that counts is that of the file at the end of the link.
        QTest::newRow("link to a fifo") << QStringLiteral("link-to-fifo") << true << QByteArray();
    }
    void readFileTakesOnlyRegularFiles() {
        QFETCH(QString, kind);
        QFETCH(bool, followFinalLink);
        QFETCH(QByteArray, expected);
        QCOMPARE(::mkfifo(QFile::encodeName(at(QStringLiteral("fifo"))).constData(), 0600), 0);
        QVERIFY(QFile::link(qor::test::writeFile(at(QStringLiteral("target")), "target"),
                            at(QStringLiteral("link"))));
        QVERIFY(QFile::link(at(QStringLiteral("fifo")), at(QStringLiteral("link-to-fifo"))));
        // The device rows name absolute paths and are used as they stand; all others lie in the
        // temporary folder.
        const QString path = kind.startsWith(QLatin1Char('/')) ? kind : at(kind);
        const auto contents = files::readFile(path, {.followFinalLink = followFinalLink});
        // Checked on its own because a null and an empty QByteArray compare equal, so the next
        // line would not notice an empty result where none is expected.
        QCOMPARE(contents.has_value(), !expected.isNull());
        QCOMPARE(contents.value_or(QByteArray()), expected);
    }

    // A file that shrinks while it is read gives fewer bytes, never a crash (a mapped read
    // faults with SIGBUS when the pages behind the end go).
    void readFileOfAShrinkingFileGivesWhatIsLeft() {
        const QString path = qor::test::writeFile(at(QStringLiteral("shrinking")), QByteArray(1 << 20, 'x'));
        std::atomic<bool> done{false};
        std::thread shrinker([&] {
            const QByteArray native = QFile::encodeName(path);
            // Even rounds cut the file to 4096 bytes and odd rounds stretch it back to 1 MiB, so a
            // read can meet either change at any point.
            for (int round = 0; !done; ++round) {
                QCOMPARE(::truncate(native.constData(), (round % 2) ? 1 << 20 : 4096), 0);
            }
        });
        for (int read = 0; read < 300; ++read) {
            const auto contents = files::readFile(path);
            QVERIFY(contents.has_value());
            // The exact size depends on timing, so only the upper bound can be checked.
            QVERIFY(contents->size() <= 1 << 20);
        }
        // Must come before join(), as the thread loops until it sees the flag. The thread uses
        // path and done by reference, so it has to end before they go.
        done = true;
        shrinker.join();
    }

    void currentUserEntryIsTheProcessUser() {
        const auto user = currentUserEntry();
        QVERIFY(user);
        QCOMPARE(user->uid, static_cast<quint32>(::getuid()));
        QCOMPARE(user->gid, static_cast<quint32>(::getgid()));
        QVERIFY(!user->loginName.isEmpty());
        // The password database keeps the full name in a field that may hold more details after
        // commas. Only the part before the first comma belongs in the name.
        QVERIFY(!user->fullName.contains(QLatin1Char(',')));
    }

    void userEntryForLoginNameFindsTheSameUser() {
        const auto user = currentUserEntry();
        QVERIFY(user);
        // A lookup by the name just found must lead back to the same user, which ties the two
        // functions together without fixed account names.
        const auto named = userEntryForLoginName(user->loginName);
        QVERIFY(named);
        QCOMPARE(named->uid, user->uid);
        QCOMPARE(named->homeDirectory, user->homeDirectory);
        QVERIFY(!userEntryForLoginName(QStringLiteral("no-such-user-qor-test")));
        // An empty name finds nobody and does not fall back to the current user.
        QVERIFY(!userEntryForLoginName(QString()));
    }
};

QOR_TEST_MAIN(FileStatusTest)
#include "FileStatus_test.moc"
