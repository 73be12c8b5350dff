/*
 * Plants shell scripts under the session's tool folder and reads back how they were called. Each
 * script logs its arguments to a ".calls" file beside itself before running its body, and
 * fakeToolCalls() finds that file from the same absolute tool path. The log outlives a reinstall,
 * so counts start afresh only after removeFakeTools().
 */
#include "tests/support/FakeTools.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace qor::test {

namespace {

QString fakePath(const QString& absoluteToolPath) {
    return session().tools + absoluteToolPath;
}

} // namespace

QString installFakeTool(const QString& absoluteToolPath, const QByteArray& shellBody) {
    const QString path = fakePath(absoluteToolPath);
    // "$*" joins the arguments with the first character of IFS; the subshell keeps IFS from
    // reaching the body.
    const QByteArray script = QByteArrayLiteral("#!/bin/sh\n"
                                                "(IFS='\t'; printf '%s\\n' \"$*\") >> \"$0.calls\"\n") +
                              shellBody + '\n';
    writeFile(path, script);
    const auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!QFile::setPermissions(path, executable)) {
        std::fprintf(stderr, "fake tools: cannot make %s executable\n", qPrintable(path));
        std::abort();
    }
    return path;
}

QStringList fakeToolCalls(const QString& absoluteToolPath) {
    QFile file(fakePath(absoluteToolPath) + QStringLiteral(".calls"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString text = QString::fromUtf8(file.readAll());
    // Splitting an empty text would give one empty entry, which would read as a call without
    // arguments.
    if (text.isEmpty()) {
        return {};
    }
    // Only the last newline goes: a single call without arguments logs "\n", which becomes "" and
    // splits into one empty line.
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    return text.split(QLatin1Char('\n'));
}

void removeFakeTools() {
    QDir(session().tools).removeRecursively();
    makeFolder(session().tools);
}

} // namespace qor::test
