/*
 * Checks the search for installer packages below given folders, the reading of one item's
 * attributes, and the recognition of query texts. Each test starts with a fresh temporary folder
 * that holds an empty "scope" folder, fills it with files or links, and compares the paths found.
 * Queries that cannot be answered are expected to give an empty result, not an error. Query texts
 * are handled apart from the search: they are mapped to a kind, and for one kind also to an
 * instant.
 */
#include "platform/services/MetadataSearch.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

using namespace qor;

namespace {

// Keeps the order of the search result, which the limit test relies on when it checks that the
// first scope comes first.
QStringList pathsOf(const std::vector<MetadataItem>& items) {
    QStringList paths;
    for (const MetadataItem& item : items) {
        paths.append(item.path);
    }
    return paths;
}

// A limit of -1 means no limit. The query asks for the file size alone, so the last-used date of
// its items is expected to stay empty.
MetadataQuery installerPackagesIn(const QStringList& scopes, qsizetype limit = -1) {
    return MetadataQuery{MetadataQueryKind::InstallerPackages, scopes, limit, MetadataAttribute::FileSize, {}};
}

} // namespace

class MetadataSearchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString root_;

    QString at(const QString& relative) const { return root_ + QLatin1Char('/') + relative; }
    QString file(const QString& relative, const QByteArray& contents = "x") {
        return qor::test::writeFile(at(relative), contents);
    }
    // Returns nothing because QVERIFY leaves the enclosing function with a bare return, which
    // would not compile in a function that gives back a value.
    void link(const QString& target, const QString& relative) {
        QVERIFY(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(at(relative)).constData()) == 0);
    }

private slots:
    void init() {
        // Assigning the new folder deletes the previous one with its contents, so files from an
        // earlier test or data row cannot turn up in this one.
        dir_ =
            std::make_unique<QTemporaryDir>(qor::test::session().base + QStringLiteral("/metadata-XXXXXX"));
        QVERIFY(dir_->isValid());
        root_ = dir_->path();
        qor::test::makeFolder(at(QStringLiteral("scope")));
    }

    void installerPackagesMatchByName_data() {
        QTest::addColumn<QString>("entry"); // below the scope folder
        QTest::addColumn<bool>("found");
        QTest::newRow("flat package") << "App.pkg" << true;
        QTest::newRow("package extension in capitals") << "Tool.PKG" << true;
        QTest::newRow("metapackage") << "Suite.mpkg" << true;
        QTest::newRow("metapackage in mixed case") << "Suite.MPkg" << true;
        QTest::newRow("disk image") << "Disk.dmg" << true;
        // Case counts for disk images but not for packages: "Disk.DMG" is passed over, while
        // "Tool.PKG" and "Suite.MPkg" are found.
        QTest::newRow("disk image in capitals") << "Disk.DMG" << false;
        QTest::newRow("deep below the scope") << "a/b/c/Nested.pkg" << true;
        QTest::newRow("other extension") << "notes.txt" << false;
        QTest::newRow("extension only in the middle") << "App.pkg.zip" << false;
        QTest::newRow("name without extension") << "pkg" << false;
        QTest::newRow("hidden file") << ".Hidden.pkg" << false;
        QTest::newRow("inside a hidden folder") << ".cache/In.pkg" << false;
        QTest::newRow("inside an application package") << "Tool.app/Contents/Inner.pkg" << false;
        // The expected result is empty, so two things hold: the search does not go into a folder
        // with a package name, and it does not report the folder "Bundle.pkg" itself either.
        QTest::newRow("inside a package folder") << "Bundle.pkg/Contents/Inner.pkg" << false;
    }
    void installerPackagesMatchByName() {
        QFETCH(QString, entry);
        QFETCH(bool, found);
        // The five bytes written here are the file size expected below.
        const QString path = file(QStringLiteral("scope/") + entry, "12345");
        const auto items = MetadataSearch::search(installerPackagesIn({at(QStringLiteral("scope"))}));
        // Compares the whole list, so an extra hit fails the row just as a missing one does.
        QCOMPARE(pathsOf(items), found ? QStringList{path} : QStringList{});
        if (found) {
            QCOMPARE(items.front().fileSize, std::optional<qint64>(5));
            QVERIFY(!items.front().lastUsedDate);
        }
    }

    void linksAreNeverFollowed() {
        // The real package lies next to the scope, not in it, so it could be reached through a
        // link alone.
        const QString outside = file(QStringLiteral("outside/Target.pkg"));
        link(outside, QStringLiteral("scope/Link.pkg"));
        link(at(QStringLiteral("outside")), QStringLiteral("scope/linked-folder"));
        QVERIFY(MetadataSearch::search(installerPackagesIn({at(QStringLiteral("scope"))})).empty());
        // Here the scope itself is the link. Its target holds a package, and still nothing may be
        // found.
        link(at(QStringLiteral("outside")), QStringLiteral("scope-link"));
        QVERIFY(MetadataSearch::search(installerPackagesIn({at(QStringLiteral("scope-link"))})).empty());
    }

    void attributesAreGivenOnlyWhenAsked() {
        file(QStringLiteral("scope/App.pkg"), QByteArray(4096, 'p'));
        MetadataQuery query = installerPackagesIn({at(QStringLiteral("scope"))});
        // Replaces the file size asked for by the helper. The item must still be found, but with
        // both values empty: the size because nobody asked, the date because there is none to
        // give.
        query.attributes = MetadataAttribute::LastUsedDate;
        const auto items = MetadataSearch::search(query);
        QCOMPARE(items.size(), size_t(1));
        QVERIFY(!items.front().fileSize);
        QVERIFY(!items.front().lastUsedDate);
    }

    void limitCountsAcrossScopes_data() {
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<int>("fromFirst");
        QTest::addColumn<int>("fromSecond");
        QTest::newRow("no limit") << qsizetype(-1) << 3 << 2;
        // Zero is a real limit that gives nothing. It must not be mistaken for "no limit", which
        // is -1.
        QTest::newRow("zero") << qsizetype(0) << 0 << 0;
        QTest::newRow("within the first scope") << qsizetype(2) << 2 << 0;
        QTest::newRow("the first scope exactly") << qsizetype(3) << 3 << 0;
        // The limit is one budget for the whole query, not one per scope: of four, the first scope
        // uses three and leaves one for the second.
        QTest::newRow("into the second scope") << qsizetype(4) << 3 << 1;
        QTest::newRow("more than there are") << qsizetype(100) << 3 << 2;
    }
    void limitCountsAcrossScopes() {
        QFETCH(qsizetype, limit);
        QFETCH(int, fromFirst);
        QFETCH(int, fromSecond);
        // Three matches in the first scope and two in the second, some in subfolders. The numbers
        // in the data rows rest on these counts.
        for (const QString name : {"a.pkg", "b.dmg", "c/d.mpkg"}) {
            file(QStringLiteral("scope/") + name);
        }
        for (const QString name : {"e.pkg", "f/g.pkg"}) {
            file(QStringLiteral("second/") + name);
        }
        const QStringList scopes{at(QStringLiteral("scope")), at(QStringLiteral("second"))};
        const QStringList paths = pathsOf(MetadataSearch::search(installerPackagesIn(scopes, limit)));
        const QString firstPrefix = scopes[0] + QLatin1Char('/');
        const QString secondPrefix = scopes[1] + QLatin1Char('/');
        QCOMPARE(paths.size(), fromFirst + fromSecond);
        QCOMPARE(paths.filter(firstPrefix).size(), fromFirst);
        QCOMPARE(paths.filter(secondPrefix).size(), fromSecond);
        // A set drops duplicates, so equal sizes mean that no path was given twice.
        QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), paths.size());
        // Hits of the first scope must come before those of the second. The order within one scope
        // is left open, as folder listings need not be sorted.
        for (int index = 0; index < fromFirst; ++index) {
            QVERIFY2(paths[index].startsWith(firstPrefix), qPrintable(paths[index]));
        }
    }

    void queriesThatCannotRunFindNothing_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("scopes"); // below the fixture folder; "" is the scope itself
        const int installer = static_cast<int>(MetadataQueryKind::InstallerPackages);
        // A number outside the known kinds, cast to the enumeration below. Its scope exists and
        // holds a package, so the empty result is due to the kind.
        QTest::newRow("unknown query") << 999 << QStringList{"scope"};
        QTest::newRow("missing scope") << installer << QStringList{"missing"};
        QTest::newRow("scope below a file") << installer << QStringList{"scope/App.pkg/below"};
        // The file would match by its name, but a scope has to be a folder and is not itself a
        // candidate.
        QTest::newRow("file as scope") << installer << QStringList{"scope/App.pkg"};
        QTest::newRow("no scope") << installer << QStringList{};
    }
    void queriesThatCannotRunFindNothing() {
        QFETCH(int, kind);
        QFETCH(QStringList, scopes);
        file(QStringLiteral("scope/App.pkg"));
        // Starts without scopes, so that the row "no scope" really searches with an empty list.
        MetadataQuery query = installerPackagesIn({});
        query.kind = static_cast<MetadataQueryKind>(kind);
        for (const QString& scope : scopes) {
            query.scopes.append(at(scope));
        }
        QVERIFY(MetadataSearch::search(query).empty());
    }

    // A query text is known only as the callers write it, byte for byte.
    void queryTextsNameTheirKind() {
        const QString installers = QStringLiteral("(kMDItemContentType == 'com.apple.installer-package' || "
                                                  "kMDItemFSName == '*.dmg' || kMDItemFSName == '*.pkg')");
        QCOMPARE(MetadataSearch::kindOfQueryText(installers),
                 std::optional(MetadataQueryKind::InstallerPackages));
        // The same conditions without their blanks mean the same, yet the text is refused, because
        // it is compared and not parsed.
        QVERIFY(!MetadataSearch::kindOfQueryText(installers.simplified().remove(QLatin1Char(' '))));
        QVERIFY(!MetadataSearch::kindOfQueryText(QStringLiteral("kMDItemFSName == '*.iso'")));
    }

    // The recently-used query is known with its instant, which it hands back; a malformed instant
    // makes the text unknown. Nothing answers it here.
    void recentlyUsedQueryNamesItsInstant() {
        // Stops right before the instant, so that good and malformed instants can be put in its
        // place.
        const QString prefix = QStringLiteral(
            "(kMDItemContentTypeTree == 'public.executable') && (kMDItemLastUsedDate >= $time.");
        std::optional<QDateTime> instant;
        QCOMPARE(MetadataSearch::kindOfQueryText(prefix + QStringLiteral("2024-03-04T00:00:00Z)"), &instant),
                 std::optional(MetadataQueryKind::RecentlyUsedExecutables));
        QCOMPARE(instant, std::optional(QDateTime(QDate(2024, 3, 4), QTime(0, 0), Qt::UTC)));
        // In turn a date without a time, a further condition slipped in after a valid instant, a
        // thirteenth month, and nothing at all. With the closing bracket added, the second one
        // still has balanced brackets, so a check of the text's end alone would let it pass.
        for (const char* token : {"2024-03-04", "2024-03-04T00:00:00Z) || (1", "2024-13-04T00:00:00Z", ""}) {
            // Called without a place for the instant, which is optional.
            QVERIFY2(!MetadataSearch::kindOfQueryText(prefix + QLatin1String(token) + QLatin1Char(')')),
                     token);
        }
        MetadataQuery query;
        query.kind = MetadataQueryKind::RecentlyUsedExecutables;
        // The instant read from the text goes into the query, so the query is complete and its
        // empty result is not caused by a missing date.
        query.lastUsedSince = instant;
        QVERIFY(MetadataSearch::search(query).empty());
    }

    void missingScopeDoesNotHideTheOthers() {
        const QString path = file(QStringLiteral("scope/App.pkg"));
        // The missing scope stands first, so a search that gave up there would lose the package in
        // the second.
        const auto items = MetadataSearch::search(
            installerPackagesIn({at(QStringLiteral("missing")), at(QStringLiteral("scope"))}));
        QCOMPARE(pathsOf(items), QStringList{path});
    }

    void attributesOfOneItem() {
        const QString path = file(QStringLiteral("scope/App.pkg"), "123");
        const MetadataAttributes both = MetadataAttribute::FileSize | MetadataAttribute::LastUsedDate;
        const auto item = MetadataSearch::attributesOfItem(path, both);
        QVERIFY(item);
        QCOMPARE(item->path, path);
        QCOMPARE(item->fileSize, std::optional<qint64>(3));
        QVERIFY(!item->lastUsedDate); // Linux records no last-used date
        // The size is known, as the line above the date check shows, but is left out when it was
        // not asked for.
        QVERIFY(!MetadataSearch::attributesOfItem(path, MetadataAttribute::LastUsedDate)->fileSize);
        const auto folder = MetadataSearch::attributesOfItem(at(QStringLiteral("scope")), both);
        QVERIFY(folder);
        // A folder gives an item without a size even though the size was asked for. This differs
        // from a missing path, which gives no item at all.
        QVERIFY(!folder->fileSize);
        QVERIFY(!MetadataSearch::attributesOfItem(at(QStringLiteral("missing")), both));
    }
};

QOR_TEST_MAIN(MetadataSearchTest)
#include "MetadataSearch_test.moc"
