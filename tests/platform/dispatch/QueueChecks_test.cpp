#include "platform/dispatch/QueueChecks.h"
#include "tests/support/ChildCase.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstring>
#include <iterator>
#include <thread>

using qor::DispatchQueuePtr;

namespace {

// Given to the test binary, runs one case of the table in a process of its own.
constexpr char kRunCaseArgument[] = "--run-queue-check-case";

// The label of the serial queue whose operation is checked.
constexpr char kCheckedLabel[] = "rez.aderurivozad.checked";

enum class Owner { SerialQueue, UtilityPool, MainQueue };
enum class Place {
    MainThread,
    MainQueueJob,
    OwnSerialQueueJob,
    NestedSyncOnOwnSerialQueue,
    OtherSerialQueueJob,
    UtilityPoolJob,
    UserInitiatedPoolJob,
    ThreadOfNoQueue
};

struct CheckCase {
    const char* name;
    Owner owner;       // the queue the operation belongs to
    Place place;       // where it is called
    bool keepsTheRule; // place is the owner's
    const char* label; // the owner's label, named by a broken rule
};

const CheckCase kCases[] = {
    {"serial queue: in its job", Owner::SerialQueue, Place::OwnSerialQueueJob, true, kCheckedLabel},
    {"serial queue: in a sync nested in its job", Owner::SerialQueue, Place::NestedSyncOnOwnSerialQueue, true,
     kCheckedLabel},
    {"serial queue: on the main thread", Owner::SerialQueue, Place::MainThread, false, kCheckedLabel},
    {"serial queue: in a job of another serial queue", Owner::SerialQueue, Place::OtherSerialQueueJob, false,
     kCheckedLabel},
    {"serial queue: in a job of the pool it targets", Owner::SerialQueue, Place::UtilityPoolJob, false,
     kCheckedLabel},
    {"utility pool: in its job", Owner::UtilityPool, Place::UtilityPoolJob, true, "qor.global.utility"},
    {"utility pool: in a job of the user-initiated pool", Owner::UtilityPool, Place::UserInitiatedPoolJob,
     false, "qor.global.utility"},
    {"utility pool: in a job of a serial queue that targets it", Owner::UtilityPool, Place::OwnSerialQueueJob,
     false, "qor.global.utility"},
    {"main queue: on the main thread", Owner::MainQueue, Place::MainThread, true, "qor.main"},
    {"main queue: in its job", Owner::MainQueue, Place::MainQueueJob, true, "qor.main"},
    {"main queue: in a serial queue's job", Owner::MainQueue, Place::OwnSerialQueueJob, false, "qor.main"},
    {"main queue: on a thread of no queue", Owner::MainQueue, Place::ThreadOfNoQueue, false, "qor.main"},
};

// The operation whose thread rule is checked: it belongs to `owner`.
void checkedOperation(Owner owner, const DispatchQueuePtr& checkedSerialQueue) {
    switch (owner) {
    case Owner::SerialQueue:
        QOR_CHECK_ON_QUEUE(checkedSerialQueue);
        break;
    case Owner::UtilityPool:
        QOR_CHECK_ON_QUEUE(qor::globalQueue(qor::QualityOfService::Utility));
        break;
    case Owner::MainQueue:
        QOR_CHECK_ON_MAIN_QUEUE();
        break;
    }
}

// Calls the operation at the case's place and returns once it has run (it aborts the process
// when the rule is broken). Main thread of the case's own process.
void runCase(const CheckCase& checkCase, QCoreApplication& app) {
    const DispatchQueuePtr checked = qor::makeSerialQueue(QString::fromLatin1(kCheckedLabel));
    const auto operation = [&] { checkedOperation(checkCase.owner, checked); };
    switch (checkCase.place) {
    case Place::MainThread:
        operation();
        break;
    case Place::MainQueueJob:
        qor::mainQueue()->async([&] {
            operation();
            app.quit();
        });
        app.exec();
        break;
    case Place::OwnSerialQueueJob:
        checked->sync(operation);
        break;
    case Place::NestedSyncOnOwnSerialQueue:
        checked->sync([&] { checked->sync(operation); });
        break;
    case Place::OtherSerialQueueJob:
        qor::makeSerialQueue(QStringLiteral("rez.aderurivozad.other"))->sync(operation);
        break;
    case Place::UtilityPoolJob:
        qor::globalQueue(qor::QualityOfService::Utility)->sync(operation);
        break;
    case Place::UserInitiatedPoolJob:
        qor::globalQueue(qor::QualityOfService::UserInitiated)->sync(operation);
        break;
    case Place::ThreadOfNoQueue:
        std::thread(operation).join();
        break;
    }
}

// The body of a case's own process: 0 once the case ran without aborting, 2 for an unknown case.
int runCaseInThisProcess(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const CheckCase& checkCase : kCases) {
        if (std::strcmp(checkCase.name, argv[2]) == 0) {
            runCase(checkCase, app);
            return 0;
        }
    }
    return 2;
}

#if defined(QOR_QUEUE_CHECKS)
constexpr bool kChecksCompiledIn = true;
#else
constexpr bool kChecksCompiledIn = false;
#endif

} // namespace

class QueueChecksTest : public QObject {
    Q_OBJECT

private slots:
    // Each case runs in a process of its own: a broken rule aborts it, naming the operation and
    // the queue it belongs to. Where the checks are compiled out every case runs silently.
    void brokenRuleAbortsNamingOperationAndQueue_data() {
        QTest::addColumn<int>("index");
        for (int index = 0; index < static_cast<int>(std::size(kCases)); ++index) {
            QTest::newRow(kCases[index].name) << index;
        }
    }
    void brokenRuleAbortsNamingOperationAndQueue() {
        QFETCH(int, index);
        const CheckCase& checkCase = kCases[index];
        const qor::test::ChildCaseRun run = qor::test::runCaseInAChild(kRunCaseArgument, checkCase.name);
        const bool aborts = kChecksCompiledIn && !checkCase.keepsTheRule;
        if (!aborts) {
            QCOMPARE(run.status, QProcess::NormalExit);
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(!run.errors.contains("queue check failed"), run.errors.constData());
            return;
        }
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.exitCode, SIGABRT); // the signal that ended it
        QVERIFY2(run.errors.contains("queue check failed: "), run.errors.constData());
        QVERIFY2(run.errors.contains("checkedOperation("), run.errors.constData());
        QVERIFY2(run.errors.contains(QByteArray(" must run on queue \"").append(checkCase.label).append('"')),
                 run.errors.constData());
        QVERIFY2(run.errors.contains("QueueChecks_test.cpp:"), run.errors.constData());
    }
};

// The test main of QOR_TEST_MAIN, which runs a case instead when given kRunCaseArgument.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kRunCaseArgument) == 0) {
        return runCaseInThisProcess(argc, argv);
    }
    qor::test::prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    QueueChecksTest testObject;
    return QTest::qExec(&testObject, argc, argv);
}

#include "QueueChecks_test.moc"
