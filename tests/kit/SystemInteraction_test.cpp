/*
 * Checks how save paths get their extension, how a test double takes the place of the desktop's
 * dialogs, and how images are loaded and scaled. The shared SystemInteraction is global state: one
 * test replaces it and cleanup() puts it back after each test. The loading tests write a file into
 * the session's folder, start a load, wait for the callback and then look at the image and the
 * thread it came on. A null image stands for a load or decoding that failed.
 */
#include "kit/SystemInteraction.h"
#include "tests/support/RecordingInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QBuffer>
#include <QDir>
#include <QThread>

namespace {

// Encodes a plain red picture of the given size as PNG in memory, so that tests need no image
// files of their own.
QByteArray pngBytes(const QSize& size) {
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is encoded.
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into bytes and must be open for writing before the image is saved
    // to it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class SystemInteractionTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and data row, even a failed one, so a recorder
    // left in place cannot reach the next test.
    void cleanup() { qor::SystemInteraction::setSharedForTesting({}); }

    // A save panel saves only under an allowed extension: any other name gets the default suffix.
    void savePanelsKeepTheirFormatsExtension_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("saved");
        QTest::newRow("allowed") << "/d/report.txt" << QStringList{"txt"} << "txt"
                                 << "/d/report.txt";
        // The extension is matched without regard to case, and the name keeps the case it was
        // typed in.
        QTest::newRow("any case") << "/d/report.TXT" << QStringList{"txt"} << "txt"
                                  << "/d/report.TXT";
        QTest::newRow("none") << "/d/report" << QStringList{"txt"} << "txt"
                              << "/d/report.txt";
        // A foreign extension is kept and the suffix goes after it, so x.pdf becomes x.pdf.txt and
        // not x.txt.
        QTest::newRow("another format") << "/d/x.pdf" << QStringList{"txt"} << "txt"
                                        << "/d/x.pdf.txt";
        // The dot belongs to the folder, so the name itself has no extension. With no default
        // suffix given, the one allowed extension is used.
        QTest::newRow("a dot in the folder") << "/d.pdf/x" << QStringList{"pdf"} << ""
                                             << "/d.pdf/x.pdf";
        // A leading dot marks a hidden name and does not start an extension, so .pdf still gets
        // its suffix.
        QTest::newRow("hidden name") << "/d/.pdf" << QStringList{"pdf"} << "pdf"
                                     << "/d/.pdf.pdf";
        // An empty list of allowed extensions means no restriction, and the path comes back
        // unchanged.
        QTest::newRow("anything goes") << "/d/x.pdf" << QStringList{} << ""
                                       << "/d/x.pdf";
    }
    void savePanelsKeepTheirFormatsExtension() {
        QFETCH(QString, chosen);
        QFETCH(QStringList, allowed);
        QFETCH(QString, suffix);
        QFETCH(QString, saved);
        qor::SavePanelRequest request;
        request.allowedExtensions = allowed;
        request.defaultSuffix = suffix;
        QCOMPARE(qor::savePathWithAllowedExtension(chosen, request), saved);
    }

    void testsReplaceTheDesktopsDialogs() {
        auto recording = std::make_shared<qor::test::RecordingInteraction>();
        // The answer queued here is the value that runAlert returns below, with no dialog to wait
        // for.
        recording->alertAnswers.enqueue(1);
        qor::SystemInteraction::setSharedForTesting(recording);
        qor::AlertRequest request;
        request.messageText = "Remove 3 items?";
        request.buttonTitles = {"Remove", "Cancel"};
        QCOMPARE(qor::SystemInteraction::shared().runAlert(request, nullptr), 1);
        qor::SystemInteraction::shared().beep();
        QCOMPARE(recording->alerts.size(), 1);
        QCOMPARE(recording->alerts.first().buttonTitles.first(), QStringLiteral("Remove"));
        QCOMPARE(recording->beeps, 1);
        qor::SystemInteraction::setSharedForTesting({});
        // The test still holds the recorder, so its address cannot have been reused and the
        // comparison is meaningful.
        QVERIFY(&qor::SystemInteraction::shared() != recording.get());
    }

    void imagesLoadOffTheMainThreadAndArriveOnIt_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<QSize>("size");
        QTest::newRow("png") << pngBytes(QSize(7, 5)) << false << QSize(7, 5);
        // An invalid QSize() in the size column means that the callback must deliver a null image.
        QTest::newRow("not an image") << QByteArray("plain text") << false << QSize();
        QTest::newRow("a folder") << QByteArray() << true << QSize();
        // Neither contents nor a folder: nothing is written, so the path does not exist when it is
        // loaded.
        QTest::newRow("missing") << QByteArray() << false << QSize();
    }
    void imagesLoadOffTheMainThreadAndArriveOnIt() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, isFolder);
        QFETCH(QSize, size);
        const QString path = QDir(qor::test::session().base)
                                 .filePath(QStringLiteral("images/%1").arg(QTest::currentDataTag()));
        if (isFolder) {
            qor::test::makeFolder(path);
        } else if (!contents.isEmpty()) {
            qor::test::writeFile(path, contents);
        }
        // The optional tells a callback that has not run yet from one that ran and delivered a
        // null image.
        std::optional<QImage> loaded;
        bool onMainThread = false;
        qor::SystemInteraction::shared().loadImage(path, [&](const QImage& image) {
            onMainThread = QThread::currentThread() == qApp->thread();
            loaded = image;
        });
        QVERIFY(qor::test::waitUntil([&] { return loaded.has_value(); }, "the image"));
        QVERIFY(onMainThread);
        QCOMPARE(loaded->isNull(), !size.isValid());
        if (size.isValid()) {
            QCOMPARE(loaded->size(), size);
        }
    }

    void scaledDecodingCoversTheSizeAskedForAndNeverEnlarges_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QSize>("fillSize");
        QTest::addColumn<QSize>("decoded");
        // The larger of the two scale factors wins, so that both sides are covered: 100/800 =
        // 0.125 and 100/200 = 0.5 give 0.5, hence 400 x 100.
        QTest::newRow("wide picture") << pngBytes(QSize(800, 200)) << QSize(100, 100) << QSize(400, 100);
        QTest::newRow("tall picture") << pngBytes(QSize(200, 800)) << QSize(100, 100) << QSize(100, 400);
        // Covering 100 x 100 would take a factor of 5, so the picture keeps its own size.
        QTest::newRow("small picture") << pngBytes(QSize(40, 20)) << QSize(100, 100) << QSize(40, 20);
        QTest::newRow("no size asked") << pngBytes(QSize(300, 200)) << QSize() << QSize(300, 200);
        QTest::newRow("not an image") << QByteArray("<b>text</b>\n") << QSize(100, 100) << QSize();
        // The first 60 bytes still hold the PNG header with the picture's size, but not all of its
        // pixel data; the result must be null and not a partial image.
        QTest::newRow("cut short") << pngBytes(QSize(300, 300)).left(60) << QSize(100, 100) << QSize();
    }
    void scaledDecodingCoversTheSizeAskedForAndNeverEnlarges() {
        QFETCH(QByteArray, contents);
        QFETCH(QSize, fillSize);
        QFETCH(QSize, decoded);
        const QImage image = qor::decodeImageScaledToFill(contents, fillSize);
        QCOMPARE(image.isNull(), !decoded.isValid());
        if (decoded.isValid()) {
            QCOMPARE(image.size(), decoded);
        }
    }

    void scaledLoadsRunOffTheMainThreadAndArriveOnIt() {
        const QString path = QDir(qor::test::session().base).filePath(QStringLiteral("images/large.png"));
        qor::test::writeFile(path, pngBytes(QSize(1200, 600)));
        std::optional<QImage> loaded;
        bool onMainThread = false;
        qor::SystemInteraction::shared().loadImageScaledToFill(path, QSize(60, 60), [&](const QImage& image) {
            onMainThread = QThread::currentThread() == qApp->thread();
            loaded = image;
        });
        QVERIFY(qor::test::waitUntil([&] { return loaded.has_value(); }, "the scaled image"));
        QVERIFY(onMainThread);
        // 60/1200 = 0.05 and 60/600 = 0.1; the larger factor gives 120 x 60.
        QCOMPARE(loaded->size(), QSize(120, 60));
    }
};

QOR_TEST_GUI_MAIN(SystemInteractionTest)
#include "SystemInteraction_test.moc"
