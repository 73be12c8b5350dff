#pragma once

// The generated machine of the application benchmarks: a system root and a home folder holding
// the wanted application bundles in every search root and at every allowed depth, and, in the
// places discovery must keep out of, decoys that are valid bundles too. Shared by the discovery
// and the application-inventory benchmarks.

#include "platform/foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace bench {

[[noreturn]] inline void fail(const QString& what) {
    std::fprintf(stderr, "bench: %s\n", qPrintable(what));
    std::exit(1);
}

inline void makeFolder(const QString& path) {
    if (!QDir().mkpath(path)) {
        fail(QStringLiteral("cannot make ") + path);
    }
}

inline void writeFile(const QString& path, const QByteArray& contents) {
    makeFolder(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()) {
        fail(QStringLiteral("cannot write ") + path);
    }
}

inline int bundleCount = 0;

// An executable of `bytes` bytes (at least 48) that begins with a universal header holding an
// x86_64 and an arm64 entry, written big-endian as on disk.
inline QByteArray universalExecutable(qint64 bytes) {
    QByteArray data(static_cast<qsizetype>(std::max<qint64>(bytes, 48)), 'x');
    const unsigned char header[48] = {0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0,    2, 1, 0, 0, 7,  0, 0, 0, 3,
                                      0,    0,    0x40, 0,    0, 0, 0,    0, 0, 0, 0, 14, 1, 0, 0, 12,
                                      0,    0,    0,    0,    0, 0, 0x80, 0, 0, 0, 0, 0,  0, 0, 0, 14};
    std::memcpy(data.data(), header, sizeof header);
    return data;
}

// A bundle as applications ship: an Info.plist (XML or binary), an executable, resources and,
// inside it, a helper application that must not be listed on its own.
inline QString writeBundle(const QString& folder, const QString& name, bool withHelper = true) {
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    const QVariantMap info{
        {QStringLiteral("CFBundleIdentifier"), QString(QStringLiteral("bench.discovery.") + name)},
        {QStringLiteral("CFBundleName"), name},
        {QStringLiteral("CFBundleExecutable"), name}};
    const auto format = (bundleCount++ % 2) == 0 ? qor::PlistFormat::Xml : qor::PlistFormat::Binary;
    writeFile(bundle + QStringLiteral("/Contents/Info.plist"), qor::PropertyList::serialize(info, format));
    writeFile(bundle + QStringLiteral("/Contents/MacOS/") + name, universalExecutable(2048));
    for (int i = 0; i < 20; ++i) {
        writeFile(bundle + QStringLiteral("/Contents/Resources/r%1.dat").arg(i), QByteArray(512, 'r'));
    }
    if (withHelper) {
        writeBundle(bundle + QStringLiteral("/Contents/Frameworks"), name + QStringLiteral(" Helper"), false);
    }
    return bundle;
}

inline QString nested(const QString& base, int levels) {
    QString path = base;
    for (int i = 1; i <= levels; ++i) {
        path += QStringLiteral("/level%1").arg(i);
    }
    return path;
}

struct Machine {
    QString root, home;
    QStringList wanted;
    QStringList skippedFolders; // deleted for the second timing
    QString nodeModules;
};

inline Machine generate(const QString& base, int bundles, int nodeModuleEntries) {
    Machine m;
    m.root = base + QStringLiteral("/root");
    m.home = base + QStringLiteral("/home");
    const QString applications = m.root + QStringLiteral("/Applications");
    const QString systemApplications = m.root + QStringLiteral("/System/Applications");
    const QString homeApplications = m.home + QStringLiteral("/Applications");
    const QStringList userFolders{QStringLiteral("Desktop"),   QStringLiteral("Documents"),
                                  QStringLiteral("Downloads"), QStringLiteral("Movies"),
                                  QStringLiteral("Pictures"),  QStringLiteral("Public"),
                                  QStringLiteral("Developer")};
    for (const QString& folder : userFolders) {
        makeFolder(m.home + QLatin1Char('/') + folder);
    }

    // Wanted: 40 % in /Applications (depths 1 to 4), 15 % in /System/Applications, 10 % in the
    // home Applications folder, the rest in the user folders at depths 1 to 12.
    for (int i = 0; i < bundles; ++i) {
        const int share = i * 100 / bundles;
        const QString name = QStringLiteral("App%1").arg(i, 3, 10, QLatin1Char('0'));
        QString folder;
        if (share < 40) {
            folder = nested(applications, i % 4);
        } else if (share < 55) {
            folder = systemApplications;
        } else if (share < 65) {
            folder = nested(homeApplications, i % 4);
        } else {
            folder = nested(m.home + QLatin1Char('/') + userFolders[i % userFolders.size()], i % 12);
        }
        m.wanted << writeBundle(folder, name);
    }
    // Ordinary files beside them, which the walk does visit.
    for (int i = 0; i < 3000; ++i) {
        writeFile(m.home + QStringLiteral("/Documents/notes/n%1/file%2.txt").arg(i % 30).arg(i),
                  QByteArray(100, 'n'));
    }

    // Decoys. node_modules: every tenth entry a bundle, the others packages with a few files.
    m.nodeModules = m.home + QStringLiteral("/Developer/web/node_modules");
    for (int i = 0; i < nodeModuleEntries; ++i) {
        if (i % 10 == 0) {
            writeBundle(m.nodeModules, QStringLiteral("module%1").arg(i), false);
        } else {
            const QString package = m.nodeModules + QStringLiteral("/pkg%1").arg(i);
            writeFile(package + QStringLiteral("/package.json"), QByteArray("{}"));
            writeFile(package + QStringLiteral("/lib/index.js"), QByteArray(300, 'j'));
        }
    }
    const QString pods = m.home + QStringLiteral("/Developer/ios/Pods");
    for (int i = 0; i < 500; ++i) {
        if (i % 50 == 0) {
            writeBundle(pods + QStringLiteral("/Pod%1").arg(i), QStringLiteral("PodApp%1").arg(i), false);
        } else {
            writeFile(pods + QStringLiteral("/Pod%1/Sources/a.swift").arg(i), QByteArray(200, 's'));
        }
    }
    const QString library = m.home + QStringLiteral("/Documents/Library");
    for (int i = 0; i < 2000; ++i) {
        writeFile(library + QStringLiteral("/Caches/c%1/blob").arg(i % 100) + QString::number(i),
                  QByteArray(64, 'c'));
    }
    writeBundle(library + QStringLiteral("/Apps"), QStringLiteral("InLibrary"), false);
    const QString build = m.home + QStringLiteral("/Developer/proj/Build");
    writeBundle(build + QStringLiteral("/Products/Debug"), QStringLiteral("Built"), false);
    const QString derived = m.home + QStringLiteral("/Developer/DerivedData");
    writeBundle(derived + QStringLiteral("/proj-abc/Build/Products"), QStringLiteral("Derived"), false);
    const QString intermediates = m.home + QStringLiteral("/Desktop/Intermediates");
    writeBundle(intermediates, QStringLiteral("Intermediate"), false);
    const QString music = m.home + QStringLiteral("/Pictures/Music");
    writeBundle(music, QStringLiteral("InMusic"), false);
    const QString git = m.home + QStringLiteral("/Desktop/proj/.git");
    writeBundle(git + QStringLiteral("/objects"), QStringLiteral("InGit"), false);
    const QString hidden = m.home + QStringLiteral("/Downloads/.stash");
    writeBundle(hidden, QStringLiteral("Hidden"), false);
    m.skippedFolders =
        QStringList{m.nodeModules, pods, library, build, derived, intermediates, music, git, hidden};

    // Too deep for its root, and bundles whose Info.plist is a FIFO or a folder.
    writeBundle(nested(applications, 4), QStringLiteral("TooDeep"), false);
    writeBundle(nested(homeApplications + QStringLiteral("/deeper"), 4), QStringLiteral("HomeTooDeep"),
                false);
    writeBundle(nested(m.home + QStringLiteral("/Downloads"), 12), QStringLiteral("UserTooDeep"), false);
    makeFolder(applications + QStringLiteral("/Fifo.app/Contents"));
    if (::mkfifo(
            QFile::encodeName(applications + QStringLiteral("/Fifo.app/Contents/Info.plist")).constData(),
            0600) != 0) {
        fail(QStringLiteral("cannot make a FIFO"));
    }
    makeFolder(applications + QStringLiteral("/Folder.app/Contents/Info.plist"));
    // Links are never followed: a loop back to the home folder and an alias of a wanted bundle.
    QFile::link(m.home, m.home + QStringLiteral("/Desktop/loop"));
    QFile::link(m.wanted.first(), m.home + QStringLiteral("/Public/Alias.app"));
    return m;
}

} // namespace bench
