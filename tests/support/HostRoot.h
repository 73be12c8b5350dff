#pragma once

#include "platform/environment/Environment.h"
#include "tests/support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QTest>

namespace qor::test {

using HostFiles = QList<QPair<QString, QByteArray>>;

// A fixture root standing in for the kernel's files ("/proc/stat" is "<root>/proc/stat") while
// the object lives, in a fresh folder under the session's base. Files are written with write();
// the destructor and restoreSessionEnvironment() put the real host back. Used on the test's own
// thread.
class HostRoot {
public:
    HostRoot() {
        if (!folder_.isValid()) {
            qFatal("cannot make a host root under the test session");
        }
        Environment::setHostRootForTesting(folder_.path());
    }
    ~HostRoot() { Environment::setHostRootForTesting(QStringLiteral("/")); }
    HostRoot(const HostRoot&) = delete;
    HostRoot& operator=(const HostRoot&) = delete;

    // Writes an absolute host path ("/proc/stat") under the root.
    void write(const QString& absolutePath, const QByteArray& contents) const {
        writeFile(path(absolutePath), contents);
    }
    // Several files at once, as pairs of host path and contents.
    void writeAll(const HostFiles& files) const {
        for (const auto& [name, contents] : files) {
            write(name, contents);
        }
    }
    QString path(const QString& absolutePath) const { return folder_.path() + absolutePath; }

private:
    QTemporaryDir folder_{session().base + QStringLiteral("/host-XXXXXX")};
};

} // namespace qor::test
