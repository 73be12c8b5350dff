// The application inventory on the generated machine of bundle_machine.h, with the passes'
// pauses off (a clock whose sleeps return at once):
//   - discovery plus the metadata of each bundle (the lightweight record and the metadata the
//     metadata pass fills in), as bundles per second;
//   - the size pass over the same records (on the application-inventory queue), as bundles per
//     second;
//   - the architecture label of a bundle whose executable is 200 MB against one whose
//     executable is 2 KB: only the header is read, so both cost the same.
//
//   app_inventory [--bundles N] [--repeat N] [--keep]

#include "bundle_machine.h"
#include "engine/apps/QORAppInventoryRecords.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The system clock without its sleeps.
class NoPauseClock final : public qor::Clock {
public:
    QDateTime now() const override { return clock_->now(); }
    std::int64_t monotonicNanos() const override { return clock_->monotonicNanos(); }
    void sleepFor(double) override {}
    std::uint64_t schedule(std::int64_t deadline, std::function<void()> fire) override {
        return clock_->schedule(deadline, std::move(fire));
    }
    void cancel(std::uint64_t id) override { clock_->cancel(id); }

private:
    std::shared_ptr<qor::Clock> clock_ = qor::makeSystemClock();
};

double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double best(std::vector<double> runs) {
    return *std::min_element(runs.begin(), runs.end());
}

// The generation the next job would be given: the counter's current value, found through
// the public test (the counter only ever grows by one).
quint64 currentGeneration(QORSystemInfo& info) {
    info.cancelAppInventoryScan();
    quint64 generation = 0;
    while (info.isAppInventoryScanCancelled(generation)) {
        ++generation;
    }
    return generation;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int bundles = 500, repeat = 3;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bundles") == 0 && i + 1 < argc) {
            bundles = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else {
            std::fprintf(stderr, "usage: app_inventory [--bundles N] [--repeat N] [--keep]\n");
            return 2;
        }
    }
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/qor-app-inventory-XXXXXX"));
    if (!base.isValid()) {
        bench::fail(QStringLiteral("cannot make a temporary folder"));
    }
    base.setAutoRemove(!keep);
    std::printf("generating %d bundles in %s...\n", bundles, qPrintable(base.path()));
    std::fflush(stdout);
    const bench::Machine machine = bench::generate(base.path(), bundles, 0);
    qor::Environment::setSystemRootForTesting(machine.root);
    qor::Environment::setRealHomeForTesting(machine.home);
    qor::Environment::setProcessHomeForTesting(machine.home);
    qor::Environment::setClockForTesting(std::make_shared<NoPauseClock>());
    QORSystemInfo& info = QORSystemInfo::shared();

    // Discovery plus metadata.
    QORInstalledAppList records;
    std::vector<double> metadataRuns;
    for (int run = 0; run < repeat; ++run) {
        info.invalidateAppInventoryCache();
        records.clear();
        metadataRuns.push_back(millisecondsOf([&] {
            for (const QString& path : info.collectApplicationBundlePaths()) {
                if (auto record = info.lightweightInstalledAppRecordForBundlePath(path)) {
                    info.enrichAppRecordDisplayMetadata(record);
                    records.append(std::move(record));
                }
            }
        }));
    }
    qsizetype labelled = 0;
    for (const auto& record : records) {
        labelled += record->architectureLabel() == QStringLiteral("Intel & Apple Silicon") ? 1 : 0;
    }

    // The size pass, as the inventory runs it, on its queue.
    std::vector<double> sizeRuns;
    quint64 measured = 0;
    for (int run = 0; run < repeat; ++run) {
        for (const auto& record : records) {
            record->setBundleSizeBytes(0);
            record->setTotalSizeBytes(0);
        }
        QORAppInventorySnapshot snapshot = QORSystemInfo::inventorySnapshotWithApps(
            records, records.size(), records.size(),
            QStringLiteral("Calculating application size… 0/%1").arg(records.size()), true);
        snapshot.isSizeCalculationComplete = false;
        info.storeCachedAppInventorySnapshot(snapshot);
        const quint64 generation = currentGeneration(info);
        sizeRuns.push_back(millisecondsOf([&] {
            info.appInventoryQueue()->sync(
                [&] { info.enrichAppInventorySizesInBackground(records, generation); });
        }));
        QCoreApplication::processEvents(); // the notifications the pass posted
        measured = info.cachedAppInventorySnapshotIfComplete()->totalBytes;
    }

    // The architecture label of a large and a small executable.
    const QString applications = machine.root + QStringLiteral("/Applications");
    const QString large = bench::writeBundle(applications, QStringLiteral("LargeExecutable"), false);
    bench::writeFile(large + QStringLiteral("/Contents/MacOS/LargeExecutable"),
                     bench::universalExecutable(200LL * 1024 * 1024));
    const QString small = bench::writeBundle(applications, QStringLiteral("SmallExecutable"), false);
    constexpr int kLabelCalls = 2000;
    // Interleaved, so that neither file gains from running later or earlier.
    auto labelRun = [&](const QString& bundle) {
        return millisecondsOf([&] {
                   for (int call = 0; call < kLabelCalls; ++call) {
                       if (info.architectureLabelForAppBundlePath(bundle) !=
                           QStringLiteral("Intel & Apple Silicon")) {
                           bench::fail(QStringLiteral("wrong label for ") + bundle);
                       }
                   }
               }) *
               1000.0 / kLabelCalls;
    };
    std::vector<double> largeRuns, smallRuns;
    for (int run = 0; run < std::max(repeat, 5); ++run) {
        smallRuns.push_back(labelRun(small));
        largeRuns.push_back(labelRun(large));
    }
    const double largeLabel = best(largeRuns);
    const double smallLabel = best(smallRuns);

    const double count = static_cast<double>(records.size());
    std::printf(
        "records:                                 %lld of %d bundles (%lld labelled Intel & Apple Silicon)\n",
        static_cast<long long>(records.size()), bundles, static_cast<long long>(labelled));
    std::printf("discovery + metadata (pauses off):       best %.1f ms, %.0f bundles/s\n", best(metadataRuns),
                count * 1000.0 / best(metadataRuns));
    std::printf("size pass (pauses off):                  best %.1f ms, %.0f bundles/s, %llu bytes\n",
                best(sizeRuns), count * 1000.0 / best(sizeRuns), static_cast<unsigned long long>(measured));
    std::printf("architecture label, 200 MB executable:   %.1f us per call\n", largeLabel);
    std::printf("architecture label, 2 KB executable:     %.1f us per call (ratio %.2f)\n", smallLabel,
                largeLabel / smallLabel);
    const bool ok = records.size() == bundles && labelled == records.size() && largeLabel < 3 * smallLabel;
    std::printf("result: %s\n", ok ? "every bundle listed; the label reads only the header" : "FAILED");
    return ok ? 0 : 1;
}
