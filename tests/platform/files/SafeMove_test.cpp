/*
 * Checks that a move never replaces what stands at its destination and never loses the source when
 * it fails. Three ways of moving are driven: the public call, its fallback that links and unlinks,
 * and the move by copying. Each row starts in a fresh folder from init(), which holds a file
 * "elsewhere" whose text is its own name. Links point at that file, so reading it again at the end
 * shows whether a move reached through a link. The helpers place a file, folder or link by a word
 * from the data table, and the tests compare both places afterwards.
 */
#include "platform/files/FileErrors.h"
#include "platform/files/SafeMove.h"
#include "platform/foundation/QORError.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <unistd.h>

using namespace qor;

class SafeMoveTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;

    // Joins by text alone, so a nested path such as "none/moved" passes through unchanged and its
    // parents need not exist.
    QString at(const QString& relative) const { return dir_->path() + QLatin1Char('/') + relative; }
    // The target is written into the link exactly as given. Callers pass an absolute path, which
    // keeps the link's meaning wherever it is moved. A failed check here returns only from this
    // helper, not from the test that called it.
    void link(const QString& target, const QString& relative) {
        QVERIFY(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(at(relative)).constData()) == 0);
    }
    // The marker for a file that cannot be opened keeps it distinct from an empty one. Opening
    // follows links, so a link gives the text of its target.
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Makes the item named by kind ("file", "folder", "link", "dangling link") at relative.
    void make(const QString& kind, const QString& relative) {
        if (kind == QLatin1String("file")) {
            qor::test::writeFile(at(relative), "target");
        } else if (kind == QLatin1String("folder")) {
            // The folder comes into being as the parent of this file, which also gives it contents
            // that can be looked for after a move.
            qor::test::writeFile(at(relative + QStringLiteral("/inside")), "inside");
        } else if (kind == QLatin1String("link")) {
            link(at(QStringLiteral("elsewhere")), relative);
        } else {
            // Nothing is ever created at "nowhere", so the link resolves to nothing: exists() is
            // false for it and only isSymLink() shows that the name is taken.
            link(at(QStringLiteral("nowhere")), relative);
        }
    }

    // Moves with the public call or with the fallback for file systems without the flag.
    static bool move(bool fallback, const QString& from, const QString& to, QORError* error) {
        if (!fallback) {
            return files::moveItemWithoutReplacing(from, to, error);
        }
        // The fallback reports an errno value, 0 for success, and not a QORError. It is turned
        // into one here with the source path, so that a test can expect the same domain, code and
        // text from both ways.
        const int code = files::detail::moveByLinkAndUnlink(QFile::encodeName(from), QFile::encodeName(to));
        if (code != 0) {
            files::fillFileError(error, code, files::FileOperation::Move, from);
        }
        return code == 0;
    }

private slots:
    // The move by copying makes the copy without replacing anything and removes the original
    // only then; anything but a regular file is refused; on failure both places are as they were.
    void movingByCopying_data() {
        // An empty destination means that nothing is placed at "to" beforehand.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("moves");
        QTest::newRow("a file to a free name") << "file"
                                               << "" << true;
        QTest::newRow("onto a file") << "file"
                                     << "file" << false;
        QTest::newRow("onto a dangling link") << "file"
                                              << "dangling link" << false;
        QTest::newRow("a folder") << "folder"
                                  << "" << false;
        QTest::newRow("a link") << "link"
                                << "" << false;
    }
    void movingByCopying() {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, moves);
        make(source, QStringLiteral("from"));
        if (!destination.isEmpty()) {
            make(destination, QStringLiteral("to"));
        }
        // Read before the move, because afterwards the source is gone in the row that succeeds and
        // the copy's date has to be compared with it.
        const QDateTime date = QFileInfo(at(QStringLiteral("from"))).lastModified();
        QORError error;
        QCOMPARE(files::moveFileByCopying(at(QStringLiteral("from")), at(QStringLiteral("to")), &error),
                 moves);
        // The source must be present exactly when the move was refused. exists() follows links,
        // hence the second question for the link itself.
        QCOMPARE(QFileInfo(at(QStringLiteral("from"))).exists() ||
                     QFileInfo(at(QStringLiteral("from"))).isSymLink(),
                 !moves);
        if (moves) {
            QCOMPARE(contents(at(QStringLiteral("to"))), QByteArray("target"));
            QCOMPARE(QFileInfo(at(QStringLiteral("to"))).lastModified(), date);
        } else {
            QCOMPARE(error.domain, files::kCocoaErrorDomain);
            const bool hadDestination = !destination.isEmpty();
            // With a free destination, as in the folder and link rows, this demands that a refused
            // move leaves no partial copy at "to".
            QCOMPARE(QFileInfo(at(QStringLiteral("to"))).exists() ||
                         QFileInfo(at(QStringLiteral("to"))).isSymLink(),
                     hadDestination);
            if (destination == QLatin1String("file")) {
                QCOMPARE(contents(at(QStringLiteral("to"))), QByteArray("target"));
            }
        }
        QCOMPARE(contents(at(QStringLiteral("elsewhere"))), QByteArray("elsewhere"));
    }

    void init() {
        // Assigning the new folder destroys the previous QTemporaryDir, which deletes its folder
        // with everything in it, so no row sees the items of another.
        dir_ = std::make_unique<QTemporaryDir>(qor::test::session().base + QStringLiteral("/move-XXXXXX"));
        QVERIFY(dir_->isValid());
        qor::test::writeFile(at(QStringLiteral("elsewhere")), "elsewhere");
    }

    // Whatever stands at the target, the move fails with "file exists", the source stays and
    // the target is untouched.
    void aMoveNeverReplacesAnExistingItem_data() {
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        for (const bool fallback : {false, true}) {
            // The fallback gets no folder as source, since it refuses one with a different error.
            // That leaves 3 sources by 4 targets for the rename and 2 by 4 for the fallback, 20
            // rows in all.
            const QStringList sources =
                fallback ? QStringList{"file", "link"} : QStringList{"file", "folder", "link"};
            for (const QString& source : sources) {
                for (const char* target : {"file", "folder", "link", "dangling link"}) {
                    QTest::addRow("%s %s onto %s", fallback ? "link+unlink" : "rename", qPrintable(source),
                                  target)
                        << fallback << source << QString::fromLatin1(target);
                }
            }
        }
    }
    void aMoveNeverReplacesAnExistingItem() {
        QFETCH(bool, fallback);
        QFETCH(QString, source);
        QFETCH(QString, target);
        make(source, QStringLiteral("source"));
        make(target, QStringLiteral("target"));
        const QFileInfo targetBefore(at(QStringLiteral("target")));
        // Taken before the move. It is empty for a file or folder, so the later comparison suits
        // every row; a dangling target replaced by the source link would change from "nowhere" to
        // "elsewhere".
        const QString targetLinkBefore = targetBefore.symLinkTarget();

        QORError error;
        QVERIFY(!move(fallback, at(QStringLiteral("source")), at(QStringLiteral("target")), &error));
        QCOMPARE(error.domain, files::kCocoaErrorDomain);
        // The cast is needed because QCOMPARE wants both sides to be of one type.
        QCOMPARE(error.code, qint64(files::FileWriteFileExistsError));
        QCOMPARE(
            error.localizedDescription,
            QStringLiteral("“source” couldn’t be moved because an item with the same name already exists."));
        QCOMPARE(error.userInfo.value(QStringLiteral("NSFilePath")).toString(), at(QStringLiteral("source")));

        QVERIFY(QFileInfo(at(QStringLiteral("source"))).exists() ||
                QFileInfo(at(QStringLiteral("source"))).isSymLink());
        const QFileInfo targetAfter(at(QStringLiteral("target")));
        QCOMPARE(targetAfter.isSymLink(), targetBefore.isSymLink());
        QCOMPARE(targetAfter.symLinkTarget(), targetLinkBefore);
        if (target == QLatin1String("file")) {
            QCOMPARE(contents(at(QStringLiteral("target"))), QByteArray("target"));
        } else if (target == QLatin1String("folder")) {
            // Comparing the whole listing also catches a source that was moved into the folder
            // instead of being refused: it would show up as a second entry beside "inside".
            QCOMPARE(QDir(at(QStringLiteral("target"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                     QStringList{"inside"});
        }
    }

    // A link is moved as the link itself (both ways of moving); its target stays where it is.
    void aLinkIsMovedAsTheLink_data() {
        QTest::addColumn<bool>("fallback");
        QTest::newRow("rename") << false;
        QTest::newRow("link+unlink") << true;
    }
    void aLinkIsMovedAsTheLink() {
        QFETCH(bool, fallback);
        link(at(QStringLiteral("elsewhere")), QStringLiteral("source"));
        QORError error;
        QVERIFY2(move(fallback, at(QStringLiteral("source")), at(QStringLiteral("moved")), &error),
                 qPrintable(error.localizedDescription));
        QVERIFY(!QFileInfo(at(QStringLiteral("source"))).isSymLink());
        QVERIFY(QFileInfo(at(QStringLiteral("moved"))).isSymLink());
        // symLinkTarget() gives an absolute path, which matches because the link was made with
        // one.
        QCOMPARE(QFileInfo(at(QStringLiteral("moved"))).symLinkTarget(), at(QStringLiteral("elsewhere")));
        QCOMPARE(contents(at(QStringLiteral("elsewhere"))), QByteArray("elsewhere"));
    }

    // A folder moves with its contents to a free name; the fallback never moves a folder.
    void aFolderMovesOnlyByTheNoReplaceRename() {
        make(QStringLiteral("folder"), QStringLiteral("source"));
        // The refused fallback comes first and the rename then uses the same source, so the rename
        // also proves that the refusal left the folder and its contents whole.
        QCOMPARE(files::detail::moveByLinkAndUnlink(QFile::encodeName(at(QStringLiteral("source"))),
                                                    QFile::encodeName(at(QStringLiteral("moved")))),
                 EOPNOTSUPP);
        QVERIFY(!QFileInfo::exists(at(QStringLiteral("moved"))));
        QVERIFY(files::moveItemWithoutReplacing(at(QStringLiteral("source")), at(QStringLiteral("moved"))));
        QCOMPARE(contents(at(QStringLiteral("moved/inside"))), QByteArray("inside"));
        QVERIFY(!QFileInfo::exists(at(QStringLiteral("source"))));
    }

    // Failures name the cause: a missing source, a missing target folder.
    void failuresGiveTheFileError_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("description");
        // An empty description means that only the code is compared for that row.
        QTest::newRow("missing source") << "missing"
                                        << "moved" << qint64(files::FileNoSuchFileError)
                                        << "“missing” couldn’t be moved because it doesn’t exist.";
        QTest::newRow("missing target folder")
            << "elsewhere"
            << "none/moved" << qint64(files::FileNoSuchFileError) << QString();
        // Here the path runs through a regular file, which POSIX reports as ENOTDIR and not
        // ENOENT; the expected code is still the one for a missing folder.
        QTest::newRow("file as target folder")
            << "elsewhere"
            << "elsewhere/moved" << qint64(files::FileNoSuchFileError) << QString();
    }
    void failuresGiveTheFileError() {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(qint64, code);
        QFETCH(QString, description);
        QORError error;
        QVERIFY(!files::moveItemWithoutReplacing(at(source), at(target), &error));
        QCOMPARE(error.code, code);
        if (!description.isEmpty()) {
            QCOMPARE(error.localizedDescription, description);
        }
        // In the two rows with a bad target this file is the source itself, so the check shows
        // that a failed move left it in place with its text.
        QCOMPARE(contents(at(QStringLiteral("elsewhere"))), QByteArray("elsewhere"));
    }
};

QOR_TEST_MAIN(SafeMoveTest)
#include "SafeMove_test.moc"
