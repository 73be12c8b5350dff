#include "engine/overview/QORSystemSnapshot.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "report/QORSystemReportService.h"
#include "report/QORSystemReportSnapshot.h"
#include "tests/support/DiskFree.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QFile>

using qor::test::CallbackWatch;
using qor::test::fakeToolCalls;
using qor::test::installFakeTool;
using qor::test::waitUntil;

namespace {

QORSystemReportService& service() {
    return QORSystemReportService::shared();
}

// What the callbacks of one fetch received, in order, on the main thread.
struct Deliveries {
    QList<QORSystemReportSnapshot> updates;
    QList<QORReportUpdateKind> kinds;
    QList<QORSystemReportSnapshot> completions;
    bool allOnMainThread = true;

    QORSystemReportService::ReportUpdateHandler update(std::shared_ptr<const void> token = {}) {
        return [this, token](const QORSystemReportSnapshot& report, QORReportUpdateKind kind) {
            allOnMainThread = allOnMainThread && qor::mainQueue()->isCurrent();
            updates.append(report);
            kinds.append(kind);
        };
    }
    QORSystemReportService::ReportCompletion completion(std::shared_ptr<const void> token = {}) {
        return [this, token](const QORSystemReportSnapshot& report) {
            allOnMainThread = allOnMainThread && qor::mainQueue()->isCurrent();
            completions.append(report);
        };
    }
};

QList<QORReportUpdateKind> kinds(std::initializer_list<QORReportUpdateKind> list) {
    return QList<QORReportUpdateKind>(list);
}

constexpr auto P = QORReportUpdateKindPartial;
constexpr auto F = QORReportUpdateKindFinal;

// A fake tool body that waits, on its Nth call, until the marker file exists.
QByteArray waitOnCall(int call, const QString& marker) {
    return "n=$(wc -l < \"$0.calls\"); if [ \"$n\" -eq " + QByteArray::number(call) +
           " ]; then while [ ! -e '" + QFile::encodeName(marker) + "' ]; do sleep 0.01; done; fi";
}

void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Waits until every job queued on the service's and the engine's queues has run, then runs what
// they posted to the main queue.
void settle() {
    service().queue()->sync([] {});
    QORSystemInfo::shared().reporterQueue()->sync([] {});
    service().queue()->sync([] {});
    QVERIFY(qor::test::drainMainQueue());
}

} // namespace

// The progressive fetch with the real engine on a fixture home and system root, no system tools
// but the fakes a test installs, and the manual clock.
class QORSystemReportServiceFetchTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        home_ = std::make_unique<qor::test::FixtureHome>();
        host_ = std::make_unique<qor::test::HostRoot>();
        clock_ = std::make_shared<qor::test::ManualClock>(QDateTime::currentDateTimeUtc());
        qor::Environment::setClockForTesting(clock_);
        QORSystemInfo::shared().resetForTesting();
        service().resetForTesting();
    }
    void cleanup() {
        service().resetForTesting();
        settle();
        QORSystemInfo::shared().resetForTesting();
        qor::test::removeFakeTools();
        host_.reset();
        home_.reset();
        qor::test::restoreSessionEnvironment();
    }

    // Six stage reports, the engine's quick weekly report, then the final one, which the
    // completion receives too and the cache keeps. A second request meanwhile is refused and
    // none of its callbacks is called.
    void deliveriesOfOneFetch() {
        host_->write(QStringLiteral("/proc/sys/kernel/random/boot_id"), "5d1b6c1e-boot\n");
        const auto dfBefore = qor::test::diskFree(home_->home);
        installFakeTool(QStringLiteral("/usr/bin/sw_vers"), "[ \"$1\" = -buildVersion ] && echo 24B83");
        installFakeTool(QStringLiteral("/usr/bin/fdesetup"), "echo 'FileVault is On.'");
        Deliveries first;
        Deliveries refused;
        CallbackWatch refusedWatch;
        QVERIFY(service().fetchReportProgressive(first.update(), first.completion()));
        QVERIFY(service().scanInProgress());
        QVERIFY(!service().fetchReportProgressive(refused.update(refusedWatch.takeToken()),
                                                  refused.completion()));
        QVERIFY(refusedWatch.waitUntilReleased(QStringLiteral("the refused request")));

        QVERIFY(waitUntil([&] { return first.completions.size() == 1; }, QStringLiteral("the final report")));
        QCOMPARE(first.kinds, kinds({P, P, P, P, P, P, P, F}));
        QVERIFY(first.allOnMainThread);
        QVERIFY(refused.updates.isEmpty() && refused.completions.isEmpty());
        QVERIFY(!service().scanInProgress());

        QVERIFY(first.updates.first().generatedSubtitle.startsWith(QStringLiteral("Scanning…")));
        QCOMPARE(first.updates.first().summaryCards.at(0).detail, QStringLiteral("Build —"));
        QCOMPARE(first.updates.at(1).summaryCards.at(0).detail, QStringLiteral("Build 24B83"));
        QCOMPARE(first.updates.at(2).sections.at(8).rows.at(2).value, QStringLiteral("✕ Off"));
        QCOMPARE(first.updates.at(3).sections.at(8).rows.at(2).value, QStringLiteral("✓ On"));
        // Before the security stage the protections read as off, as the first reports always did;
        // after it, those whose tool is missing are unknown and the card judges the one known.
        QCOMPARE(first.updates.at(2).sections.at(8).rows.at(0).value, QStringLiteral("✕ Disabled"));
        QCOMPARE(first.updates.at(2).summaryCards.at(3).value, QStringLiteral("Review needed"));
        QCOMPARE(first.updates.at(3).sections.at(8).rows.at(0).value, QStringLiteral("—"));
        QCOMPARE(first.updates.at(3).sections.at(8).rows.at(1).value, QStringLiteral("—"));
        QCOMPARE(first.updates.at(3).sections.at(0).rows.at(6).value, QStringLiteral("—"));
        QCOMPARE(first.updates.at(3).summaryCards.at(3).value, QStringLiteral("Protected"));
        QCOMPARE(first.updates.at(3).summaryCards.at(3).detail, QStringLiteral("FileVault"));
        const QORSystemReportSnapshot& final = first.updates.last();
        QVERIFY(final.generatedSubtitle.startsWith(QStringLiteral("Generated")));
        QCOMPARE(first.completions.first().generatedSubtitle, final.generatedSubtitle);
        QCOMPARE(final.sections.size(), 14);
        QCOMPARE(final.summaryCards.at(3).value, QStringLiteral("Protected"));

        // The storage rows say what the machine's df says, to the precision they show; the two
        // readings of df around the fetch allow for a figure that rounds differently meanwhile.
        const auto dfAfter = qor::test::diskFree(home_->home);
        if (dfBefore && dfAfter) {
            const QORReportSection& storage = first.updates.first().sections.at(2);
            const auto shownAs = [](const QString& shown, quint64 before, quint64 after) {
                return shown == QORSystemInfo::formatBytesShort(before) ||
                       shown == QORSystemInfo::formatBytesShort(after);
            };
            QVERIFY2(shownAs(storage.rows.at(0).value, dfBefore->available, dfAfter->available),
                     qPrintable(storage.rows.at(0).value));
            QVERIFY2(shownAs(storage.rows.at(1).value, dfBefore->used, dfAfter->used),
                     qPrintable(storage.rows.at(1).value));
        }

        const std::optional<QORSystemReportSnapshot> cached = service().cachedReportSnapshotIfComplete();
        QVERIFY(cached);
        QCOMPARE(cached->generatedAt, final.generatedAt);
        QVERIFY(QFile::exists(service().metricsPath()));

        // The engine answers from its cache now: the final report follows the six stage reports.
        // In the same boot as the first, so the launch time has nothing earlier to compare with.
        Deliveries second;
        QVERIFY(service().fetchReportProgressive(second.update(), second.completion()));
        QVERIFY(
            waitUntil([&] { return second.completions.size() == 1; }, QStringLiteral("the second report")));
        QCOMPARE(second.kinds, kinds({P, P, P, P, P, P, F}));
        QCOMPARE(second.updates.last().sections.at(13).rows.at(3).value, QStringLiteral("No prior data"));

        service().invalidateReportCache();
        QVERIFY(!service().cachedReportSnapshotIfComplete());
    }

    // Cancelled right after the start: no update, no completion, and a new fetch is taken at once.
    void cancelRightAfterStart() {
        Deliveries cancelled;
        CallbackWatch updateWatch, completionWatch;
        QVERIFY(service().fetchReportProgressive(cancelled.update(updateWatch.takeToken()),
                                                 cancelled.completion(completionWatch.takeToken())));
        service().cancelProgressiveFetch();
        QVERIFY(!service().scanInProgress());

        Deliveries next;
        QVERIFY(service().fetchReportProgressive(next.update(), next.completion()));
        QVERIFY(updateWatch.waitUntilReleased(QStringLiteral("the cancelled fetch's updates")));
        QVERIFY(completionWatch.waitUntilReleased(QStringLiteral("the cancelled fetch's completion")));
        QVERIFY(cancelled.updates.isEmpty() && cancelled.completions.isEmpty());
        QVERIFY(waitUntil([&] { return next.completions.size() == 1; }, QStringLiteral("the new fetch")));
        QCOMPARE(next.kinds.last(), F);
    }

    // A cancel while a stage's command runs is honoured at the next stage: the command finishes,
    // nothing more is gathered or delivered.
    void cancelDuringAStage() {
        const QString marker = home_->beside(QStringLiteral("go"));
        installFakeTool(QStringLiteral("/usr/bin/sw_vers"), waitOnCall(1, marker) + "\necho 24B83");
        installFakeTool(QStringLiteral("/usr/bin/fdesetup"), "echo On");
        Deliveries deliveries;
        QVERIFY(service().fetchReportProgressive(deliveries.update(), deliveries.completion()));
        QVERIFY(waitUntil([] { return fakeToolCalls(QStringLiteral("/usr/bin/sw_vers")).size() == 1; },
                          QStringLiteral("the build number's command")));
        service().cancelProgressiveFetch();
        touch(marker);
        settle();
        // At most the first stage's report, which may have reached the main queue before the cancel.
        QVERIFY(deliveries.kinds.size() <= 1);
        QVERIFY(fakeToolCalls(QStringLiteral("/usr/bin/fdesetup")).isEmpty());
        QCOMPARE(fakeToolCalls(QStringLiteral("/usr/bin/sw_vers")),
                 QStringList{QStringLiteral("-buildVersion")});
        QVERIFY(deliveries.completions.isEmpty());
    }

    // Cancelled during the last stage's build: the engine's full weekly scan is never started
    // (it would write today's history record).
    void cancelBeforeTheWeeklyScan() {
        const QString marker = home_->beside(QStringLiteral("go"));
        // scutil runs once per build; the sixth build is the last stage's.
        installFakeTool(QStringLiteral("/usr/sbin/scutil"), waitOnCall(6, marker));
        Deliveries deliveries;
        QVERIFY(service().fetchReportProgressive(deliveries.update(), deliveries.completion()));
        QVERIFY(waitUntil([] { return fakeToolCalls(QStringLiteral("/usr/sbin/scutil")).size() == 6; },
                          QStringLiteral("the last stage's build")));
        service().cancelProgressiveFetch();
        touch(marker);
        settle();
        QVERIFY(deliveries.completions.isEmpty());
        QVERIFY(!deliveries.kinds.contains(F));
        QVERIFY(!QFile::exists(QORSystemInfo::shared().reporterHistoryPath()));
    }

    // The prefill: the overview's facts in a report on the main queue; nothing without an overview.
    void prefillFromOverview() {
        QORSystemSnapshot overview;
        overview.macOSVersionLine = QStringLiteral("macOS Sequoia 15.1");
        overview.storageTotalBytes = 5000;
        overview.storageUsedBytes = 6000;
        overview.storageAvailableBytes = 1500;
        std::optional<QORSystemReportSnapshot> report;
        bool onMain = false;
        service().prefillSnapshotFromOverviewAsync(overview, [&](const QORSystemReportSnapshot& built) {
            onMain = qor::mainQueue()->isCurrent();
            report = built;
        });
        QVERIFY(waitUntil([&] { return report.has_value(); }, QStringLiteral("the prefilled report")));
        QVERIFY(onMain);
        QCOMPARE(report->summaryCards.at(0).value, QStringLiteral("macOS Sequoia 15.1"));
        // Free space is what the overview counted as still writable.
        QCOMPARE(report->sections.at(2).rows.at(0).value, QORSystemInfo::formatBytesShort(1500));
        QCOMPARE(report->sections.at(2).rows.at(1).value, QORSystemInfo::formatBytesShort(6000));
        // No sw_vers here: the build number stays unknown rather than empty.
        QCOMPARE(report->summaryCards.at(0).detail, QStringLiteral("Build —"));
        QCOMPARE(report->sections.at(0).rows.at(1).value, QStringLiteral("—"));

        CallbackWatch watch;
        bool called = false;
        service().prefillSnapshotFromOverviewAsync(
            std::nullopt,
            [&called, token = watch.takeToken()](const QORSystemReportSnapshot&) { called = true; });
        QVERIFY(watch.waitUntilReleased(QStringLiteral("the refused prefill")));
        QVERIFY(!called);
        QVERIFY(!service().prefillSnapshotFromOverview(std::nullopt));
    }

    // The synchronous report: the facts of every stage but the devices, built on the caller's thread.
    void synchronousReport() {
        installFakeTool(QStringLiteral("/usr/sbin/spctl"), "echo 'assessments enabled'");
        const QORSystemReportSnapshot report = service().buildReport();
        QCOMPARE(report.sections.size(), 14);
        QVERIFY(report.generatedSubtitle.startsWith(QStringLiteral("Generated")));
        QCOMPARE(report.sections.at(8).rows.at(1).value, QStringLiteral("✓ Enabled"));
        QCOMPARE(fakeToolCalls(QStringLiteral("/usr/sbin/spctl")), QStringList{QStringLiteral("--status")});
    }

private:
    std::unique_ptr<qor::test::FixtureHome> home_;
    std::unique_ptr<qor::test::HostRoot> host_;
    std::shared_ptr<qor::test::ManualClock> clock_;
};

QOR_TEST_GUI_MAIN(QORSystemReportServiceFetchTest)
#include "QORSystemReportServiceFetch_test.moc"
