// One checkbox click on the Clean Up screen with 1 000, 10 000 and 50 000 selected items: the
// selection change, the Clean button's title and the review list's summary, as a click on a row
// of the open review list runs them. Beside it, the work a new snapshot costs once (the
// selection reset and the tally built again), without the cards. The screen runs on the
// offscreen platform with a synthetic snapshot; nothing is read from disk.
//
//   screen_cleanup_selection [Google Benchmark flags]

#include "screens/cleanup/QORCleanUpReviewViewController.h"
#include "screens/cleanup/QORCleanUpViewController.h"

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

namespace {

QORCleanUpItem item(const QString& name, const QString& path, quint64 bytes) {
    QORCleanUpItem row;
    row.name = name;
    row.displayPath = path;
    row.filePath = path;
    row.bytes = bytes;
    return row;
}

// count large files spread over 100 folders, a tenth of them in Downloads, which the removable
// category lists as a folder row (so it covers them), and a few cache folders.
QORCleanUpSnapshot snapshotWithItems(int count) {
    const QString home = QStringLiteral("/home/someone");
    QList<QORCleanUpItem> files;
    for (int i = 0; i < count; ++i) {
        const QString folder =
            i % 10 == 0 ? QStringLiteral("Downloads") : QStringLiteral("Media/set-%1").arg(i % 100);
        files << item(QStringLiteral("file-%1.bin").arg(i),
                      QStringLiteral("%1/%2/file-%3.bin").arg(home, folder).arg(i),
                      quint64(60 + i % 40) << 20);
    }
    QList<QORCleanUpItem> caches;
    for (int i = 0; i < 10; ++i) {
        caches << item(QStringLiteral("Caches. app%1").arg(i),
                       QStringLiteral("%1/.cache/app%2").arg(home).arg(i), 1 << 20);
    }
    QORCleanUpCategory junk;
    junk.categoryType = QStringLiteral("systemJunk");
    junk.items = caches.first(1);
    junk.allItems = caches;
    QORCleanUpCategory large;
    large.categoryType = QStringLiteral("largeFiles");
    large.items = files.first(4);
    large.allItems = files;
    QORCleanUpCategory removable;
    removable.categoryType = QStringLiteral("removable");
    removable.items = {
        item(QStringLiteral("Downloads folder"), home + QStringLiteral("/Downloads"), 5ull << 30)};
    QORCleanUpSnapshot snapshot;
    snapshot.categories = {junk, large, removable};
    snapshot.storageTotalBytes = 1ull << 40;
    return snapshot;
}

void BM_ReviewCheckboxClick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    QORCleanUpViewController screen;
    screen.applySnapshot(snapshotWithItems(count));
    screen.reviewCategory(QStringLiteral("largeFiles"));
    QORCleanUpReviewViewController* list = screen.reviewViewController();
    QAbstractItemModel* model = list->tableView()->model();
    int row = 0;
    for (auto _ : state) {
        // Every row is clicked off once, then on again, spread over the whole list.
        const QModelIndex index = model->index(row, 0);
        const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        row = (row + 7919) % count;
    }
    benchmark::DoNotOptimize(screen.selectedReclaimableBytes());
    state.counters["items"] = count;
}
BENCHMARK(BM_ReviewCheckboxClick)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_SelectionResetForSnapshot(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QORCleanUpSnapshot snapshot = snapshotWithItems(count);
    QORCleanUpViewController screen;
    screen.applySnapshot(snapshot);
    for (auto _ : state) {
        screen.initializeSelectionForCategories(snapshot.categories);
        screen.updateCleanButtonState();
    }
    benchmark::DoNotOptimize(screen.selectedReclaimableBytes());
}
BENCHMARK(BM_SelectionResetForSnapshot)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
