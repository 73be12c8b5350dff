/*
 * Exercises the parts of QORSystemInfo that walk folders: measuring sizes, listing entries,
 * dividing used storage into slices, finding application bundles and ranking them by size. The
 * tests lay out files in a FixtureHome, which stands for both the system root and the home folder,
 * and compare results with block counts read from the same files. Two things carry over between
 * calls: the cached application inventory and the switch that enforces privacy protection. A test
 * therefore has to finish its layout and set the switch before its first discovery, or drop the
 * cache afterwards.
 */
#include "engine/sysinfo/OrderedPathSet.h"
#include "engine/sysinfo/QORAppUsageInfo.h"
#include "engine/sysinfo/QORStorageCategory.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileStatus.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>

using qor::Environment;
using qor::test::FixtureHome;

namespace {

// Writes real bytes instead of merely extending the file, since a sparse file could have a length
// but no allocated blocks to measure. It passes on the path, so calls can be nested in
// allocated().
QString writeSized(const QString& path, int bytes) {
    return qor::test::writeFile(path, QByteArray(bytes, 'x'));
}

// The expected size of one entry, in allocated blocks. Links are not followed, so a link yields
// its own blocks and not those of its target; an entry without a readable status yields 0.
quint64 allocated(const QString& path) {
    const auto status = qor::files::status(path, /*followLinks=*/false);
    return status ? status->allocatedSize : 0;
}

// Creates a bundle that discovery accepts, with an identifier made from its name: Alpha gets
// com.example.Alpha. The result is the path of the bundle itself, ending in ".app".
QString app(const QString& folder, const QString& name) {
    return qor::test::writeAppBundle(folder, name, QStringLiteral("com.example.") + name);
}

// Gives the bytes back instead of writing them, so that a table row can cut them short before they
// reach a file.
QByteArray infoList(const QVariant& value, qor::PlistFormat format) {
    return qor::PropertyList::serialize(value, format);
}

// The identifier is a QVariant so that rows can put in a number or an empty text. The bundle name
// stays in place, so a rejected list still is a dictionary with something in it.
QVariantMap identified(const QVariant& identifier) {
    return QVariantMap{{QStringLiteral("CFBundleIdentifier"), identifier},
                       {QStringLiteral("CFBundleName"), QStringLiteral("Probe")}};
}

} // namespace

class StorageAndDiscoveryTest : public QObject {
    Q_OBJECT

private slots:
    // The shared object lives as long as the process. Without the reset, bundles found in the
    // layout of an earlier test could be returned for this one.
    void init() { QORSystemInfo::shared().resetForTesting(); }
    // Also runs after a failed check, and it is the one place where the privacy switch is undone:
    // the tests that turn it on never turn it off.
    void cleanup() {
        qor::test::restoreSessionEnvironment();
        QORSystemInfo::shared().resetForTesting();
    }

    // add() tells whether the path was new. The second "/b" is refused and does not move the
    // first, so the result is /b, /a, /c: the order of insertion, not the alphabet.
    void orderedPathSetKeepsFirstPlaces() {
        qor::OrderedPathSet set;
        QVERIFY(set.add(QStringLiteral("/b")));
        QVERIFY(set.add(QStringLiteral("/a")));
        QVERIFY(!set.add(QStringLiteral("/b")));
        QVERIFY(set.add(QStringLiteral("/c")));
        QCOMPARE(set.paths(),
                 (QStringList{QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/c")}));
    }

    // The hidden file and the file below .git are large, 300000 bytes each, so counting either
    // would clearly break the sum. The second one is not hidden itself: skipping a hidden folder
    // has to cut off everything below it.
    void folderSizeCountsAllocatedBlocksOfVisibleEntries() {
        FixtureHome layout;
        const QString folder = qor::test::makeFolder(layout.inHome(QStringLiteral("Measured")));
        const QString small = writeSized(folder + QStringLiteral("/small.txt"), 10);
        const QString large = writeSized(folder + QStringLiteral("/sub/deeper/large.bin"), 100000);
        writeSized(folder + QStringLiteral("/.hidden.bin"), 300000);
        writeSized(folder + QStringLiteral("/sub/.git/objects/pack.bin"), 300000);
        const QString link = folder + QStringLiteral("/link-to-large");
        // The target lies in the same folder and is counted there already. Following the link
        // would add the blocks of large.bin twice.
        QVERIFY(QFile::link(large, link));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0600), 0);

        // Blocks, not lengths: ten bytes take a whole block. A link counts as itself, and
        // folders' own blocks are left out.
        const quint64 expected = allocated(small) + allocated(large) + allocated(link);
        // Makes sure the test can tell the two measures apart: if the file system reported no more
        // than the 10 bytes written, a sum of lengths could pass for a sum of blocks.
        QVERIFY(allocated(small) > 10);
        QORSystemInfo& info = QORSystemInfo::shared();
        QCOMPARE(info.directorySizeAtPath(folder), expected);
        // A slash at the end of the path must not change the result.
        QCOMPARE(info.directorySizeAtPath(folder + QStringLiteral("/")), expected);
    }

    void folderSizeOfWhatIsNoFolder_data() {
        QTest::addColumn<QString>("relative"); // under the layout's home; null: the empty path
        QTest::newRow("empty path") << QString();
        QTest::newRow("missing") << "No/Such/Folder";
        QTest::newRow("a file") << "file.bin";
        QTest::newRow("below a file") << "file.bin/inside";
    }
    // A null row passes the empty path itself, because inHome() would turn it into a place inside
    // the layout. The file is large enough to have blocks, so measuring it as though it were a
    // folder would not give 0.
    void folderSizeOfWhatIsNoFolder() {
        QFETCH(QString, relative);
        FixtureHome layout;
        writeSized(layout.inHome(QStringLiteral("file.bin")), 50000);
        QCOMPARE(QORSystemInfo::shared().directorySizeAtPath(relative.isNull() ? QString()
                                                                               : layout.inHome(relative)),
                 quint64(0));
    }

    // With protection on, Music is closed as a whole and gives 0, whereas Pictures can be measured
    // except for the photo library in it. The library's extension is in mixed case here and in
    // lower case in other tests; both have to be recognized.
    void protectedPlacesAreNotMeasured() {
        FixtureHome layout;
        Environment::setEnforcesPrivacyProtectionForTesting(true);
        writeSized(layout.inHome(QStringLiteral("Music/song.m4a")), 40000);
        const QString photo = writeSized(layout.inHome(QStringLiteral("Pictures/photo.jpg")), 20000);
        writeSized(layout.inHome(QStringLiteral("Pictures/Summer.PhotosLibrary/originals/big.heic")), 90000);
        QORSystemInfo& info = QORSystemInfo::shared();
        QCOMPARE(info.directorySizeAtPath(layout.inHome(QStringLiteral("Music"))), quint64(0));
        // Only the 20000-byte photo remains; the 90000 bytes inside the library are left out
        // without making the rest of the folder unreadable.
        QCOMPARE(info.directorySizeAtPath(layout.inHome(QStringLiteral("Pictures"))), allocated(photo));
        // Listing obeys the same rule as measuring: a protected folder looks empty even though a
        // song is in it.
        QVERIFY(info.directoryEntriesAtPath(layout.inHome(QStringLiteral("Music"))).isEmpty());
    }

    // Unlike the size walk, the listing keeps names that begin with a dot. It gives bare names of
    // files and folders, one level deep.
    void directoryEntriesIncludeHiddenOnes() {
        FixtureHome layout;
        const QString folder = qor::test::makeFolder(layout.inHome(QStringLiteral("Listed")));
        writeSized(folder + QStringLiteral("/.dot"), 1);
        writeSized(folder + QStringLiteral("/file"), 1);
        qor::test::makeFolder(folder + QStringLiteral("/sub"));
        QORSystemInfo& info = QORSystemInfo::shared();
        QStringList entries = info.directoryEntriesAtPath(folder);
        // Sorted first, because a folder listing has no order that the test could count on.
        entries.sort();
        QCOMPARE(entries,
                 (QStringList{QStringLiteral(".dot"), QStringLiteral("file"), QStringLiteral("sub")}));
        // An empty path, a file and a missing folder give an empty list, so a caller cannot tell
        // them from a folder with nothing in it.
        QVERIFY(info.directoryEntriesAtPath(QString()).isEmpty());
        QVERIFY(info.directoryEntriesAtPath(folder + QStringLiteral("/file")).isEmpty());
        QVERIFY(info.directoryEntriesAtPath(folder + QStringLiteral("/missing")).isEmpty());
    }

    void storageSlices_data() {
        QTest::addColumn<bool>("usedCoversSlices");
        QTest::newRow("used covers the measured slices") << true;
        QTest::newRow("used smaller than the measured slices") << false;
    }
    // Three slices are measured, and the last one is what remains of the used bytes. It must not
    // go below zero when the measured files add up to more than was reported as used.
    void storageSlices() {
        QFETCH(bool, usedCoversSlices);
        FixtureHome layout;
        Environment::setEnforcesPrivacyProtectionForTesting(true);
        // Apps are summed over the system, bundled and home application folders. The bundles have
        // no Info.plist, so the slice measures the folders themselves and does not depend on
        // discovery.
        const quint64 apps =
            allocated(writeSized(layout.inRoot(QStringLiteral("Applications/A.app/blob")), 20000)) +
            allocated(writeSized(layout.inRoot(QStringLiteral("System/Applications/B.app/b")), 9000)) +
            allocated(writeSized(layout.inHome(QStringLiteral("Applications/C.app/c")), 5000));
        const quint64 media = allocated(writeSized(layout.inHome(QStringLiteral("Movies/film.mov")), 30000)) +
                              allocated(writeSized(layout.inHome(QStringLiteral("Pictures/p.png")), 3000));
        const quint64 documents =
            allocated(writeSized(layout.inHome(QStringLiteral("Documents/d.pdf")), 7000));
        // Neither hidden entries nor protected places count in any slice.
        writeSized(layout.inHome(QStringLiteral("Documents/.cache/blob")), 80000);
        // Music would belong to the media, but protection is on and keeps it out, as it does the
        // photo library. Either one, at 80000 bytes, would show in the sum.
        writeSized(layout.inHome(QStringLiteral("Music/song.m4a")), 80000);
        writeSized(layout.inHome(QStringLiteral("Pictures/Lib.photoslibrary/big")), 80000);

        const quint64 measured = apps + media + documents;
        // In the second row used is one byte less than measured. With unsigned numbers a plain
        // subtraction would wrap around to 18446744073709551615, so the expected rest is 0. In the
        // first row the rest is exactly 123456789.
        const quint64 used = usedCoversSlices ? measured + 123456789 : measured - 1;
        // A total of 1 is smaller than any slice with files in it, yet the slices are expected in
        // full: the total does not limit them.
        const QList<QORStorageCategory> slices =
            QORSystemInfo::shared().storageCategoriesForUsedBytes(used, /*totalBytes=*/1);
        // Checked before the loop, which indexes four entries and would run past the end of a
        // shorter list.
        QCOMPARE(slices.size(), 4);
        const QStringList names{QStringLiteral("Apps"), QStringLiteral("Media"), QStringLiteral("Documents"),
                                QStringLiteral("System & Other")};
        const QStringList colors{QStringLiteral("blue"), QStringLiteral("purple"), QStringLiteral("emerald"),
                                 QStringLiteral("zinc")};
        const QList<quint64> bytes{apps, media, documents,
                                   usedCoversSlices ? quint64(123456789) : quint64(0)};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(slices[i].name, names[i]);
            QCOMPARE(slices[i].colorKey, colors[i]);
            QCOMPARE(slices[i].bytes, bytes[i]);
        }
    }

    // A path is skipped when one of its components, at whatever depth, begins with a dot or equals
    // a listed name. Names are compared whole and with case: "LibraryX" and "build" pass,
    // "Library" and "Build" do not.
    void skippedComponents_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("plain") << "Tools/Editor.app" << false;
        QTest::newRow("library") << "Library" << true;
        QTest::newRow("library deeper") << "a/Library/b" << true;
        QTest::newRow("prefix only") << "LibraryX/b" << false;
        QTest::newRow("case matters") << "build/x.app" << false;
        QTest::newRow("build") << "x/Build" << true;
        QTest::newRow("hidden") << "x/.cache/y" << true;
        QTest::newRow("git") << ".git" << true;
        QTest::newRow("developer trees") << "p/DerivedData/Intermediates" << true;
        QTest::newRow("pods") << "ios/Pods/x" << true;
        QTest::newRow("music") << "Music" << true;
        QTest::newRow("node modules") << "web/node_modules/electron/dist" << true;
    }
    // Works on the text of the path alone, so no layout is needed. The path has to be relative to
    // the search root; parts above the root are not meant to be judged.
    void skippedComponents() {
        QFETCH(QString, relative);
        QTEST(QORSystemInfo::shouldSkipDirectoryInUserAppSearch(relative), "skipped");
    }

    // Places bundles on both sides of each rule and expects exactly the allowed ones. The depth of
    // a bundle counts the components below its root, its own name included: a/b/c/Deep4.app is at
    // 4 and found, a/b/c/d/Deep5.app is at 5 and not.
    void discoveryRootsDepthsAndSkippedFolders() {
        FixtureHome layout;
        const QString applications = layout.inRoot(QStringLiteral("Applications"));
        const QString homeApplications = layout.inHome(QStringLiteral("Applications"));
        const QString downloads = layout.inHome(QStringLiteral("Downloads"));
        // Found: depths within each root's limit, and a bundle through two roots once.
        const QStringList systemApps{
            app(applications, QStringLiteral("Alpha")),
            app(applications + QStringLiteral("/Utilities"), QStringLiteral("Terminal")),
            app(applications + QStringLiteral("/a/b/c"), QStringLiteral("Deep4")),
            app(applications, QStringLiteral("Outer")), applications + QStringLiteral("/Upper.APP")};
        // The extension is compared without case.
        qor::test::writePlist(systemApps.last() + QStringLiteral("/Contents/Info.plist"),
                              identified(QStringLiteral("com.example.upper")));
        const QStringList bundledSystem{
            app(layout.inRoot(QStringLiteral("System/Applications")), QStringLiteral("Calc"))};
        const QStringList homeApps{app(homeApplications, QStringLiteral("Home"))};
        // The user folders are searched deeper than the application folders: Down12, at depth 12
        // below Downloads, is still found. Inside lies within Tools.app, which is no bundle once
        // its identifier is empty, so the walk goes through it.
        const QStringList userApps{
            app(downloads + QStringLiteral("/x/y/z/w"), QStringLiteral("Down5")),
            app(downloads + QStringLiteral("/1/2/3/4/5/6/7/8/9/10/11"), QStringLiteral("Down12")),
            app(layout.inHome(QStringLiteral("Developer/Tools.app/Contents")), QStringLiteral("Inside")),
            app(layout.inHome(QStringLiteral("Public")), QStringLiteral("Shared"))};
        // A folder named like a bundle without an identifier is entered, but is no bundle.
        qor::test::writeAppBundle(layout.inHome(QStringLiteral("Developer")), QStringLiteral("Tools"),
                                  QString());

        // Not found: too deep, inside a bundle, in skipped or hidden folders, through links.
        app(applications + QStringLiteral("/a/b/c/d"), QStringLiteral("Deep5"));
        // Outer.app is a real bundle, so the walk stops at it and never sees the helper, though
        // depth 4 would be allowed.
        app(applications + QStringLiteral("/Outer.app/Contents/Helpers"), QStringLiteral("Inner"));
        app(homeApplications + QStringLiteral("/Sub/Sub2/Sub3/Sub4"), QStringLiteral("HomeDeep"));
        // Thirteen components below Downloads, one more than Down12, which puts the limit for user
        // folders at 12.
        app(downloads + QStringLiteral("/1/2/3/4/5/6/7/8/9/10/11/12"), QStringLiteral("Down13"));
        app(downloads + QStringLiteral("/web/node_modules/electron/dist"), QStringLiteral("Electron"));
        app(layout.inHome(QStringLiteral("Documents/ios/Pods/Tool")), QStringLiteral("PodApp"));
        app(layout.inHome(QStringLiteral("Desktop/proj/Build/Products")), QStringLiteral("Built"));
        app(layout.inHome(QStringLiteral("Developer/DerivedData/x")), QStringLiteral("Derived"));
        app(layout.inHome(QStringLiteral("Documents/Library")), QStringLiteral("InLibrary"));
        app(layout.inHome(QStringLiteral("Desktop/.stash")), QStringLiteral("Hidden"));
        app(layout.inHome(QStringLiteral("Pictures/Music")), QStringLiteral("InMusic"));
        // The home folder's Library is no search root, so this bundle is never reached.
        app(layout.inHome(QStringLiteral("Library/Apps")), QStringLiteral("NotARoot"));
        // Following this link would report Alpha a second time under another path. The two links
        // after it lead back to a folder above themselves, so following them would walk the same
        // tree again and again.
        QVERIFY(QFile::link(systemApps.first(), layout.inHome(QStringLiteral("Desktop/Alias.app"))));
        QVERIFY(QFile::link(layout.home, layout.inHome(QStringLiteral("Desktop/loop"))));
        QVERIFY(QFile::link(layout.inHome(QStringLiteral("Pictures")),
                            layout.inHome(QStringLiteral("Pictures/again"))));
        // A file where a search root should be a folder.
        writeSized(layout.inHome(QStringLiteral("Movies")), 10);

        const QStringList found = QORSystemInfo::shared().collectApplicationBundlePaths();
        const QStringList expected = systemApps + bundledSystem + homeApps + userApps;
        // Compared as sets, since the order inside one root is not fixed. Sets hide repeats, so
        // the comparison of sizes after it is what shows that no bundle is listed twice.
        QCOMPARE(QSet<QString>(found.cbegin(), found.cend()),
                 QSet<QString>(expected.cbegin(), expected.cend()));
        QCOMPARE(found.size(), expected.size());
        // Roots in their order: the system folders, the home folder, the user folders.
        const auto groupOf = [&](const QString& path) {
            if (systemApps.contains(path)) {
                return 0;
            }
            if (bundledSystem.contains(path)) {
                return 1;
            }
            return homeApps.contains(path) ? 2 : 3;
        };
        // Neighbours may have equal group numbers but never falling ones, so the groups come as 0,
        // 1, 2, 3 without mixing.
        for (qsizetype i = 1; i < found.size(); ++i) {
            QVERIFY2(groupOf(found[i - 1]) <= groupOf(found[i]), qPrintable(found.join(QLatin1Char('\n'))));
        }
        QCOMPARE(QORSystemInfo::shared().installedApplicationCount(), qint64(expected.size()));
    }

    // An Info.plist counts when it can be read, is a dictionary and has a non-empty text as its
    // CFBundleIdentifier. Each false row breaks one of these conditions or leaves the file out.
    void bundleNeedsAnIdentifierInItsInfoList_data() {
        QTest::addColumn<QByteArray>("info"); // null: no Info.plist
        QTest::addColumn<bool>("isBundle");
        const QByteArray xml =
            infoList(identified(QStringLiteral("com.example.probe")), qor::PlistFormat::Xml);
        const QByteArray binary =
            infoList(identified(QStringLiteral("com.example.probe")), qor::PlistFormat::Binary);
        QTest::newRow("xml") << xml << true;
        QTest::newRow("binary") << binary << true;
        QTest::newRow("truncated xml") << xml.left(xml.size() / 2) << false;
        // A binary list ends with a trailer that locates its objects. Cutting 10 bytes destroys
        // the trailer while the identifier's text is still in the file, so searching the bytes for
        // it would wrongly succeed.
        QTest::newRow("truncated binary") << binary.left(binary.size() - 10) << false;
        QTest::newRow("empty identifier")
            << infoList(identified(QString()), qor::PlistFormat::Binary) << false;
        QTest::newRow("identifier not a string") << infoList(identified(42), qor::PlistFormat::Xml) << false;
        // The identifier is in the array as a value, but without a dictionary there is no key to
        // find it under.
        QTest::newRow("array") << infoList(QVariantList{QStringLiteral("com.example.probe")},
                                           qor::PlistFormat::Xml)
                               << false;
        QTest::newRow("garbage") << QByteArray("CFBundleIdentifier=com.example.probe") << false;
        // QByteArray("") is empty but not null, so a file of zero bytes is written here, whereas
        // the null array in the next row means that no file exists.
        QTest::newRow("empty file") << QByteArray("") << false;
        QTest::newRow("missing") << QByteArray() << false;
    }
    // The helper inside tells apart two outcomes that a plain "not found" would merge. An accepted
    // Probe.app is listed and not entered; a rejected one is entered like an ordinary folder, and
    // Helper.app turns up at depth 4, just within the limit.
    void bundleNeedsAnIdentifierInItsInfoList() {
        QFETCH(QByteArray, info);
        QFETCH(bool, isBundle);
        FixtureHome layout;
        const QString bundle = layout.inRoot(QStringLiteral("Applications/Probe.app"));
        qor::test::makeFolder(bundle + QStringLiteral("/Contents"));
        if (!info.isNull()) {
            qor::test::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), info);
        }
        // Whatever the outer folder is, a real bundle inside it is found only when it is entered.
        const QString inner = app(bundle + QStringLiteral("/Contents/Helpers"), QStringLiteral("Helper"));
        const QStringList found = QORSystemInfo::shared().collectApplicationBundlePaths();
        QCOMPARE(found, isBundle ? QStringList{bundle} : QStringList{inner});
    }

    void infoListThatIsNoFileIsNoBundle() {
        FixtureHome layout;
        const QString contents =
            qor::test::makeFolder(layout.inRoot(QStringLiteral("Applications/Pipe.app/Contents")));
        // A FIFO without a writer would block a plain read forever; a folder cannot be read.
        QCOMPARE(::mkfifo(QFile::encodeName(contents + QStringLiteral("/Info.plist")).constData(), 0600), 0);
        // Both odd bundles are in one root, so a single walk has to get past the FIFO and the
        // folder alike.
        qor::test::makeFolder(layout.inRoot(QStringLiteral("Applications/Folder.app/Contents/Info.plist")));
        // The failure to fear here is a test that never returns: the type of the file has to be
        // checked before it is opened for reading.
        QVERIFY(QORSystemInfo::shared().collectApplicationBundlePaths().isEmpty());
    }

    void protectedPlacesHoldNoApplications() {
        FixtureHome layout;
        // An ordinary bundle next to the library shows that Downloads itself is still searched and
        // only the library is closed.
        const QString kept = app(layout.inHome(QStringLiteral("Downloads")), QStringLiteral("Kept"));
        app(layout.inHome(QStringLiteral("Downloads/Trip.photoslibrary")), QStringLiteral("Hidden"));
        // Has to come before the first discovery, because an inventory with bundles in it is
        // cached and would not be searched again under the new setting.
        Environment::setEnforcesPrivacyProtectionForTesting(true);
        QCOMPARE(QORSystemInfo::shared().collectApplicationBundlePaths(), QStringList{kept});
    }

    // Follows one cache through its life: empty, filled by First.app, out of date after Second.app
    // is added, and refilled once it is dropped.
    void discoveryIsCachedUntilDropped() {
        FixtureHome layout;
        QORSystemInfo& info = QORSystemInfo::shared();
        // An empty result is stored too, but walked again on the next request.
        QVERIFY(info.collectApplicationBundlePaths().isEmpty());
        const QString first = app(layout.inRoot(QStringLiteral("Applications")), QStringLiteral("First"));
        QCOMPARE(info.collectApplicationBundlePaths(), QStringList{first});

        // The new bundle is on disk now, but the cached list still answers, and the count after it
        // comes from the same list.
        const QString second = app(layout.inRoot(QStringLiteral("Applications")), QStringLiteral("Second"));
        QCOMPARE(info.collectApplicationBundlePaths(), QStringList{first});
        QCOMPARE(info.installedApplicationCount(), qint64(1));
        // Dropping the cache is how a newly installed application becomes visible. The next call,
        // here the count, walks the folders again and finds both.
        info.invalidateAppInventoryCache();
        QCOMPARE(info.installedApplicationCount(), qint64(2));
        QVERIFY(info.collectApplicationBundlePaths().contains(second));
    }

    // Largest first, with ties settled by name, and cut to the limit only after sorting: with a
    // limit of 2, Zeta and Bbb remain out of four. A limit of zero gives an empty list.
    void largestApplications_data() {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QStringList>("names");
        // Equal sizes come in literal name order: upper case before lower case.
        QTest::newRow("fewer than the limit") << qint64(5) << QStringList{"Zeta", "Bbb", "Ccc", "aaa"};
        QTest::newRow("cut at the limit") << qint64(2) << QStringList{"Zeta", "Bbb"};
        QTest::newRow("zero") << qint64(0) << QStringList{};
    }
    void largestApplications() {
        QFETCH(qint64, limit);
        QFETCH(QStringList, names);
        FixtureHome layout;
        const QString applications = layout.inRoot(QStringLiteral("Applications"));
        // Created in an order that differs from the expected one, so a result that merely kept the
        // order of creation would fail.
        for (const char* name : {"aaa", "Ccc", "Bbb"}) {
            app(applications, QString::fromLatin1(name));
        }
        // Zeta would come after Bbb and Ccc by name; the extra 200000 bytes are what puts it
        // first.
        writeSized(app(applications, QStringLiteral("Zeta")) + QStringLiteral("/Contents/Resources/big.bin"),
                   200000);
        QORSystemInfo& info = QORSystemInfo::shared();
        const QList<QORAppUsageInfo> top = info.topApplicationsBySize(limit);
        QStringList topNames;
        for (const QORAppUsageInfo& entry : top) {
            topNames << entry.name;
            QCOMPARE(entry.bundlePath, applications + QLatin1Char('/') + entry.name + QStringLiteral(".app"));
            // The size of a bundle is that of its folder as directorySizeAtPath() measures it, so
            // hidden entries inside do not count.
            QCOMPARE(entry.sizeBytes, info.directorySizeAtPath(entry.bundlePath));
            QVERIFY(entry.sizeBytes > 0);
            // Ranking by size fills no processor load, so the field stays at zero.
            QCOMPARE(entry.cpuUsage, 0.0);
        }
        // Compared outside the loop, because with a limit of zero the loop body never runs and
        // this is the check that remains.
        QCOMPARE(topNames, names);
    }
};

QOR_TEST_MAIN(StorageAndDiscoveryTest)
#include "StorageAndDiscovery_test.moc"
