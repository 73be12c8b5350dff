/*
 * Builds a folder chain of any depth by holding just the current folder's descriptor and making
 * the next one relative to it.
 */
#include "tests/support/HostileTrees.h"

#include "platform/files/FileDescriptor.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::test {

void makeFolderChain(const QString& top, int levels, const QByteArray& name) {
    const QByteArray native = QFile::encodeName(top);
    if (::mkdir(native.constData(), 0755) != 0) {
        qFatal("cannot make %s", native.constData());
    }
    FileDescriptor folder(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < levels && folder.isValid(); ++level) {
        if (::mkdirat(folder.get(), name.constData(), 0755) != 0) {
            qFatal("cannot make level %d below %s", level, native.constData());
        }
        // openat runs on the old descriptor before the assignment replaces it. A failed open ends
        // the loop, and the leaf step below then reports it.
        folder = FileDescriptor(::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    // With levels at 0 the leaf lands directly in top.
    const FileDescriptor leaf(::openat(folder.get(), "leaf", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!leaf.isValid() || ::write(leaf.get(), "leaf", 4) != 4) {
        qFatal("cannot make the leaf below %s", native.constData());
    }
}

} // namespace qor::test
