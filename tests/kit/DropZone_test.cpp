/*
 * Simulates drops on QORDashedDropZoneView by handing it QMimeData, with no real drag, and checks
 * what the zone collects, shows and reports. A drop passes through performDragOperation, which
 * takes the local files, adds new ones to droppedPaths, refreshes the status label and calls the
 * owner's callback. The list grows over successive drops until the owner replaces it, and a drop
 * without local files is refused and changes nothing. Qt Test runs each private slot as a test
 * with a zone of its own, so no state carries over between them.
 */
#include "kit/QORDashedDropZoneView.h"
#include "tests/support/TestMain.h"

#include <QMimeData>
#include <QUrl>

namespace {

// Builds the data of a file drop. The caller owns the result; in the calls below it is a temporary
// that dies at the end of the statement, so the zone must take what it needs during the drop.
std::unique_ptr<QMimeData> filesData(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    data->setUrls(urls);
    return data;
}

} // namespace

class DropZoneTest : public QObject {
    Q_OBJECT
private slots:
    void dropsCollectDistinctPathsInOrder() {
        QORDashedDropZoneView zone("lock.fill", "Drag files or folders here to encrypt");
        QList<QStringList> calls;
        zone.setOnPathsChanged([&calls](const QStringList& paths) { calls << paths; });
        QVERIFY(zone.droppedPaths().isEmpty());
        QCOMPARE(zone.statusLabel()->text(), QString());

        QVERIFY(zone.performDragOperation(filesData({"/tmp/a/report.pdf"}).get()));
        QCOMPARE(zone.statusLabel()->text(), QStringLiteral("report.pdf"));
        // The middle path is already in the list and keeps its first place: one path held plus
        // three dropped gives three, not four.
        QVERIFY(
            zone.performDragOperation(filesData({"/tmp/b.txt", "/tmp/a/report.pdf", "/tmp/c.txt"}).get()));
        QCOMPARE(zone.droppedPaths(), (QStringList{"/tmp/a/report.pdf", "/tmp/b.txt", "/tmp/c.txt"}));
        QCOMPARE(zone.statusLabel()->text(), QStringLiteral("3 items selected"));

        // The same file again: nothing changes, but the owner still hears of the drop.
        QVERIFY(zone.performDragOperation(filesData({"/tmp/b.txt"}).get()));
        QCOMPARE(zone.droppedPaths().size(), 3);
        // One call for each of the three accepted drops, the repeated one included, and each call
        // carries the whole list rather than the new paths.
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls.last(), zone.droppedPaths());
    }

    void aFolderShowsItsName() {
        QORDashedDropZoneView zone("eraser.fill", "Drag files, folders, or a volume here to securely erase");
        auto data = std::make_unique<QMimeData>();
        // The URL ends in a slash, but the stored path must not: the text after the last slash
        // would otherwise be empty and leave the label without a name.
        data->setUrls({QUrl("file:///tmp/Projects/")});
        QVERIFY(zone.performDragOperation(data.get()));
        QCOMPARE(zone.droppedPaths(), (QStringList{"/tmp/Projects"}));
        QCOMPARE(zone.statusLabel()->text(), QStringLiteral("Projects"));
    }

    void dropsWithoutFilesAreRefused_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::newRow("web link") << QList<QUrl>{QUrl("https://example.org/a.pdf")} << QString();
        QTest::newRow("text only") << QList<QUrl>{} << QString("/tmp/looks-like-a-path");
        QTest::newRow("mail link") << QList<QUrl>{QUrl("mailto:someone@example.org")} << QString();
    }
    void dropsWithoutFilesAreRefused() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QORDashedDropZoneView zone("lock.fill", "hint");
        bool called = false;
        zone.setOnPathsChanged([&called](const QStringList&) { called = true; });
        QMimeData data;
        // Empty columns are left unset, so the text row carries no URL list at all, and its
        // path-like text must not be taken for a file.
        if (!urls.isEmpty()) {
            data.setUrls(urls);
        }
        if (!text.isEmpty()) {
            data.setText(text);
        }
        QVERIFY(!zone.performDragOperation(&data));
        QVERIFY(!called);
        QVERIFY(zone.droppedPaths().isEmpty());
    }

    void onlyTheFilesOfAMixedDropAreKept() {
        QORDashedDropZoneView zone("lock.fill", "hint");
        QMimeData data;
        // The web link is skipped rather than causing the whole drop to be refused.
        data.setUrls({QUrl("https://example.org/"), QUrl::fromLocalFile("/tmp/kept.txt")});
        QVERIFY(zone.performDragOperation(&data));
        QCOMPARE(zone.droppedPaths(), (QStringList{"/tmp/kept.txt"}));
    }

    void theOwnerStartsOver() {
        QORDashedDropZoneView zone("no.such.symbol", "hint");
        QVERIFY(zone.performDragOperation(filesData({"/tmp/x", "/tmp/y"}).get()));
        // Replacing the list leaves the label as it was, so an owner must call updateStatusLabel()
        // afterwards.
        zone.setDroppedPaths({});
        QCOMPARE(zone.statusLabel()->text(), QStringLiteral("2 items selected")); // not refreshed yet
        zone.updateStatusLabel();
        QCOMPARE(zone.statusLabel()->text(), QString());
        // Without a callback a drop still collects.
        QVERIFY(zone.performDragOperation(filesData({"/tmp/z"}).get()));
        // Only the new name shows, which proves that x and y are really gone from the list and not
        // just from the label.
        QCOMPARE(zone.statusLabel()->text(), QStringLiteral("z"));
        // An unknown symbol shows the dashed square.
        auto* icon = zone.findChild<qor::SymbolImageView*>();
        QVERIFY(icon != nullptr);
        QCOMPARE(icon->symbolName(), QStringLiteral("square.dashed"));
    }

    void aLongNameElidesInsideThePanel() {
        QORDashedDropZoneView zone("lock.fill", QString(400, u'h'));
        zone.resize(300, 160);
        zone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&zone));
        // The name is far too wide for 300 points and also holds a line break and a markup-like
        // tag, yet it has to stay on one line.
        QVERIFY(zone.performDragOperation(filesData({"/tmp/" + QString(300, u'n') + "\n<b>.txt"}).get()));
        const QRect status = zone.statusLabel()->geometry();
        // QRect::right() is left + width - 1, so with the limit at 277 the label's last column is
        // 276 at most.
        QVERIFY(status.left() >= 24 && status.right() < 300 - 24 + 1);
        QVERIFY(zone.statusLabel()->displayedText().endsWith(u'…'));
        QVERIFY(!zone.statusLabel()->displayedText().contains(u'\n'));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included below
// it.
QOR_TEST_GUI_MAIN(DropZoneTest)
#include "DropZone_test.moc"
