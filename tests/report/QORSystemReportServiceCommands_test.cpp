/*
 * Runs the service's command runners against short shell scripts installed under the paths of real
 * or invented tools. The text runner merges both output streams, trims them and gives an empty
 * text on failure; the data runner returns the bytes of standard output, and no value at all on
 * failure. The tests cover exit codes, signals, odd bytes, arguments, tools that cannot start,
 * time-outs and the output limit, and end with the system values read from a made-up host. Fake
 * tools and service state are shared between tests, so cleanup clears both.
 */
#include "report/QORSystemReportService.h"
#include "tests/support/FakeTools.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"

#include <QElapsedTimer>

using qor::test::installFakeTool;

namespace {

const QString kTool = QStringLiteral("/usr/bin/fake-report-tool");

// Far below the fake's own 30 s: a runner that waited for the tool would take that long.
constexpr qint64 kWellBeforeTheToolEnds = 15000;

QORSystemReportService& service() {
    return QORSystemReportService::shared();
}

} // namespace

class QORSystemReportServiceCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each data row too, so a script never survives into the next row.
    void cleanup() {
        qor::test::removeFakeTools();
        service().resetForTesting();
        qor::test::restoreSessionEnvironment();
    }

    void textRunnerMergesTrimsAndDecodes_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // The doubled backslashes leave \n for the shell's printf to turn into line ends; C++ does
        // not make them here.
        QTest::newRow("trimmed") << QByteArray("printf '  \\n enabled \\n\\n'") << "enabled";
        QTest::newRow("stderr only") << QByteArray("echo 'status: disabled' >&2") << "status: disabled";
        // The lines alternate between the two streams. Reading the streams separately and joining
        // them afterwards could not restore this order.
        QTest::newRow("streams in writing order")
            << QByteArray("echo one; echo two >&2; echo three; echo four >&2") << "one\ntwo\nthree\nfour";
        QTest::newRow("non-zero exit keeps the output")
            << QByteArray("echo 'nvram: Error getting variable' >&2; exit 1")
            << "nvram: Error getting variable";
        // $$ is the script's own process number, so the shell kills itself after printing. Unlike
        // a time-out, this keeps what was written before.
        QTest::newRow("killed by a signal keeps the output")
            << QByteArray("echo partial; kill -9 $$") << "partial";
        // The bytes 377 and 376 (octal) never occur in UTF-8. One bad byte drops the whole text,
        // including the readable words around it.
        QTest::newRow("invalid UTF-8") << QByteArray("printf 'ok \\377\\376 bad'") << "";
        QTest::newRow("UTF-8 text") << QByteArray("printf '\\342\\234\\223 Full Security'")
                                    << "✓ Full Security";
        QTest::newRow("nothing") << QByteArray("exit 0") << "";
    }
    void textRunnerMergesTrimsAndDecodes() {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        installFakeTool(kTool, body);
        QCOMPARE(service().shellOutputWithTimeout(4, kTool, {}), text);
    }

    void dataRunnerKeepsStandardOutputOnly_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("data");
        // Leading spaces, the line end and a byte that is not UTF-8 must all survive, since the
        // text runner would trim or reject them.
        QTest::newRow("stdout bytes untouched") << QByteArray("printf '  {\"a\": 1}\\n\\377'; echo noise >&2")
                                                << QByteArray("  {\"a\": 1}\n\xff");
        // A tool that ran and printed nothing gives an empty value, which differs from the missing
        // value of a failed run.
        QTest::newRow("stderr only gives empty data") << QByteArray("echo only-error >&2") << QByteArray("");
        QTest::newRow("non-zero exit keeps the output")
            << QByteArray("printf data; exit 3") << QByteArray("data");
    }
    void dataRunnerKeepsStandardOutputOnly() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, data);
        installFakeTool(kTool, body);
        const std::optional<QByteArray> result = service().shellDataWithTimeout(4, kTool, {});
        // A failed QVERIFY leaves the function, so the value below is never read when there is
        // none.
        QVERIFY(result.has_value());
        QCOMPARE(*result, data);
    }

    void argumentsReachTheToolAsGiven() {
        // printf repeats its format for each argument, so the bars show where one ends. The fourth
        // argument is empty and adds the last bar alone, and $(id) comes back as written because
        // no shell expands it.
        installFakeTool(kTool, "printf '%s|' \"$@\"");
        QCOMPARE(service().shellOutput(kTool, {"-buildVersion", "two words", "$(id)", ""}),
                 "-buildVersion|two words|$(id)||");
        // For another key the test in brackets fails and nothing is printed, which is where the
        // empty text below comes from.
        installFakeTool("/usr/bin/sw_vers", "[ \"$1\" = -buildVersion ] && echo 23C64");
        QCOMPARE(service().swVersKey("-buildVersion"), "23C64");
        QCOMPARE(service().swVersKey("-productVersion"), "");
    }

    // Both runners return at once for a tool that cannot start.
    void missingOrUnrunnableToolFailsAtOnce() {
        // The file has a valid script in it, so the missing permission to run it is what must make
        // the start fail.
        qor::test::writeFile(qor::test::session().tools + "/usr/bin/not-executable", "#!/bin/sh\necho hi\n");
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(service().shellOutputWithTimeout(100, "/usr/bin/no-such-tool", {}), "");
        QVERIFY(!service().shellDataWithTimeout(100, "/usr/bin/no-such-tool", {}).has_value());
        QCOMPARE(service().shellOutputWithTimeout(100, "/usr/bin/not-executable", {}), "");
        QCOMPARE(service().shellOutputWithTimeout(100, "relative/tool", {}), "");
        // The four attempts together must end within 15 s, although each was allowed a time-out of
        // 100.
        QVERIFY(timer.elapsed() < kWellBeforeTheToolEnds);
    }

    // A tool that hangs: the runner returns at the time-out (scaled down in tests) with nothing,
    // even when the tool printed something first.
    void hangingToolGivesNothingAtTheTimeOut() {
        // exec replaces the shell with sleep, so the process the runner started is the one that
        // hangs. Otherwise a surviving child could hold the output open after the shell was
        // stopped.
        installFakeTool(kTool, "echo started; exec sleep 30");
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(service().shellOutputWithTimeout(4, kTool, {}), "");
        // restart returns the time so far and begins again from zero, so the two runners are timed
        // separately.
        const qint64 textElapsed = timer.restart();
        QVERIFY(!service().shellDataWithTimeout(4, kTool, {}).has_value());
        const qint64 dataElapsed = timer.elapsed();
        // The time-out is in seconds and the timer in milliseconds: with a scale of 0.1, 4 s would
        // become 400 ms. The checks below allow an end up to 20 ms early.
        const qint64 scaled = qint64(4 * 1000 * qor::Environment::timeoutScale());
        QVERIFY2(textElapsed >= scaled - 20 && textElapsed < kWellBeforeTheToolEnds,
                 qPrintable(QString::number(textElapsed)));
        QVERIFY2(dataElapsed >= scaled - 20 && dataElapsed < kWellBeforeTheToolEnds,
                 qPrintable(QString::number(dataElapsed)));
    }

    // Output larger than a pipe holds comes back whole; output past the runners' limit counts
    // as a failed run.
    void outputSizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("kept");
        QTest::newRow("hundreds of kilobytes") << qint64(700 * 1024) << true;
        // The limit is inclusive: exactly this many bytes are kept, and one more fails the run.
        QTest::newRow("at the limit") << qint64(QORSystemReportService::kCommandOutputLimitBytes) << true;
        QTest::newRow("past the limit")
            << qint64(QORSystemReportService::kCommandOutputLimitBytes + 1) << false;
    }
    void outputSizes() {
        QFETCH(qint64, bytes);
        QFETCH(bool, kept);
        // The zeros become the letter x so that each byte is one character and trimming removes
        // nothing; the text size then equals the byte count.
        installFakeTool(kTool, "head -c " + QByteArray::number(bytes) + " /dev/zero | tr '\\0' x");
        const QString text = service().shellOutputWithTimeout(100, kTool, {});
        QCOMPARE(text.size(), kept ? bytes : 0);
        // front and back need a text that is not empty, so the empty case is settled first.
        QVERIFY(text.isEmpty() || (text.front() == 'x' && text.back() == 'x'));
        const std::optional<QByteArray> data = service().shellDataWithTimeout(100, kTool, {});
        QCOMPARE(data.has_value(), kept);
        QCOMPARE(data.value_or(QByteArray()).size(), kept ? bytes : 0);
    }

    // Megabytes on stderr never fail the data runner: stderr is not read at all.
    void dataRunnerIgnoresAFloodOnStandardError() {
        // The flood exceeds the output limit, so counting standard error towards it would fail the
        // run.
        const qint64 flood = QORSystemReportService::kCommandOutputLimitBytes + 1024;
        installFakeTool(kTool, "head -c " + QByteArray::number(flood) + " /dev/zero >&2; printf '<plist/>'");
        QCOMPARE(service().shellDataWithTimeout(100, kTool, {}), std::optional<QByteArray>("<plist/>"));
    }

    void sysctlValues() {
        const qor::test::HostRoot host;
        // 16777216 kB times 1024 is 17179869184 bytes, or 2 to the power of 34, more than a 32-bit
        // number holds.
        host.write("/proc/meminfo", "MemTotal:       16777216 kB\nMemFree: 1 kB\n");
        host.write("/sys/devices/system/cpu/online", "0-5\n");
        QCOMPARE(service().sysctlString("no.such.name"), "");
        QCOMPARE(service().sysctlString("hw.memsize"), ""); // a number, not a text
        QCOMPARE(service().intSysctl("no.such.name"), 0);
        QCOMPARE(service().intSysctl("kern.hostname"), 0); // a text, not a number
        // The online list 0-5 is a range with both ends included, hence six.
        QCOMPARE(service().intSysctl("hw.ncpu"), 6);
        // 16 GiB does not fit 32 bits.
        QCOMPARE(service().intSysctl("hw.memsize"), 0);
        // An unknown name and a value of zero look the same to the caller, so a host without this
        // value does not count as Apple silicon.
        QCOMPARE(service().intSysctl("hw.optional.arm64"), 0);
        QVERIFY(!service().isAppleSilicon());
    }
};

QOR_TEST_GUI_MAIN(QORSystemReportServiceCommandsTest)
#include "QORSystemReportServiceCommands_test.moc"
