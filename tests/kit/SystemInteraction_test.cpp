#include "kit/SystemInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QBuffer>
#include <QDir>
#include <QThread>

namespace {

// Answers alerts with a chosen button and records what was asked, so nothing blocks.
class RecordingInteraction final : public qor::SystemInteraction {
public:
    QList<qor::AlertRequest> alerts;
    int beeps = 0;
    int runAlert(const qor::AlertRequest& request, QWidget*) override {
        alerts << request;
        return 1;
    }
    QStringList runOpenPanel(const qor::OpenPanelRequest&, QWidget*) override { return {"/tmp/chosen"}; }
    std::optional<QString> runSavePanel(const qor::SavePanelRequest&, QWidget*) override {
        return std::nullopt;
    }
    void beep() override { ++beeps; }
    void loadImage(const QString&, std::function<void(const QImage&)> completion) override {
        completion(QImage());
    }
};

QByteArray pngBytes(const QSize& size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class SystemInteractionTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { qor::SystemInteraction::setSharedForTesting({}); }

    void testsReplaceTheDesktopsDialogs() {
        auto recording = std::make_shared<RecordingInteraction>();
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
        QVERIFY(&qor::SystemInteraction::shared() != recording.get());
    }

    void imagesLoadOffTheMainThreadAndArriveOnIt_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<QSize>("size");
        QTest::newRow("png") << pngBytes(QSize(7, 5)) << false << QSize(7, 5);
        QTest::newRow("not an image") << QByteArray("plain text") << false << QSize();
        QTest::newRow("a folder") << QByteArray() << true << QSize();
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
};

QOR_TEST_GUI_MAIN(SystemInteractionTest)
#include "SystemInteraction_test.moc"
