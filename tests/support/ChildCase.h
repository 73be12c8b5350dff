#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace qor::test {

// How one case of a table ran in a process of its own: its exit and what it wrote to stderr.
struct ChildCaseRun {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray errors;
};

// Runs this test binary again with the two arguments (the flag that makes its main run one case,
// and the case's name) and waits up to a minute for it to end; a child that does not end is
// killed. environment, when given, replaces the child's. Main thread.
ChildCaseRun runCaseInAChild(const char* runCaseArgument, const char* name,
                             const QProcessEnvironment& environment = QProcessEnvironment());

} // namespace qor::test
