#pragma once

#include "platform/files/Walker.h"
#include "tests/support/TestEnvironment.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace qor::test {

// A tree with what the walk rules care about: nested folders, links to a file, to a folder and
// to nowhere, a file with two names, hidden files and a hidden folder, packages with contents,
// a FIFO, empty folders, files at the top and files deep down.
class WalkFixture {
public:
    WalkFixture() : dir_(session().base + QStringLiteral("/sidewalk-XXXXXX")), root(dir_.path()) {
        file(QStringLiteral("top.txt"), 10);
        file(QStringLiteral(".hidden-top"), 5000);
        file(QStringLiteral("a/one.bin"), 100000);
        file(QStringLiteral("a/b/c/deep.bin"), 7000);
        file(QStringLiteral("a/b/.hidden/secret.bin"), 300000);
        file(QStringLiteral("a/Tool.app/Contents/MacOS/Tool"), 40000);
        file(QStringLiteral("Photos.bundle/Contents/item.jpg"), 20000);
        file(QStringLiteral("d/e/f/g/h/leaf.txt"), 3);
        folder(QStringLiteral("empty"));
        folder(QStringLiteral("d/empty"));
        folder(QStringLiteral(".git/objects"));
        file(QStringLiteral(".git/objects/pack"), 9000);
        link(at(QStringLiteral("a/one.bin")), QStringLiteral("link-to-file"));
        link(at(QStringLiteral("a")), QStringLiteral("d/link-to-folder"));
        link(at(QStringLiteral("nowhere")), QStringLiteral("a/b/dangling"));
        hardLink(QStringLiteral("a/one.bin"), QStringLiteral("d/e/same-file.bin"));
        ::mkfifo(QFile::encodeName(at(QStringLiteral("a/pipe"))).constData(), 0600);
    }

    QString at(const QString& relative) const { return root + QLatin1Char('/') + relative; }
    void file(const QString& relative, int bytes) { writeFile(at(relative), QByteArray(bytes, 'x')); }
    void folder(const QString& relative) { makeFolder(at(relative)); }
    void link(const QString& target, const QString& relative) {
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at(relative)).constData());
    }
    void hardLink(const QString& existing, const QString& relative) {
        ::link(QFile::encodeName(at(existing)).constData(), QFile::encodeName(at(relative)).constData());
    }
    // Puts a file where the folder was (its contents moved aside): a folder the walk listed but
    // can no longer enter.
    void swapFolderForFile(const QString& relative) {
        QFile::rename(at(relative), at(relative + QStringLiteral(".aside")));
        writeFile(at(relative), "now a file");
    }
    void restoreFolder(const QString& relative) {
        QFile::remove(at(relative));
        QFile::rename(at(relative + QStringLiteral(".aside")), at(relative));
    }

    // One line for what a walk visits: the path below the root, depth, type and sizes.
    QString describe(const files::WalkEntry& entry) const {
        const QString relative = entry.path().mid(root.size() + 1);
        return QStringLiteral("%1 depth %2 type %3 size %4 blocks %5 inode %6")
            .arg(relative)
            .arg(entry.depth)
            .arg(static_cast<int>(entry.type))
            .arg(entry.type == FileType::Directory ? 0 : entry.size)
            .arg(entry.type == FileType::Directory ? 0 : entry.allocatedSize)
            .arg(entry.inode);
    }

private:
    QTemporaryDir dir_;

public:
    const QString root;
};

} // namespace qor::test
