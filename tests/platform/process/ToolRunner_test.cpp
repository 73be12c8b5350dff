/*
 * Runs small shell scripts as fake tools through ToolRunner and checks what comes back: output,
 * exit status, limits and the clean-up of processes. Most tests install a script at kTool, fill a
 * ToolRequest, run it and inspect the ToolResult. Where processes could be left behind, the script
 * first prints its own pid and opens a HolderProbe's FIFO. After run() returns, the test then
 * polls until the FIFO has no writer left and the pid no longer exists. init() and cleanup()
 * surround each row, setting the time-out scale and removing the fakes.
 */
#include "platform/environment/Environment.h"
#include "platform/process/ToolRunner.h"
#include "tests/support/FakeTools.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using qor::Environment;
using qor::ToolRequest;
using qor::ToolResult;
using qor::ToolRunner;
using qor::test::installFakeTool;
using qor::test::session;

namespace {

// The path a request names. The script itself is placed under the session's tool folder at this
// same path, so nothing needs to exist in the machine's /usr/bin.
const QString kTool = QStringLiteral("/usr/bin/fake-tool");

// Far longer than any run that returns at its time-out or drain: a run() that waited for the
// tool's own end would take at least the tool's 30 s sleep.
constexpr qint64 kWellBeforeTheToolEnds = 15000;

// Installs body as the fake tool and runs it with the given request fields. The working directory,
// the error mode and the output limit keep the request's defaults; tests that need those build
// their own ToolRequest.
ToolResult runFake(const QByteArray& body, const QStringList& arguments = {}, const QByteArray& input = {},
                   std::optional<double> timeout = {}) {
    installFakeTool(kTool, body);
    ToolRequest request;
    request.program = kTool;
    request.arguments = arguments;
    request.standardInput = input;
    request.timeoutSeconds = timeout;
    return ToolRunner::run(request);
}

// Like runFake(), but sets the output limit and leaves arguments, input and time-out at the
// request's defaults.
ToolResult runFakeWithOutputLimit(const QByteArray& body, qsizetype limit) {
    installFakeTool(kTool, body);
    ToolRequest request;
    request.program = kTool;
    request.outputLimitBytes = limit;
    return ToolRunner::run(request);
}

// Whether data is the line printed over and over, the last time perhaps cut short.
bool repeatsLine(const QByteArray& data, const QByteArray& line) {
    // Builds at least as many bytes as data has and cuts them to its size. For 10 bytes and the
    // line "out\n", 10 / 4 + 1 = 3 copies make 12 bytes, cut to "out\nout\nou". Empty data
    // matches; line must not be empty, since its size is the divisor.
    return data == line.repeated(data.size() / line.size() + 1).left(data.size());
}

// Signal 0 delivers nothing and only checks that the pid exists. A zombie still exists, so this
// becomes true only after the process has been reaped, not merely ended. Other errors, such as
// EPERM, do not count as gone.
bool processGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The read end of a FIFO that a fake tool opens as its descriptor 3 ("exec 3>..."), so that
// it and everything it starts hold the write end. Once all of them have ended (zombies
// included, whoever reaps them), the reader sees the hang-up.
class HolderProbe {
public:
    // Creates the FIFO and opens its read end before a tool starts. The unlink clears a leftover
    // of the same name, which would make mkfifo fail. If a step fails, fd_ stays negative and
    // valid() reports it.
    HolderProbe() : path_(session().base + QStringLiteral("/holder-probe")) {
        const QByteArray encoded = QFile::encodeName(path_);
        ::unlink(encoded.constData());
        if (::mkfifo(encoded.constData(), 0600) == 0) {
            // O_NONBLOCK lets the read end open although there is no writer yet, and with a reader
            // in place the tool's own open does not block either. O_CLOEXEC keeps the descriptor
            // from being passed on to programs that are started.
            fd_ = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
    }
    ~HolderProbe() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        ::unlink(QFile::encodeName(path_).constData());
    }
    bool valid() const { return fd_ >= 0; }
    // Goes in front of a fake's body. An exec with only a redirection changes the shell itself, so
    // commands started afterwards inherit descriptor 3. The single quotes cover a path with
    // spaces, but not one with a single quote in it.
    QByteArray holdCommand() const { return "exec 3>'" + QFile::encodeName(path_) + "'\n"; }
    // Looks once without waiting, so callers repeat it through waitUntil(). On Linux the hang-up
    // is reported only after a writer has come and gone: a probe that no tool has opened yet gives
    // false, not an early true.
    bool allHoldersGone() const {
        pollfd entry{fd_, POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP) != 0;
    }

private:
    QString path_;
    int fd_ = -1;
};

// Does nothing, but differs from SIG_IGN: a caught signal can interrupt a blocking system call
// with EINTR, while an ignored one cannot.
extern "C" void ignoreTheSignal(int) {}

// Gives SIGCHLD a disposition for the guard's life and puts back the one before.
class SigchldDisposition {
public:
    // The empty mask blocks no further signals while the handler runs. The disposition belongs to
    // the whole process, so the previous one is kept in previous_ for the destructor.
    SigchldDisposition(void (*handler)(int), int flags) {
        struct sigaction wanted {};
        wanted.sa_handler = handler;
        wanted.sa_flags = flags;
        sigemptyset(&wanted.sa_mask);
        ::sigaction(SIGCHLD, &wanted, &previous_);
    }
    ~SigchldDisposition() { ::sigaction(SIGCHLD, &previous_, nullptr); }
    // A copy would restore the old disposition a second time, perhaps in the middle of another
    // guard's life.
    SigchldDisposition(const SigchldDisposition&) = delete;
    SigchldDisposition& operator=(const SigchldDisposition&) = delete;

private:
    struct sigaction previous_ {};
};

} // namespace

class ToolRunnerTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row, so the scale is in place again after cleanup() has restored the
    // session's environment.
    void init() { Environment::setTimeoutScaleForTesting(0.1); }
    void cleanup() {
        qor::test::removeFakeTools();
        qor::test::restoreSessionEnvironment();
    }

    void reportsOutputAndHowTheToolEnded_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("crashed");
        QTest::newRow("success") << QByteArray("echo out; echo err >&2") << QByteArray("out\n")
                                 << QByteArray("err\n") << 0 << false;
        // The output has no final newline and must be reported without one. A non-zero exit keeps
        // what was printed.
        QTest::newRow("exit code") << QByteArray("printf partial; exit 3") << QByteArray("partial")
                                   << QByteArray() << 3 << false;
        // $$ is the shell's own pid, so the tool kills itself. There is no exit code then: crashed
        // is set and exitCode is -1, while output from before the kill is kept.
        QTest::newRow("killed by a signal") << QByteArray("echo before; kill -KILL $$")
                                            << QByteArray("before\n") << QByteArray() << -1 << true;
    }
    void reportsOutputAndHowTheToolEnded() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, error);
        QFETCH(int, exitCode);
        QFETCH(bool, crashed);
        const ToolResult result = runFake(body);
        QVERIFY(result.started);
        QVERIFY(!result.timedOut);
        QCOMPARE(result.standardOutput, output);
        QCOMPARE(result.standardError, error);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.crashed, crashed);
        // Success needs both a zero exit code and an end without a signal.
        QCOMPARE(result.succeeded(), exitCode == 0 && !crashed);
    }

    void finishedToolIsReapedBeforeRunReturns() {
        const ToolResult result = runFake("echo $$");
        QVERIFY(result.succeeded());
        const pid_t pid = result.standardOutput.trimmed().toInt();
        QVERIFY(pid > 0);
        // Checked once, without waitUntil(): for a tool that simply exits, reaping has to be
        // complete by the time run() returns.
        QVERIFY(processGone(pid));
    }

    // Passes words that a shell would split, expand or execute. Each must arrive as one unchanged
    // argument, and none of the touch commands may leave a file behind.
    void argumentsArriveUnchangedWithoutAShell() {
        const QString folder = qor::test::makeFolder(session().base + QStringLiteral("/arguments"));
        const QStringList arguments = {QStringLiteral("two words"),
                                       QStringLiteral("it's \"quoted\""),
                                       QStringLiteral("$(touch made-by-substitution)"),
                                       QStringLiteral("a; touch made-by-semicolon"),
                                       QStringLiteral("`touch made-by-backquote`"),
                                       QString(),
                                       QStringLiteral("*"),
                                       QStringLiteral("caf\u00e9")};
        // The brackets show where each argument begins and ends, so the empty one appears as []
        // and "two words" as a single [two words].
        installFakeTool(kTool, "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
        ToolRequest request;
        request.program = kTool;
        request.arguments = arguments;
        // An empty folder of its own makes side effects visible: a touch run by mistake would
        // create its file here.
        request.workingDirectory = folder;
        const ToolResult result = ToolRunner::run(request);
        QVERIFY(result.succeeded());
        QString expected;
        for (const QString& argument : arguments) {
            expected += QLatin1Char('[') + argument + QLatin1Char(']');
        }
        QCOMPARE(QString::fromUtf8(result.standardOutput), expected);
        // The call record joins the arguments of one call with tabs, so a single entry also proves
        // that the tool ran once.
        QCOMPARE(qor::test::fakeToolCalls(kTool), QStringList{arguments.join(QLatin1Char('\t'))});
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    void runsInTheWorkingDirectory_data() {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<bool>("started");
        QTest::newRow("existing") << session().base << true;
        // A missing folder has to prevent the start; the tool must not run in some other directory
        // instead.
        QTest::newRow("missing") << session().base + QStringLiteral("/no/such/folder") << false;
    }
    void runsInTheWorkingDirectory() {
        QFETCH(QString, directory);
        QFETCH(bool, started);
        installFakeTool(kTool, "pwd");
        ToolRequest request;
        request.program = kTool;
        request.workingDirectory = directory;
        const ToolResult result = ToolRunner::run(request);
        QCOMPARE(result.started, started);
        if (started) {
            // canonicalPath() resolves symbolic links, so the row does not depend on how the
            // session folder is spelled.
            QCOMPARE(QString::fromUtf8(result.standardOutput.trimmed()), QDir(directory).canonicalPath());
        }
    }

    // Both pipes fill at the same time; a runner that read one to its end before the other
    // would deadlock here.
    void largeOutputOnBothPipesDoesNotBlock() {
        // 3145728 bytes for each stream, far more than a pipe normally holds, so the writers block
        // unless both pipes keep being drained.
        const int size = 3 * 1024 * 1024;
        // The stderr pipeline runs in the background beside the stdout one, and wait keeps the
        // shell alive until it has finished. tr turns the zero bytes into a different letter for
        // each stream, so mixed-up streams would show.
        const ToolResult result =
            runFake("(head -c " + QByteArray::number(size) + " /dev/zero | tr '\\0' e >&2) &\n" + "head -c " +
                    QByteArray::number(size) + " /dev/zero | tr '\\0' o\nwait");
        QVERIFY(result.succeeded());
        // The sizes come first, so that lost bytes fail with two numbers before the contents are
        // compared.
        QCOMPARE(result.standardOutput.size(), size);
        QCOMPARE(result.standardError.size(), size);
        QVERIFY(result.standardOutput == QByteArray(size, 'o'));
        QVERIFY(result.standardError == QByteArray(size, 'e'));
    }

    // Merged: one pipe, so the lines arrive in the order the tool wrote them, also when the
    // streams alternate faster than two pipes could be told apart. Discarded: nothing of
    // stderr is kept, and a tool printing megabytes there is never blocked by it.
    void errorOutputGoesWhereTheRequestSays_data() {
        // The enum travels as an int and is cast back in the test, which spares it a metatype
        // declaration.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("error");
        const QByteArray alternating = "i=0; while [ $i -lt 200 ]; do echo \"out $i\"; echo \"err $i\" >&2; "
                                       "i=$((i+1)); done";
        // The exact text expected from the merged run: "out 0", "err 0", "out 1" and so on for 200
        // pairs. One swapped pair fails the comparison.
        QByteArray interleaved;
        for (int i = 0; i < 200; ++i) {
            interleaved += "out " + QByteArray::number(i) + "\nerr " + QByteArray::number(i) + "\n";
        }
        const int size = 3 * 1024 * 1024;
        using Mode = ToolRequest::ErrorOutput;
        QTest::newRow("separate") << int(Mode::Separate) << QByteArray("echo o; echo e >&2")
                                  << QByteArray("o\n") << QByteArray("e\n");
        QTest::newRow("merged in writing order")
            << int(Mode::MergedIntoOutput) << alternating << interleaved << QByteArray();
        QTest::newRow("discarded") << int(Mode::Discarded)
                                   << "head -c " + QByteArray::number(size) + " /dev/zero >&2; echo done"
                                   << QByteArray("done\n") << QByteArray();
    }
    void errorOutputGoesWhereTheRequestSays() {
        QFETCH(int, mode);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, error);
        installFakeTool(kTool, body);
        ToolRequest request;
        request.program = kTool;
        request.errorOutput = static_cast<ToolRequest::ErrorOutput>(mode);
        // One MiB lies well below the 3 MiB that the discarded row writes to stderr. That row
        // still has to succeed, so discarded bytes must not count towards the limit.
        request.outputLimitBytes = 1024 * 1024;
        const ToolResult result = ToolRunner::run(request);
        QVERIFY(result.succeeded());
        QCOMPARE(result.standardOutput, output);
        QCOMPARE(result.standardError, error);
    }

    void feedsStandardInput_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        const QByteArray large(3 * 1024 * 1024, 'i');
        QTest::newRow("small") << QByteArray("cat") << QByteArray("line one\nline two")
                               << QByteArray("line one\nline two");
        // Larger than the pipes hold: input must be written while output is read.
        QTest::newRow("large, echoed back") << QByteArray("cat") << large << large;
        // With no input, cat has to see the end of its input at once; a standard input left open
        // would keep it waiting.
        QTest::newRow("empty is /dev/null") << QByteArray("cat") << QByteArray() << QByteArray();
        // The tool stops reading and exits while input is still being written: no SIGPIPE
        // may end the test process.
        QTest::newRow("tool stops reading") << QByteArray("read -r line; echo \"$line\"")
                                            << QByteArray("first\n") + large << QByteArray("first\n");
    }
    void feedsStandardInput() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        const ToolResult result = runFake(body, {}, input);
        QVERIFY(result.succeeded());
        // A plain comparison inside QVERIFY, since the values can be 3 MiB long.
        QVERIFY(result.standardOutput == output);
    }

    // Each row names what is put at the tool's path. "missing" matches no branch in the test, so
    // nothing is put there.
    void toolsThatCannotStart_data() {
        QTest::addColumn<QString>("setup");
        QTest::newRow("missing") << "missing";
        QTest::newRow("not executable") << "plain";
        QTest::newRow("folder") << "folder";
        QTest::newRow("interpreter missing") << "interpreter";
    }
    void toolsThatCannotStart() {
        QFETCH(QString, setup);
        const QString path = session().tools + kTool;
        if (setup == QLatin1String("plain")) {
            qor::test::writeFile(path, "#!/bin/sh\necho ran\n");
        } else if (setup == QLatin1String("folder")) {
            qor::test::makeFolder(path);
        } else if (setup == QLatin1String("interpreter")) {
            qor::test::writeFile(path, "#!/no/such/interpreter\necho ran\n");
            // With the execute bit set the file looks runnable, and the failure shows only when
            // the kernel cannot find the interpreter. That late failure must be reported as not
            // started, just like the others.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        ToolRequest request;
        request.program = kTool;
        const ToolResult result = ToolRunner::run(request);
        QVERIFY(!result.started);
        QVERIFY(!result.succeeded());
        QVERIFY(result.standardOutput.isEmpty());
    }

    // The tool and its child ignore SIGTERM: run() returns at the time-out, and the group is
    // still ended (SIGKILL after the grace period) and the tool reaped.
    void timeOutReturnsAndEndsTheWholeGroup() {
        // The FIFO has to exist before the tool starts; otherwise the tool's redirection would
        // create an ordinary file and the probe would see nothing.
        HolderProbe probe;
        QVERIFY(probe.valid());
        QElapsedTimer timer;
        timer.start();
        // An ignored signal stays ignored across fork and exec, so sleep shrugs off SIGTERM as the
        // shell does. The pid is printed before the sleep, so it is already in the output when the
        // time-out comes.
        const ToolResult result =
            runFake(probe.holdCommand() + "trap '' TERM\necho $$\nsleep 30", {}, {}, 5.0);
        QVERIFY(timer.elapsed() < kWellBeforeTheToolEnds);
        QVERIFY(result.started);
        QVERIFY(result.timedOut);
        QVERIFY(!result.succeeded());
        // Output collected before the time-out is still returned, which is where the pid comes
        // from.
        const pid_t pid = result.standardOutput.trimmed().toInt();
        QVERIFY(pid > 0);
        // The group may end only after run() has returned, so both conditions are awaited. The
        // FIFO covers the tool and its child, the pid check covers the reaping of the tool.
        QVERIFY(
            qor::test::waitUntil([&] { return probe.allHoldersGone(); }, QStringLiteral("the group ended")));
        QVERIFY(qor::test::waitUntil([&] { return processGone(pid); }, QStringLiteral("the tool reaped")));
    }

    // The tool has exited, but a background child still holds stdout and stderr open.
    void grandchildHoldingThePipesDoesNotKeepRunWaiting() {
        HolderProbe probe;
        QVERIFY(probe.valid());
        QElapsedTimer timer;
        timer.start();
        // The background sleep inherits stdout, stderr and descriptor 3. Waiting for the end of
        // either output pipe would therefore take 30 seconds, although the shell is done at once.
        const ToolResult result = runFake(probe.holdCommand() + "echo $$\nsleep 30 &\necho done");
        QVERIFY(timer.elapsed() < kWellBeforeTheToolEnds);
        // A leftover child does not turn the tool's own success into a failure, and the text
        // printed before the exit is complete.
        QVERIFY(result.succeeded());
        const QList<QByteArray> lines = result.standardOutput.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.last(), QByteArray("done"));
        const pid_t pid = lines.first().toInt();
        // The tool ended by itself, yet its background child has to be ended as well and not be
        // left to sleep on.
        QVERIFY(qor::test::waitUntil([&] { return probe.allHoldersGone(); },
                                     QStringLiteral("the grandchild ended")));
        QVERIFY(qor::test::waitUntil([&] { return processGone(pid); }, QStringLiteral("the tool reaped")));
    }

    // The tool (and what it starts) ignores SIGTERM and prints without end: run() returns with
    // the output up to the limit, and the group is ended and the tool reaped, as at a time-out.
    void outputPastTheLimitEndsTheGroup_data() {
        QTest::addColumn<QByteArray>("endless");
        QTest::addColumn<QByteArray>("outputLine");
        QTest::addColumn<QByteArray>("errorLine");
        QTest::newRow("stdout") << QByteArray("yes out") << QByteArray("out\n") << QByteArray();
        QTest::newRow("stderr") << QByteArray("yes err >&2") << QByteArray() << QByteArray("err\n");
        // Both streams run without end at the same time, so the limit is reached by their sum and
        // the share of each is not fixed.
        QTest::newRow("both") << QByteArray("yes out &\nyes err >&2") << QByteArray("out\n")
                              << QByteArray("err\n");
    }
    void outputPastTheLimitEndsTheGroup() {
        QFETCH(QByteArray, endless);
        QFETCH(QByteArray, outputLine);
        QFETCH(QByteArray, errorLine);
        HolderProbe probe;
        QVERIFY(probe.valid());
        const qsizetype limit = 256 * 1024;
        // The pid goes out first, as the first line of stdout, also in the row that floods only
        // stderr. With SIGTERM ignored, the endless printers do not yield to a polite request to
        // stop.
        const ToolResult result =
            runFakeWithOutputLimit(probe.holdCommand() + "trap '' TERM\necho $$\n" + endless, limit);
        QVERIFY(result.started);
        QVERIFY(result.outputLimitExceeded);
        QVERIFY(!result.timedOut);
        QVERIFY(!result.succeeded());
        // The kept output is cut to exactly the limit, 262144 bytes over both streams, and not
        // merely to somewhere near it.
        QCOMPARE(result.standardOutput.size() + result.standardError.size(), limit);
        const qsizetype firstLineEnd = result.standardOutput.indexOf('\n');
        QVERIFY(firstLineEnd > 0);
        const pid_t pid = result.standardOutput.left(firstLineEnd).toInt();
        QVERIFY(pid > 0);
        const QByteArray printedAfterThePid = result.standardOutput.mid(firstLineEnd + 1);
        // An empty expected line means that the stream must hold nothing more. The test for it
        // also keeps an empty line away from repeatsLine(), which divides by the line's size.
        QVERIFY(outputLine.isEmpty() ? printedAfterThePid.isEmpty()
                                     : repeatsLine(printedAfterThePid, outputLine));
        QVERIFY(errorLine.isEmpty() ? result.standardError.isEmpty()
                                    : repeatsLine(result.standardError, errorLine));
        QVERIFY(
            qor::test::waitUntil([&] { return probe.allHoldersGone(); }, QStringLiteral("the group ended")));
        QVERIFY(qor::test::waitUntil([&] { return processGone(pid); }, QStringLiteral("the tool reaped")));
    }

    // The limit counts stdout and stderr together; output that reaches it exactly is kept whole
    // and is no failure, one byte more is.
    void outputUpToTheLimitIsKeptWhole_data() {
        QTest::addColumn<int>("outputBytes");
        QTest::addColumn<int>("errorBytes");
        QTest::addColumn<bool>("exceeded");
        // 204800 bytes. The test function has its own copy of this number, and the two must stay
        // equal for the rows to sit on the boundary.
        const int limit = 200 * 1024;
        QTest::newRow("stdout at the limit") << limit << 0 << false;
        QTest::newRow("stdout one byte past") << limit + 1 << 0 << true;
        QTest::newRow("both at the limit together") << limit / 2 << limit / 2 << false;
        QTest::newRow("both one byte past together") << limit / 2 << limit / 2 + 1 << true;
        // 204799 + 2 = 204801: neither stream passes the limit alone, so a separate count for each
        // would miss it.
        QTest::newRow("each under it, together past") << limit - 1 << 2 << true;
    }
    void outputUpToTheLimitIsKeptWhole() {
        QFETCH(int, outputBytes);
        QFETCH(int, errorBytes);
        QFETCH(bool, exceeded);
        const qsizetype limit = 200 * 1024;
        // The stdout pipeline finishes before the stderr one starts. A count of 0 makes head print
        // nothing, which leaves that stream empty.
        const ToolResult result = runFakeWithOutputLimit(
            "head -c " + QByteArray::number(outputBytes) + " /dev/zero | tr '\\0' o\n" + "head -c " +
                QByteArray::number(errorBytes) + " /dev/zero | tr '\\0' e >&2",
            limit);
        QVERIFY(result.started);
        QCOMPARE(result.outputLimitExceeded, exceeded);
        QCOMPARE(result.succeeded(), !exceeded);
        // For 204801 bytes printed, 204800 are kept. The template argument is spelled out because
        // the sum is an int and the limit a qsizetype.
        QCOMPARE(result.standardOutput.size() + result.standardError.size(),
                 std::min<qsizetype>(outputBytes + errorBytes, limit));
        QVERIFY(repeatsLine(result.standardOutput, "o"));
        QVERIFY(repeatsLine(result.standardError, "e"));
        // Only a run within the limit has a fixed result. Past it, the tool may be ended before
        // its own exit, so the exit code is not checked.
        if (!exceeded) {
            QCOMPARE(result.standardOutput.size(), outputBytes);
            QCOMPARE(result.exitCode, 0);
        }
    }

    // With SIGCHLD ignored the kernel would reap the tool itself and its status would be lost:
    // the tool's exit code is still reported, and a grandchild left holding the pipes (and
    // ignoring SIGTERM) still has its group ended. The handler of the SA_NOCLDWAIT rows, set
    // without SA_RESTART, also interrupts the runner's system calls.
    void exitStatusAndGroupEndDoNotDependOnSigchld_data() {
        QTest::addColumn<bool>("ignored");
        QTest::addColumn<QByteArray>("body");
        const QByteArray exits("exit 3");
        // The trap comes before the background sleep, so the grandchild inherits the ignored
        // SIGTERM and outlives a mere request to end.
        const QByteArray leavesAGrandchild("trap '' TERM\nsleep 30 &\nexit 3");
        QTest::newRow("SIG_IGN, tool exits") << true << exits;
        QTest::newRow("SIG_IGN, grandchild holds the pipes") << true << leavesAGrandchild;
        QTest::newRow("SA_NOCLDWAIT, tool exits") << false << exits;
        QTest::newRow("SA_NOCLDWAIT, grandchild holds the pipes") << false << leavesAGrandchild;
    }
    void exitStatusAndGroupEndDoNotDependOnSigchld() {
        QFETCH(bool, ignored);
        QFETCH(QByteArray, body);
        HolderProbe probe;
        QVERIFY(probe.valid());
        // Set before the run and kept until the test function returns, so the waits for the group
        // and for the pid also happen under this disposition. Either form makes the kernel discard
        // the status of ended children.
        const SigchldDisposition disposition(ignored ? SIG_IGN : ignoreTheSignal, ignored ? 0 : SA_NOCLDWAIT);
        QElapsedTimer timer;
        timer.start();
        const ToolResult result = runFake(probe.holdCommand() + "echo $$\n" + body);
        QVERIFY(timer.elapsed() < kWellBeforeTheToolEnds);
        QVERIFY(result.started);
        // Exit code 3 without crashed shows that the real status was obtained. A lost status could
        // not give this number.
        QCOMPARE(result.exitCode, 3);
        QVERIFY(!result.crashed);
        QVERIFY(!result.succeeded());
        // The bodies print nothing themselves, so the whole output is the pid.
        const pid_t pid = result.standardOutput.trimmed().toInt();
        QVERIFY(pid > 0);
        QVERIFY(
            qor::test::waitUntil([&] { return probe.allHoldersGone(); }, QStringLiteral("the group ended")));
        QVERIFY(qor::test::waitUntil([&] { return processGone(pid); }, QStringLiteral("the tool reaped")));
    }

    // With the tool folder set, the shell is located like any tool: the fake runs the text,
    // and without a fake nothing runs.
    void runsFixedShellCommandsThroughTheLocatedShell_data() {
        QTest::addColumn<bool>("fakeShell");
        QTest::newRow("fake shell") << true;
        QTest::newRow("no fake shell") << false;
    }
    void runsFixedShellCommandsThroughTheLocatedShell() {
        QFETCH(bool, fakeShell);
        if (fakeShell) {
            // The script hands its arguments to the machine's shell. The path inside the script is
            // opened by the kernel and not looked up by ToolLocator, so the fake does not call
            // itself.
            installFakeTool(QStringLiteral("/bin/sh"), "exec /bin/sh \"$@\"");
        }
        // Needs a real shell to work: a pipe, separators, a redirection and an exit status. tr
        // changes only the small o, so "one" becomes "One".
        const QString command = QStringLiteral("echo one | tr o O; echo two >&2; exit 4");
        const ToolResult result = ToolRunner::runShellCommand(command, 10.0);
        QCOMPARE(result.started, fakeShell);
        if (fakeShell) {
            QCOMPARE(result.standardOutput, QByteArray("One\n"));
            QCOMPARE(result.standardError, QByteArray("two\n"));
            QCOMPARE(result.exitCode, 4);
            // The shell must receive exactly two arguments, -c and the unchanged command text,
            // which the call record joins with a tab.
            QCOMPARE(qor::test::fakeToolCalls(QStringLiteral("/bin/sh")),
                     QStringList{QStringLiteral("-c\t") + command});
        }
    }

    // A quoted word reaches the tool as it stands, whatever shell syntax it holds.
    void quotesAWordForTheShell() {
        installFakeTool(QStringLiteral("/bin/sh"), "exec /bin/sh \"$@\"");
        // The single quotes matter most, since they would end a single-quoted word. Expanding
        // $HOME or running id would change the printed text.
        const QString word = QStringLiteral("it's a \"path\" $HOME `id` \\ ; | 'x'");
        // The word is an argument to printf and not its format, so %s prints its backslash as it
        // is and adds no newline.
        const ToolResult result = ToolRunner::runShellCommand(
            QStringLiteral("printf %s ") + ToolRunner::quotedForShell(word), 10.0);
        QCOMPARE(QString::fromUtf8(result.standardOutput), word);
    }
};

QOR_TEST_MAIN(ToolRunnerTest)
#include "ToolRunner_test.moc"
