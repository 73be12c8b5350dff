#include "engine/apps/QORAppInventoryRecords.h"
#include "engine/autoclean/QORAutoCleanManager.h"
#include "engine/cleanup/QORCleanUpRecords.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "engine/utilities/QORUtilitiesManager.h"
#include "platform/dispatch/QueueChecks.h"
#include "tests/support/ChildCase.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstring>
#include <functional>
#include <iterator>
#include <thread>

namespace {

// Given to the test binary, runs one case of the table in a process of its own.
constexpr char kRunCaseArgument[] = "--run-entry-check-case";

// A generation no inventory job ever has: a metadata pass started with it stops at once.
constexpr quint64 kStaleGeneration = 0xdead;

enum class Place {
    MainThread,
    ThreadOfNoQueue,
    AppInventoryQueueJob,
    CallersSerialQueueJob,
    AutoCleanWorkQueueJob
};

// Every start is given empty blocks, so that where the operation is allowed to run it starts
// nothing that outlives the case.
struct EntryCase {
    const char* name;
    std::function<void()> operation;
    Place place;
    bool keepsTheRule;     // place is one the operation may be called from
    const char* signature; // the operation, as a broken rule names it
    const char* label;     // the queue it belongs to, as a broken rule names it
};

QORSystemInfo& engine() {
    return QORSystemInfo::shared();
}

const QList<EntryCase>& cases() {
    static const QList<EntryCase> table = {
        {"overview snapshot: off the main thread", [] { engine().fetchSnapshotAsync({}); },
         Place::ThreadOfNoQueue, false, "QORSystemInfo::fetchSnapshotAsync(", "qor.main"},
        {"live sample: off the main thread", [] { engine().sampleLiveMetricsWithCompletion({}); },
         Place::ThreadOfNoQueue, false, "QORSystemInfo::sampleLiveMetricsWithCompletion(", "qor.main"},
        {"clean-up scan: off the main thread", [] { engine().fetchCleanUpSnapshotAsync({}); },
         Place::ThreadOfNoQueue, false, "QORSystemInfo::fetchCleanUpSnapshotAsync(", "qor.main"},
        {"clean-up removal: off the main thread", [] { engine().removeCleanUpItems({}, {}); },
         Place::ThreadOfNoQueue, false, "QORSystemInfo::removeCleanUpItems(", "qor.main"},
        {"inventory scan: off the main thread",
         [] { engine().scanInstalledApplicationsWithProgress({}, {}); }, Place::ThreadOfNoQueue, false,
         "QORSystemInfo::scanInstalledApplicationsWithProgress(", "qor.main"},
        {"inventory size resume: off the main thread",
         [] { engine().resumeAppInventorySizeCalculationIfNeeded(); }, Place::ThreadOfNoQueue, false,
         "QORSystemInfo::resumeAppInventorySizeCalculationIfNeeded(", "qor.main"},
        {"bundle size: off the main thread", [] { engine().loadBundleSizeForApp(nullptr, {}); },
         Place::ThreadOfNoQueue, false, "QORSystemInfo::loadBundleSizeForApp(", "qor.main"},
        {"related paths: off the main thread", [] { engine().loadRelatedPathsForApp(nullptr, {}); },
         Place::ThreadOfNoQueue, false, "QORSystemInfo::loadRelatedPathsForApp(", "qor.main"},
        {"uninstall: off the main thread", [] { engine().uninstallApp(nullptr, {}); }, Place::ThreadOfNoQueue,
         false, "QORSystemInfo::uninstallApp(", "qor.main"},
        {"metadata pass: on the main thread",
         [] { engine().enrichAppInventoryMetadataInBackground({}, kStaleGeneration); }, Place::MainThread,
         false, "QORSystemInfo::enrichAppInventoryMetadataInBackground(", "rez.aderurivozad.appinventory"},
        {"metadata pass: in a job of the inventory queue",
         [] { engine().enrichAppInventoryMetadataInBackground({}, kStaleGeneration); },
         Place::AppInventoryQueueJob, true, "", ""},
        {"weekly activity: in a job of its caller's serial queue",
         [] { engine().fetchReporterSnapshotAsync({}); }, Place::CallersSerialQueueJob, true, "", ""},
        {"duplicate scan: on a thread of no queue", [] { engine().scanDuplicatesInPaths({}, {}, {}); },
         Place::ThreadOfNoQueue, true, "", ""},
        {"automatic run: in a job of the work queue",
         [] { QORAutoCleanManager::shared().runEnabledRulesWithCompletion({}); },
         Place::AutoCleanWorkQueueJob, true, "", ""},
        {"automatic run: on the main thread",
         [] { QORAutoCleanManager::shared().runEnabledRulesWithCompletion({}); }, Place::MainThread, true, "",
         ""},
        {"automatic run: on a thread of no queue",
         [] { QORAutoCleanManager::shared().runEnabledRulesWithCompletion({}); }, Place::ThreadOfNoQueue,
         false, "QORAutoCleanManager::runEnabledRulesWithCompletion(", "rez.aderurivozad.autoclean.work"},
        {"secure erase: off the main thread",
         [] { QORUtilitiesManager::sharedManager().secureErasePaths({}, 1, {}, {}); }, Place::ThreadOfNoQueue,
         false, "QORUtilitiesManager::secureErasePaths(", "qor.main"},
        {"encrypted archive: off the main thread",
         [] { QORUtilitiesManager::sharedManager().encryptPaths({}, QString(), {}); }, Place::ThreadOfNoQueue,
         false, "QORUtilitiesManager::encryptPaths(", "qor.main"},
    };
    return table;
}

// Calls the operation at the case's place and returns once it has run (it aborts the process
// when the rule is broken), with the inventory queue, the one a kept rule may use, drained.
// Main thread.
void runCase(const EntryCase& entryCase) {
    switch (entryCase.place) {
    case Place::MainThread:
        entryCase.operation();
        break;
    case Place::ThreadOfNoQueue:
        std::thread(entryCase.operation).join();
        break;
    case Place::AppInventoryQueueJob:
        engine().appInventoryQueue()->sync(entryCase.operation);
        break;
    case Place::CallersSerialQueueJob:
        // As the report service's queue, which the engine does not know.
        qor::makeSerialQueue(QStringLiteral("rez.aderurivozad.systemreport"))->sync(entryCase.operation);
        break;
    case Place::AutoCleanWorkQueueJob:
        QORAutoCleanManager::shared().workQueue()->sync(entryCase.operation);
        break;
    }
    engine().appInventoryQueue()->sync([] {});
}

// The body of a case's own process: 0 once the case ran without aborting, 2 for an unknown case.
int runCaseInThisProcess(int argc, char** argv) {
    qor::test::prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    for (const EntryCase& entryCase : cases()) {
        if (std::strcmp(entryCase.name, argv[2]) == 0) {
            runCase(entryCase);
            return 0;
        }
    }
    return 2;
}

// The case in a process of its own, whose session folders lie inside ours, so that an aborted
// case leaves none behind.
qor::test::ChildCaseRun runCaseInAChild(const char* name) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"),
                       qor::test::makeFolder(qor::test::session().base + QStringLiteral("/children")));
    return qor::test::runCaseInAChild(kRunCaseArgument, name, environment);
}

#if defined(QOR_QUEUE_CHECKS)
constexpr bool kChecksCompiledIn = true;
#else
constexpr bool kChecksCompiledIn = false;
#endif

} // namespace

class EntryQueueChecksTest : public QObject {
    Q_OBJECT

private slots:
    // Each asynchronous start of the engine's façade and managers checks, at its entry, the
    // queue its callers use: each case runs in a process of its own, and a call from elsewhere
    // aborts it naming the operation and that queue. Starts that may come from several queues
    // run quietly from each of them.
    void callFromAnotherQueueAbortsNamingOperation_data() {
        QTest::addColumn<int>("index");
        for (int index = 0; index < cases().size(); ++index) {
            QTest::newRow(cases()[index].name) << index;
        }
    }
    void callFromAnotherQueueAbortsNamingOperation() {
        QFETCH(int, index);
        const EntryCase& entryCase = cases()[index];
        const qor::test::ChildCaseRun run = runCaseInAChild(entryCase.name);
        const bool aborts = kChecksCompiledIn && !entryCase.keepsTheRule;
        if (!aborts) {
            QCOMPARE(run.status, QProcess::NormalExit);
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(!run.errors.contains("queue check failed"), run.errors.constData());
            return;
        }
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.exitCode, SIGABRT); // the signal that ended it
        QVERIFY2(run.errors.contains("queue check failed: "), run.errors.constData());
        QVERIFY2(run.errors.contains(entryCase.signature), run.errors.constData());
        QVERIFY2(run.errors.contains(QByteArray(" must run on queue \"").append(entryCase.label).append('"')),
                 run.errors.constData());
    }
};

// The test main of QOR_TEST_MAIN, which runs a case instead when given kRunCaseArgument.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kRunCaseArgument) == 0) {
        return runCaseInThisProcess(argc, argv);
    }
    qor::test::prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    EntryQueueChecksTest testObject;
    return QTest::qExec(&testObject, argc, argv);
}

#include "EntryQueueChecks_test.moc"
