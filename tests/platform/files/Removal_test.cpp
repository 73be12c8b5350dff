#include "platform/files/FileErrors.h"
#include "platform/files/Removal.h"
#include "platform/foundation/QORError.h"
#include "tests/support/HostileTrees.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qor;

class RemovalTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString root_, outside_;

    QString at(const QString& relative) const { return root_ + QLatin1Char('/') + relative; }
    void file(const QString& relative) { qor::test::writeFile(at(relative), "x"); }
    void link(const QString& target, const QString& path) {
        QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0);
    }
    // The outside folder is exactly as the fixture made it.
    void verifyOutsideUntouched() {
        QCOMPARE(QDir(outside_).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList({"keep", "sub"}));
        QVERIFY(QFileInfo::exists(outside_ + QStringLiteral("/sub/deep")));
    }
    static bool gone(const QString& path) { return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink(); }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>(qor::test::session().base + QStringLiteral("/removal-XXXXXX"));
        QVERIFY(dir_->isValid());
        root_ = qor::test::makeFolder(dir_->path() + QStringLiteral("/root"));
        outside_ = qor::test::makeFolder(dir_->path() + QStringLiteral("/outside"));
        qor::test::writeFile(outside_ + QStringLiteral("/keep"), "keep");
        qor::test::writeFile(outside_ + QStringLiteral("/sub/deep"), "deep");
    }
    void cleanup() { files::detail::setRemovalListingHookForTesting({}); }

    // Files, links and whole trees go; a link (also deep in a tree, to a folder or a file) is
    // removed as the link and what it points at stays.
    void removesTheItemAndNeverFollowsALink_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file") << "file";
        QTest::newRow("link to a folder") << "link";
        QTest::newRow("link with a trailing slash") << "link/";
        QTest::newRow("tree with links inside") << "tree";
        QTest::newRow("hidden entries") << "hidden";
    }
    void removesTheItemAndNeverFollowsALink() {
        QFETCH(QString, kind);
        const QString item = at(QStringLiteral("item"));
        if (kind == QLatin1String("file")) {
            file(QStringLiteral("item"));
        } else if (kind.startsWith(QLatin1String("link"))) {
            link(outside_, item);
        } else {
            file(QStringLiteral("item/a/b/c/file"));
            link(outside_, at(QStringLiteral("item/a/to-folder")));
            link(outside_ + QStringLiteral("/keep"), at(QStringLiteral("item/a/b/to-file")));
            if (kind == QLatin1String("hidden")) {
                file(QStringLiteral("item/.hidden/.inner"));
            }
        }
        QORError error;
        const QString asked = kind == QLatin1String("link/") ? item + QLatin1Char('/') : item;
        QVERIFY2(files::removeItemPermanently(asked, &error), qPrintable(error.localizedDescription));
        QVERIFY(gone(item));
        verifyOutsideUntouched();
    }

    // A subfolder swapped for a link to the outside (or for another folder) after its parent
    // was listed is never entered: the link goes as a link, the other folder stays whole.
    void aFolderSwappedDuringTheRemovalIsNeverEntered() {
        file(QStringLiteral("item/a/file"));
        file(QStringLiteral("item/b/file"));
        file(QStringLiteral("item/c"));
        const QString stranger = qor::test::writeFile(dir_->path() + QStringLiteral("/stranger/file"), "s");
        files::detail::setRemovalListingHookForTesting([&](const QByteArray& folder) {
            if (QFile::decodeName(folder) == at(QStringLiteral("item"))) {
                QVERIFY(
                    QDir().rename(at(QStringLiteral("item/a")), dir_->path() + QStringLiteral("/a-moved")));
                link(outside_, at(QStringLiteral("item/a")));
                QVERIFY(
                    QDir().rename(at(QStringLiteral("item/b")), dir_->path() + QStringLiteral("/b-moved")));
                QVERIFY(QDir().rename(QFileInfo(stranger).path(), at(QStringLiteral("item/b"))));
            }
        });
        QORError error;
        QVERIFY(!files::removeItemPermanently(at(QStringLiteral("item")), &error));
        verifyOutsideUntouched();
        QVERIFY(gone(at(QStringLiteral("item/a"))));
        QVERIFY(gone(at(QStringLiteral("item/c"))));
        QVERIFY(QFileInfo::exists(at(QStringLiteral("item/b/file")))); // the other folder is not entered
        QCOMPARE(error.userInfo.value(QStringLiteral("NSFilePath")).toString(), at(QStringLiteral("item/b")));
    }

    // A failure does not stop the removal: everything else goes and the first failure is told.
    void goesOnAfterAFailureAndReportsTheFirst() {
        for (const char* name : {"a/x", "b", "c/x", "d/e/f", "e"}) {
            file(QStringLiteral("item/") + QString::fromLatin1(name));
        }
        const QString strangerA = qor::test::writeFile(dir_->path() + QStringLiteral("/sa/file"), "s");
        const QString strangerC = qor::test::writeFile(dir_->path() + QStringLiteral("/sc/file"), "s");
        files::detail::setRemovalListingHookForTesting([&](const QByteArray& folder) {
            if (QFile::decodeName(folder) == at(QStringLiteral("item"))) {
                // a and c become folders the listing did not name, which stay, so removing
                // them (and then item) fails
                for (const auto& [name, stranger] :
                     {std::pair{QStringLiteral("a"), strangerA}, std::pair{QStringLiteral("c"), strangerC}}) {
                    QVERIFY(QDir(at(QStringLiteral("item/") + name)).removeRecursively());
                    QVERIFY(QDir().rename(QFileInfo(stranger).path(), at(QStringLiteral("item/") + name)));
                }
            }
        });
        QORError error;
        QVERIFY(!files::removeItemPermanently(at(QStringLiteral("item")), &error));
        QCOMPARE(error.domain, files::kCocoaErrorDomain);
        QCOMPARE(error.userInfo.value(QStringLiteral("NSFilePath")).toString(), at(QStringLiteral("item/a")));
        QCOMPARE(error.localizedDescription, QStringLiteral("“a” couldn’t be removed: Directory not empty."));
        QCOMPARE(QDir(at(QStringLiteral("item"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList({"a", "c"}));
        QVERIFY(QFileInfo::exists(at(QStringLiteral("item/c/file"))));
    }

    // However deep the tree, a removal holds only a few dozen descriptors.
    void deepTreesNeedFewDescriptors() {
        QString relative = QStringLiteral("item");
        for (int i = 0; i < 200; ++i) {
            relative += QStringLiteral("/d");
            if (i % 50 == 0) {
                file(relative + QStringLiteral("-side/file"));
            }
        }
        file(relative + QStringLiteral("/leaf"));
        int limit = 0; // just past the 40th free descriptor number
        for (int free = 0; free < 40; ++limit) {
            if (::fcntl(limit, F_GETFD) == -1) {
                ++free;
            }
        }
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(limit);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        QORError error;
        const bool removed = files::removeItemPermanently(at(QStringLiteral("item")), &error);
        ::setrlimit(RLIMIT_NOFILE, &saved);
        QVERIFY2(removed, qPrintable(error.localizedDescription));
        QVERIFY(gone(at(QStringLiteral("item"))));
    }

    // Deep down, a parent given up for a while is taken back only when it is still the
    // parent: a folder moved away meanwhile is not followed to its new place.
    void aDeepFolderMovedAwayIsNotFollowed() {
        QString relative = QStringLiteral("item");
        for (int i = 0; i < 40; ++i) {
            relative += QStringLiteral("/d");
        }
        file(relative + QStringLiteral("/leaf"));
        const QString movedFrom = at(relative.left(QStringLiteral("item").size() + 2 * 30)); // depth 30
        const QString movedTo = outside_ + QStringLiteral("/sub/moved");
        files::detail::setRemovalListingHookForTesting([&](const QByteArray& folder) {
            if (QFile::decodeName(folder) == movedFrom + QStringLiteral("/d/d")) {
                QVERIFY(QDir().rename(movedFrom, movedTo));
            }
        });
        QORError error;
        QVERIFY(!files::removeItemPermanently(at(QStringLiteral("item")), &error));
        QVERIFY(QFileInfo::exists(outside_ + QStringLiteral("/keep")));
        QVERIFY(QFileInfo::exists(outside_ + QStringLiteral("/sub/deep")));
        QVERIFY(QFileInfo(movedTo).isDir()); // emptied below, but its new parent is not entered
        QVERIFY(QFileInfo(QFileInfo(movedFrom).path()).isDir());
    }

    // A mount point met inside a removed folder is neither entered nor removed: the mounted
    // folder keeps everything, the folders holding the mount point stay, the rest goes.
    void aMountPointInsideIsLeftAlone_data() {
        QTest::addColumn<bool>("bind");
        QTest::newRow("bind mount of a folder of the same file system") << true;
        QTest::newRow("tmpfs") << false;
    }
    void aMountPointInsideIsLeftAlone() {
        QFETCH(bool, bind);
        QOR_REQUIRE_OWN_MOUNT_NAMESPACE();
        file(QStringLiteral("item/a/file"));
        file(QStringLiteral("item/c"));
        const QString mountPoint = qor::test::makeFolder(at(QStringLiteral("item/b/mnt")));
        QOR_MOUNT_OR_FAIL(bind ? qor::test::bindMount(outside_, mountPoint)
                               : qor::test::mountTmpfs(mountPoint));
        const auto unmount = qScopeGuard([&] { qor::test::unmount(mountPoint); });
        if (!bind) {
            qor::test::writeFile(mountPoint + QStringLiteral("/keep"), "keep");
            qor::test::writeFile(mountPoint + QStringLiteral("/sub/deep"), "deep");
        }
        QORError error;
        QVERIFY(!files::removeItemPermanently(at(QStringLiteral("item")), &error));
        QCOMPARE(error.userInfo.value(QStringLiteral("NSFilePath")).toString(), mountPoint);
        QVERIFY(gone(at(QStringLiteral("item/a"))));
        QVERIFY(gone(at(QStringLiteral("item/c"))));
        QVERIFY(QFileInfo::exists(mountPoint + QStringLiteral("/keep")));
        QVERIFY(QFileInfo::exists(mountPoint + QStringLiteral("/sub/deep")));
        verifyOutsideUntouched();
    }

    // Any depth is removed, never one call per level: 20 000 nested folders.
    void aVeryDeepTreeIsRemoved() {
        qor::test::makeFolderChain(at(QStringLiteral("item")), 20000);
        QORError error;
        QVERIFY2(files::removeItemPermanently(at(QStringLiteral("item")), &error),
                 qPrintable(error.localizedDescription));
        QVERIFY(gone(at(QStringLiteral("item"))));
    }

    // The parent is resolved once, links in it included: an item below a linked folder (a
    // link to a link here) is removed there, and the links and the folder they name stay.
    void anItemBelowALinkedParentIsRemoved() {
        file(QStringLiteral("real/inner/file"));
        file(QStringLiteral("real/other"));
        link(at(QStringLiteral("real")), at(QStringLiteral("linked")));
        link(at(QStringLiteral("linked")), at(QStringLiteral("linked-again")));
        QORError error;
        QVERIFY2(files::removeItemPermanently(at(QStringLiteral("linked-again/inner")), &error),
                 qPrintable(error.localizedDescription));
        QVERIFY(gone(at(QStringLiteral("real/inner"))));
        QVERIFY(QFileInfo::exists(at(QStringLiteral("real/other"))));
        QVERIFY(QFileInfo(at(QStringLiteral("linked"))).isSymLink());
        QVERIFY(QFileInfo(at(QStringLiteral("linked-again"))).isSymLink());
    }

    // Entries are named by their raw bytes: of a name that is not UTF-8 and its decoded twin,
    // exactly the chosen one goes (its info record too, in a Trash), also below a linked folder.
    void entriesAreRemovedByTheirRawNames() {
        const QByteArray folder = QFile::encodeName(at(QStringLiteral("folder")));
        const QByteArray invalid = "a\xff", twin = "a\xef\xbf\xbd", invalidFolder = "b\xfe";
        QVERIFY(QFile::decodeName(invalid) == QFile::decodeName(twin));
        qor::test::makeFolder(QFile::decodeName(folder));
        const auto touch = [](const QByteArray& path) { return ::close(::creat(path.constData(), 0644)) == 0; };
        QVERIFY(touch(QByteArray(folder + '/' + invalid)));
        QVERIFY(touch(QByteArray(folder + '/' + twin)));
        QCOMPARE(::mkdir(QByteArray(folder + '/' + invalidFolder).constData(), 0755), 0);
        QVERIFY(touch(QByteArray(folder + '/' + invalidFolder + "/inner")));
        link(at(QStringLiteral("folder")), at(QStringLiteral("linked")));

        QList<QByteArray> removed;
        QVERIFY(files::removeEntriesOfFolder(
            at(QStringLiteral("linked")),
            [&](const files::Folder&, const files::ListedEntry& entry) {
                return entry.name == invalid || entry.name == invalidFolder;
            },
            [&](const files::ListedEntry& entry) { removed << entry.name; }));
        QCOMPARE(removed, (QList<QByteArray>{invalid, invalidFolder}));
        std::vector<files::ListedEntry> left;
        QVERIFY(files::listFolderEntries(*files::Folder::open(QFile::decodeName(folder)), left));
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].name, twin);
        QVERIFY(!files::removeEntriesOfFolder(at(QStringLiteral("missing")), {}, {}));
    }

    void aMissingItemFails_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << "missing";
        QTest::newRow("missing parent") << "none/missing";
        QTest::newRow("file as parent") << "file/missing";
    }
    void aMissingItemFails() {
        QFETCH(QString, path);
        file(QStringLiteral("file"));
        QORError error;
        QVERIFY(!files::removeItemPermanently(at(path), &error));
        QCOMPARE(error.code, qint64(files::FileNoSuchFileError));
        QVERIFY(QFileInfo::exists(at(QStringLiteral("file"))));
    }
};

QOR_TEST_MAIN_IN_OWN_MOUNT_NAMESPACE(RemovalTest)
#include "Removal_test.moc"
