/*
 * Starts the running test binary again for a single named case and returns that process's exit
 * status, exit code and stderr.
 */
#include "tests/support/ChildCase.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace qor::test {

ChildCaseRun runCaseInAChild(const char* runCaseArgument, const char* name,
                             const QProcessEnvironment& environment) {
    QProcess child;
    // An empty environment means none was given, so the child inherits this process's.
    if (!environment.isEmpty()) {
        child.setProcessEnvironment(environment);
    }
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(runCaseArgument), QString::fromUtf8(name)});
    if (!child.waitForFinished(60000)) {
        child.kill();
        // kill() only sends the signal; this second wait collects the ended process.
        child.waitForFinished();
        qWarning("the case's process did not end");
    }
    return {child.exitStatus(), child.exitCode(), child.readAllStandardError()};
}

} // namespace qor::test
