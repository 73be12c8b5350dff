/*
 * Checks how running processes are found by bundle identifier and how they are asked to quit. A
 * fixture host root holds a made-up /proc, whose exe links point into application bundles written
 * below a fixture home. The quit test replaces the process signaller by a recorder, so no real
 * process receives a signal.
 */
#include "platform/environment/Environment.h"
#include "platform/services/RunningApplications.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"

#include <QFile>

using qor::Environment;
using qor::RunningApplications;

namespace {

// A process of the fixture host: "/proc/<pid>/exe" as a link to the executable.
void addProcess(const qor::test::HostRoot& host, qint64 pid, const QString& executable) {
    qor::test::makeFolder(host.path(QStringLiteral("/proc/%1").arg(pid)));
    // A symbolic link keeps its target as plain text, so the target need not exist. The tests use
    // this for "usr/bin/tool" and for the "(deleted)" path.
    QVERIFY(QFile::link(executable, host.path(QStringLiteral("/proc/%1/exe").arg(pid))));
}

QList<qint64> processIdentifiers(const QList<RunningApplications::Application>& applications) {
    QList<qint64> pids;
    for (const auto& application : applications) {
        pids << application.processIdentifier;
    }
    return pids;
}

} // namespace

class RunningApplicationsTest : public QObject {
    Q_OBJECT

private slots:
    // The signaller set in the last test refers to a list local to that test, so it must not stay
    // in use once the test has returned.
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    // Processes are matched by the innermost bundle around their executable.
    void listsTheProcessesOfABundleIdentifier() {
        qor::test::FixtureHome layout;
        qor::test::HostRoot host;
        const QString editor =
            qor::test::writeAppBundle(layout.inRoot("Applications"), "Editor", "com.example.editor");
        const QString helper =
            qor::test::writeAppBundle(editor + "/Contents/Helpers", "Helper", "com.example.editor.helper");
        const QString other =
            qor::test::writeAppBundle(layout.inRoot("Applications"), "Other", "com.example.other");
        addProcess(host, 300, editor + "/Contents/MacOS/Editor");
        // Process 12 is made after 300 but expected before it: the result is in ascending order of
        // identifiers.
        addProcess(host, 12, editor + "/Contents/MacOS/Editor");
        // This executable lies inside both bundles. It counts for the helper, the innermost one,
        // and so 301 must be absent from the editor's list.
        addProcess(host, 301, helper + "/Contents/MacOS/Helper");
        addProcess(host, 302, other + "/Contents/MacOS/Other");
        addProcess(host, 303, layout.inRoot("usr/bin/tool"));
        // An entry that is no process, and a process whose executable cannot be read.
        qor::test::makeFolder(host.path("/proc/self"));
        qor::test::makeFolder(host.path("/proc/304"));
        // Linux adds this ending to the link's target when the executable has been removed, for
        // instance by an update during the run. The process still belongs to the editor.
        addProcess(host, 305, editor + "/Contents/MacOS/Editor (deleted)");

        const auto running =
            RunningApplications::runningApplicationsWithBundleIdentifier("com.example.editor");
        QCOMPARE(processIdentifiers(running), (QList<qint64>{12, 300, 305}));
        QCOMPARE(running.first().bundlePath, editor);
        QCOMPARE(running.first().executablePath, editor + "/Contents/MacOS/Editor");
        QCOMPARE(processIdentifiers(RunningApplications::runningApplicationsWithBundleIdentifier(
                     "com.example.editor.helper")),
                 (QList<qint64>{301}));
        // Case counts here: an identifier in capitals matches no process.
        QVERIFY(RunningApplications::runningApplicationsWithBundleIdentifier("COM.EXAMPLE.EDITOR").isEmpty());
        QVERIFY(RunningApplications::runningApplicationsWithBundleIdentifier("").isEmpty());
    }

    // The quit request goes through the environment's signaller; identifiers below 2 never do.
    void terminateSendsThePoliteSignal() {
        QList<QPair<qint64, Environment::ProcessSignal>> sent;
        // The recorder reports success, so a false result below comes from the code before it.
        Environment::setProcessSignallerForTesting([&](qint64 pid, Environment::ProcessSignal signal) {
            sent.append({pid, signal});
            return true;
        });
        QVERIFY(RunningApplications::terminate(
            {4242, "com.example.editor", "/x.app", "/x.app/Contents/MacOS/x"}));
        // Process 1 is the system's first process. The request is refused before it reaches the
        // recorder, which is why one entry is expected in the list.
        QVERIFY(
            !RunningApplications::terminate({1, "com.example.editor", "/x.app", "/x.app/Contents/MacOS/x"}));
        // The lower layer refuses too. For the system call kill, 0 does not name a process but the
        // caller's whole process group.
        QVERIFY(!Environment::sendSignal(0, Environment::ProcessSignal::Quit));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().first, 4242);
        QVERIFY(sent.first().second == Environment::ProcessSignal::Quit);
    }
};

QOR_TEST_MAIN(RunningApplicationsTest)
#include "RunningApplications_test.moc"
