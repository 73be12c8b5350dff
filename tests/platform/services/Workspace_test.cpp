/*
 * Checks the icons given for files and bundles, the opening of addresses, and the starting of
 * applications. Fixture bundles are written into one shared folder, and a small icon theme set up
 * before the first test makes type icons predictable. Opening and starting go through replaceable
 * functions, so the tests record calls in place of real browsers and programs, except for one test
 * that starts a harmless script. Cleanup puts these functions back, because the recorders refer to
 * variables local to their tests. Several calls are repeated on a worker thread, since the results
 * must not depend on the calling thread.
 */
#include "platform/services/Workspace.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImageWriter>
#include <QRegularExpression>

#include <sys/stat.h>
#include <thread>

using qor::Workspace;

namespace {

// Gives empty bytes if the format has no plugin that can write it. The callers' data then shows
// the gap, instead of a broken image file appearing on disk.
QByteArray encoded(const QSize& size, const QColor& colour, const char* format) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, format).write(image)) {
        return {};
    }
    return bytes;
}

// The fixture images have one colour throughout, so the middle pixel speaks for the whole and
// stays clear of edges blended by scaling.
QColor centre(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class WorkspaceTest : public QObject {
    Q_OBJECT

private:
    // Shared by the tests and not emptied between them, so bundles and files need names or
    // subfolders of their own.
    QString apps_;

private slots:
    void initTestCase() {
        apps_ = qor::test::makeFolder(qor::test::session().base + QStringLiteral("/workspace-apps"));
        // A small icon theme of our own, so the type icons do not depend on the machine.
        const QString themes = qor::test::session().base + QStringLiteral("/icons");
        qor::test::writeFile(themes + QStringLiteral("/qortest/index.theme"),
                             "[Icon Theme]\nName=qortest\nDirectories=32x32/mimetypes\n\n"
                             "[32x32/mimetypes]\nSize=32\nContext=MimeTypes\nType=Fixed\n");
        // "text-plain" is the theme's name for the type text/plain, with a hyphen for the slash.
        // No other type has an icon in this theme, which a later test relies on.
        qor::test::writeFile(themes + QStringLiteral("/qortest/32x32/mimetypes/text-plain.png"),
                             encoded(QSize(32, 32), Qt::blue, "png"));
        QIcon::setThemeSearchPaths({themes});
        QIcon::setThemeName(QStringLiteral("qortest"));
    }
    void cleanup() {
        // An empty function removes the recorder, whose captured variables are gone once its test
        // has returned.
        Workspace::setURLOpenerForTesting({});
        qor::test::restoreSessionEnvironment();
    }

    void bundleIconComesFromItsIconFile_data() {
        QTest::addColumn<QString>("bundleName");
        QTest::addColumn<QString>("iconFile");
        QTest::addColumn<QString>("fileOnDisk");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QSize>("expectedSize");
        // Twice as wide as high. Asked for 64, the icon must be 64 by 32: the longer side takes
        // the size asked for and the shape is kept.
        const QByteArray widePng = encoded(QSize(256, 128), Qt::red, "png");
        QTest::newRow("no extension: .icns appended, PNG inside")
            << QStringLiteral("Plain") << QStringLiteral("AppIcon") << QStringLiteral("AppIcon.icns")
            << widePng << QSize(64, 32);
        QTest::newRow("png named as such") << QStringLiteral("Png") << QStringLiteral("AppIcon.png")
                                           << QStringLiteral("AppIcon.png") << widePng << QSize(64, 32);
        QTest::newRow("real icns") << QStringLiteral("Real") << QStringLiteral("Real")
                                   << QStringLiteral("Real.icns") << encoded(QSize(128, 128), Qt::red, "icns")
                                   << QSize(64, 64);
    }
    void bundleIconComesFromItsIconFile() {
        QFETCH(QString, bundleName);
        QFETCH(QString, iconFile);
        QFETCH(QString, fileOnDisk);
        QFETCH(QByteArray, contents);
        QFETCH(QSize, expectedSize);
        // Fails here with the cause if the format could not be written, and not further down with
        // a puzzling difference in size.
        QVERIFY2(!contents.isEmpty(), "the image plugin could not write the fixture");
        const QString bundle = qor::test::writeAppBundle(apps_, bundleName, QStringLiteral("rez.test.icon"),
                                                         {{QStringLiteral("CFBundleIconFile"), iconFile}});
        // The Info list may name the icon without an extension, so the name on disk is a column of
        // its own: "AppIcon" there stands for "AppIcon.icns" here.
        qor::test::writeFile(bundle + QStringLiteral("/Contents/Resources/") + fileOnDisk, contents);

        const QImage icon = Workspace::iconForFile(bundle, 64);
        QCOMPARE(icon.size(), expectedSize);
        QCOMPARE(centre(icon).rgb(), QColor(Qt::red).rgb());

        // The same from a worker thread.
        QImage fromWorker;
        // Joined at once, so the worker has finished writing the image before it is read, and no
        // lock is needed.
        std::thread([&] { fromWorker = Workspace::iconForFile(bundle, 64); }).join();
        QCOMPARE(fromWorker, icon);
    }

    void otherFilesGetTheirTypeIconFromTheTheme() {
        const QString text = qor::test::writeFile(apps_ + QStringLiteral("/notes.txt"), "plain text\n");
        // Qt warns when a QPixmap is used outside the GUI thread. This turns such a warning into a
        // failure, and has to be set before the worker starts.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QPixmap")));
        QImage fromWorker;
        // The worker asks first, so its answer cannot rest on an earlier call for this file from
        // the main thread.
        std::thread([&] { fromWorker = Workspace::iconForFile(text, 32); }).join();
        const QImage icon = Workspace::iconForFile(text, 32);
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(centre(icon).rgb(), QColor(Qt::blue).rgb());
        QCOMPARE(fromWorker, icon);

        // No icon for the type in the theme, or nothing there at all.
        const QString unknown =
            qor::test::writeFile(apps_ + QStringLiteral("/blob.bin"), QByteArray("\x00\x01\x02", 3));
        QVERIFY(Workspace::iconForFile(unknown, 32).isNull());
        // By its name this would be a text file, for which the theme has an icon. The file must
        // exist for that icon to be given.
        QVERIFY(Workspace::iconForFile(apps_ + QStringLiteral("/missing.txt"), 32).isNull());
    }

    void anIconNameLeavingTheBundleIsIgnored() {
        // Green is used for this image alone, so a green icon can come from nowhere else.
        qor::test::writeFile(apps_ + QStringLiteral("/outside.png"),
                             encoded(QSize(16, 16), Qt::green, "png"));
        const QString bundle = qor::test::writeAppBundle(
            apps_, QStringLiteral("Escaping"), QStringLiteral("rez.test.escape"),
            {{QStringLiteral("CFBundleIconFile"), QStringLiteral("../../../outside.png")}});
        // The folder has to exist for the ".." steps to resolve. From Contents/Resources the three
        // steps lead through Contents and the bundle to the shared folder, where outside.png lies.
        // Without it the name would lead nowhere and the test would prove nothing.
        qor::test::makeFolder(bundle + QStringLiteral("/Contents/Resources"));
        const QImage icon = Workspace::iconForFile(bundle, 16);
        // Either no icon or some other one will do. What counts is that the image outside was not
        // used.
        QVERIFY(icon.isNull() || centre(icon).rgb() != QColor(Qt::green).rgb());
    }

    // The icon file is read with the bounded read: a FIFO with no writer in its place would
    // block the image reader for ever, and /dev/zero would be read without end.
    void somethingThatIsNoFileGivesNoIcon_data() {
        QTest::addColumn<QString>("bundleName");
        QTest::addColumn<bool>("fifo"); // else a link to /dev/zero
        QTest::newRow("icon file is a fifo") << QStringLiteral("FifoIcon") << true;
        QTest::newRow("icon file links to an endless device") << QStringLiteral("ZeroIcon") << false;
    }
    void somethingThatIsNoFileGivesNoIcon() {
        QFETCH(QString, bundleName);
        QFETCH(bool, fifo);
        const QString bundle =
            qor::test::writeAppBundle(apps_, bundleName, QStringLiteral("rez.test.special"),
                                      {{QStringLiteral("CFBundleIconFile"), QStringLiteral("AppIcon")}});
        const QString icon = qor::test::makeFolder(bundle + QStringLiteral("/Contents/Resources")) +
                             QStringLiteral("/AppIcon.icns");
        // The two calls take their arguments in a different manner: mkfifo creates the path given,
        // while QFile::link takes the target first and the new link second.
        QVERIFY(fifo ? ::mkfifo(QFile::encodeName(icon).constData(), 0600) == 0
                     : QFile::link(QStringLiteral("/dev/zero"), icon));
        QVERIFY(Workspace::iconForFile(bundle, 32).isNull());
        // Asked for directly, the special file goes past the bundle's Info list, and this way must
        // not hang or read without end either.
        QVERIFY(Workspace::iconForFile(icon, 32).isNull());
    }

    void openURLHandsTheURLToTheRecorder() {
        QList<QUrl> opened;
        // Answers true for https alone, so the checks below can tell that openURL hands back the
        // recorder's answer and not a fixed one.
        Workspace::setURLOpenerForTesting([&opened](const QUrl& url) {
            opened.append(url);
            return url.scheme() == QLatin1String("https");
        });
        const QUrl page(QStringLiteral("https://example.org/help"));
        QVERIFY(Workspace::openURL(page));
        // Starts as true, so that the false expected below must have been written by the worker.
        bool fromWorker = true;
        std::thread([&fromWorker] {
            fromWorker = Workspace::openURL(QUrl(QStringLiteral("x-unknown:thing")));
        }).join();
        QVERIFY(!fromWorker);
        QCOMPARE(opened, (QList<QUrl>{page, QUrl(QStringLiteral("x-unknown:thing"))}));

        // A new recorder replaces the old one.
        int second = 0;
        Workspace::setURLOpenerForTesting([&second](const QUrl&) { return ++second > 0; });
        QVERIFY(Workspace::openURL(page));
        QCOMPARE(second, 1);
        // Still the two addresses from before: the third call went to the new recorder and not to
        // both.
        QCOMPARE(opened.size(), 2);
    }

    // Only Contents/MacOS/<the executable the Info list names> starts, and only as a single name.
    void openApplicationStartsTheBundlesExecutable_data() {
        QTest::addColumn<QVariant>("executable");
        QTest::addColumn<bool>("starts");
        QTest::newRow("its own name") << QVariant("Editor") << true;
        // This and the next two rows would lead out of Contents/MacOS if the name were simply
        // joined to the folder.
        QTest::newRow("leaves the folder") << QVariant("../../../../bin/sh") << false;
        QTest::newRow("a path") << QVariant("/bin/sh") << false;
        QTest::newRow("dot dot") << QVariant("..") << false;
        QTest::newRow("empty") << QVariant("") << false;
        QTest::newRow("not a string") << QVariant(7) << false;
        // A proper single name, but no such file is in the bundle, so the name's form is not the
        // only thing checked.
        QTest::newRow("names a missing file") << QVariant("Other") << false;
    }
    void openApplicationStartsTheBundlesExecutable() {
        QFETCH(QVariant, executable);
        QFETCH(bool, starts);
        // The row's tag becomes a folder, which gives each row a bundle of its own although they
        // share the name "Editor".
        const QString bundle =
            qor::test::writeAppBundle(apps_ + "/" + QTest::currentDataTag(), "Editor", "com.example.Editor",
                                      {{"CFBundleExecutable", executable}});
        // The file is made runnable in each row, so where nothing starts, the reason lies in the
        // name and not in the permissions.
        QFile::setPermissions(bundle + "/Contents/MacOS/Editor", QFile::ReadOwner | QFile::ExeOwner);
        QStringList started;
        Workspace::setApplicationLauncherForTesting([&started](const QString& path) {
            started << path;
            return true;
        });
        QCOMPARE(Workspace::openApplication(bundle), starts);
        // The launcher must get the full path exactly once, or not be called at all when the name
        // is refused.
        QCOMPARE(started, starts ? QStringList{bundle + "/Contents/MacOS/Editor"} : QStringList());
    }

    void openApplicationStartsNothingWithoutARunnableBundle() {
        QStringList started;
        Workspace::setApplicationLauncherForTesting([&started](const QString& path) {
            started << path;
            return true;
        });
        // Named like a bundle, but a plain file.
        const QString plainFile = qor::test::writeFile(apps_ + "/plain/Editor.app", "not a folder");
        const QString notExecutable =
            qor::test::writeAppBundle(apps_ + "/data", "Editor", "com.example.Editor");
        // Takes away the right to execute and leaves the rest of the bundle in order.
        QFile::setPermissions(notExecutable + "/Contents/MacOS/Editor", QFile::ReadOwner);
        const QString folderInItsPlace =
            qor::test::writeAppBundle(apps_ + "/folder", "Editor", "com.example.Editor");
        // Folders usually carry the execute permission too, so a check of permissions alone would
        // take this one for a program.
        QFile::remove(folderInItsPlace + "/Contents/MacOS/Editor");
        qor::test::makeFolder(folderInItsPlace + "/Contents/MacOS/Editor");
        for (const QString& bundle :
             QStringList{QString(), apps_ + "/missing.app", plainFile, notExecutable, folderInItsPlace}) {
            // The launcher above would answer true, so each false comes from openApplication
            // itself.
            QVERIFY2(!Workspace::openApplication(bundle), qPrintable(bundle));
        }
        QVERIFY(started.isEmpty());
        // The session's own launcher refuses every start.
        qor::test::restoreSessionEnvironment();
        const QString runnable =
            qor::test::writeAppBundle(apps_ + "/session", "Editor", "com.example.Editor");
        // This bundle has a runnable executable, so the refusal below comes from the launcher.
        QFile::setPermissions(runnable + "/Contents/MacOS/Editor", QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(!Workspace::openApplication(runnable));
    }

    // Without a launcher the executable really starts, detached: its parent is not this process.
    void openApplicationStartsTheProgramDetached() {
        const QString bundle = qor::test::writeAppBundle(apps_ + "/real", "Runner", "com.example.Runner");
        const QString marker = apps_ + "/real/started";
        // The script writes its parent's identifier and its working folder to a temporary name and
        // then renames the file. A rename within one folder happens in one step, so the marker is
        // complete as soon as it can be seen, and the wait below cannot read half of it.
        qor::test::writeFile(bundle + "/Contents/MacOS/Runner",
                             QString("#!/bin/sh\necho \"$PPID $(pwd)\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                                 .arg(marker)
                                 .toUtf8());
        // A script needs the read permission as well, because the shell opens the file to run it.
        QFile::setPermissions(bundle + "/Contents/MacOS/Runner", QFile::ReadOwner | QFile::ExeOwner);
        // An empty launcher means a real start. It has to be set here, since the session's own
        // launcher would refuse.
        Workspace::setApplicationLauncherForTesting({});
        QVERIFY(Workspace::openApplication(bundle));
        QVERIFY(qor::test::waitUntil([&] { return QFile::exists(marker); }, "the started program's marker"));
        QFile file(marker);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The blank between the two values splits the line, so "77 /" becomes "77" and "/".
        const QList<QByteArray> words = file.readAll().trimmed().split(' ');
        QCOMPARE(words.size(), 2);
        QVERIFY(words.at(0).toLongLong() != QCoreApplication::applicationPid());
        // The program must run in the root folder, not in the folder of the process that started
        // it.
        QCOMPARE(words.at(1), QByteArray("/"));
    }
};

// Looking up icons in a theme needs a GUI application object, hence a different main from the one
// used for tests without icons.
QOR_TEST_GUI_MAIN(WorkspaceTest)
#include "Workspace_test.moc"
