/*
 * Gives the test process a mount namespace of its own and mounts file systems inside it.
 * enterOwnMountNamespace() has to succeed first: until then a stored reason makes mountTmpfs() and
 * bindMount() return it without mounting anything. From both, nullopt means success.
 */
#include "tests/support/MountNamespace.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace qor::test {

namespace {

// Starts out filled, so a binary that never tried to enter a namespace is refused too.
std::optional<QString>& namespaceFailure() {
    static std::optional<QString> failure = QStringLiteral("the test main did not enter one");
    return failure;
}

QString lastError(const char* what) {
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

void enterOwnMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        namespaceFailure() = lastError("unshare(CLONE_NEWNS)");
        return;
    }
    // A new namespace can still share mount events with the one it was copied from; without this
    // step, test mounts could propagate to the host.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        namespaceFailure() = lastError("making the mounts private");
        return;
    }
    namespaceFailure().reset();
}

std::optional<QString> whyNoOwnMountNamespace() {
    return namespaceFailure();
}

std::optional<QString> mountTmpfs(const QString& at) {
    if (namespaceFailure()) {
        return namespaceFailure();
    }
    if (::mount("qor-test", QFile::encodeName(at).constData(), "tmpfs", 0, "size=64m") != 0) {
        return lastError("mount tmpfs");
    }
    return std::nullopt;
}

std::optional<QString> bindMount(const QString& from, const QString& at) {
    if (namespaceFailure()) {
        return namespaceFailure();
    }
    if (::mount(QFile::encodeName(from).constData(), QFile::encodeName(at).constData(), nullptr, MS_BIND,
                nullptr) != 0) {
        return lastError("bind mount");
    }
    return std::nullopt;
}

// MNT_DETACH takes the mount out of the tree at once, even when files on it are still open.
void unmount(const QString& at) {
    ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
}

} // namespace qor::test
