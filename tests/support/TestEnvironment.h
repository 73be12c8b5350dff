#pragma once

#include <QByteArray>
#include <QString>

namespace qor::test {

// The folders every test process runs against, made once before the application object
// exists: a home folder with the macOS layout, a system root with the fixed system folders,
// and an empty fake-tool folder (so no real macOS tool is ever found).
struct SessionFolders {
    QString base;       // the temporary folder that holds all of the below
    QString home;       // real home and process home of the tests
    QString systemRoot; // "/" of the macOS-layout paths
    QString tools;      // mirrors absolute tool paths
};

// Sets the process environment (offscreen platform, UTC, en_US) and every
// qor::Environment override. Called by the test main before anything else.
void prepareTestEnvironment();

const SessionFolders& session();

// Puts every Environment override back to the session's values (home, system root, tools,
// system clock, privacy enforcement off, real access checks, signals to processes and starts of
// applications refused) and the main bundle's own identifier and information list.
void restoreSessionEnvironment();

// Makes a folder and its parents; fails the process loudly when that is impossible.
QString makeFolder(const QString& path);
// The bytes of a static fixture, a path below tests/fixtures ("report/diskutil-info.txt"); fails
// the process loudly when it is missing.
QByteArray staticFixture(const QString& relativePath);
// Writes a file (making its folder); returns the path.
QString writeFile(const QString& path, const QByteArray& contents);

} // namespace qor::test
