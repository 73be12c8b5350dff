/*
 * Builds a temporary folder tree that stands in for the home folder, system root and tool folder,
 * and points the program's environment overrides at it. The paths live in one process-wide record,
 * which is filled once during preparation and then read to set the overrides, both at the end of
 * preparation and whenever a test asks for them again. Failures to make a folder, write a file or
 * open a fixture end the process, so the helpers report no errors to their callers.
 */
#include "tests/support/TestEnvironment.h"

#include "platform/environment/Environment.h"
#include "platform/foundation/MainBundle.h"
#include "platform/services/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qor::test {

namespace {

// The only writable access to the record; session() hands out the same object as const. Until
// prepareTestEnvironment has run, its paths are empty strings.
SessionFolders& mutableSession() {
    static SessionFolders folders;
    return folders;
}

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "test environment: %s\n", qPrintable(message));
    std::abort();
}

} // namespace

QString makeFolder(const QString& path) {
    // mkpath also succeeds when the folder already exists, so repeated calls for one path are
    // fine.
    if (!QDir().mkpath(path)) {
        fail(QStringLiteral("cannot make folder ") + path);
    }
    return path;
}

QString writeFile(const QString& path, const QByteArray& contents) {
    makeFolder(QFileInfo(path).absolutePath());
    QFile file(path);
    // Empty contents pass this check, since writing nothing returns 0 and the size is 0;
    // writeAppBundle makes its executable that way.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()) {
        fail(QStringLiteral("cannot write ") + path);
    }
    return path;
}

void prepareTestEnvironment() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_ALL", "en_US.UTF-8");
    // Makes the C library take up the TZ value set above.
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // Kept for the life of the process and removed at exit.
    static std::unique_ptr<QTemporaryDir> base;
    // The folder is removed when this static object is destroyed at normal exit. An abort, as in
    // fail(), runs no destructors and leaves the folder behind.
    base = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qor-test-XXXXXX"));
    if (!base->isValid()) {
        fail(QStringLiteral("cannot make the temporary test folder"));
    }
    SessionFolders& folders = mutableSession();
    folders.base = base->path();
    folders.home = makeFolder(folders.base + QStringLiteral("/home/tester"));
    folders.systemRoot = makeFolder(folders.base + QStringLiteral("/root"));
    folders.tools = makeFolder(folders.base + QStringLiteral("/tools"));

    for (const char* relative :
         {"Applications", "Desktop", "Documents", "Downloads", "Movies", "Music", "Pictures", "Public",
          ".Trash", "Library/Caches", "Library/Logs", "Library/Preferences", "Library/Application Support",
          "Library/LaunchAgents"}) {
        makeFolder(folders.home + QLatin1Char('/') + QString::fromLatin1(relative));
    }
    // These are relative paths, so "private/var/db/receipts" becomes
    // "<base>/root/private/var/db/receipts", with the folders in between made on the way.
    for (const char* relative : {"Applications", "System/Applications", "System/Library", "Library/Caches",
                                 "Library/Logs", "Library/LaunchAgents", "Library/LaunchDaemons",
                                 "private/var/db/receipts", "Users/Shared", "Volumes"}) {
        makeFolder(folders.systemRoot + QLatin1Char('/') + QString::fromLatin1(relative));
    }
    // Must come after the paths are filled in, because it reads them back through session().
    restoreSessionEnvironment();
}

const SessionFolders& session() {
    return mutableSession();
}

void restoreSessionEnvironment() {
    const SessionFolders& folders = session();
    // The reset has to precede the setters: it covers the overrides that are not set below, and
    // run later it could undo those that are.
    Environment::resetForTesting();
    Environment::setSystemRootForTesting(folders.systemRoot);
    Environment::setRealHomeForTesting(folders.home);
    Environment::setProcessHomeForTesting(folders.home);
    // This folder is only named here; unlike home, root and tools, preparation does not create it.
    Environment::setDataHomeForTesting(folders.base + QStringLiteral("/data"));
    // Fixture homes keep the macOS layout: their caches are in Library/Caches.
    Environment::setCachesFolderForTesting(QStringLiteral("Library/Caches"));
    Environment::setToolFolderForTesting(folders.tools);
    Environment::setTimeoutScaleForTesting(0.1);
    // Tests run as root: no test may ever signal a real process, so every request is refused
    // unless a test records them with a signaller of its own.
    Environment::setProcessSignallerForTesting([](qint64, Environment::ProcessSignal) { return false; });
    // Nor start an application of a fixture bundle, unless a test records the starts.
    Workspace::setApplicationLauncherForTesting([](const QString&) { return false; });
    MainBundle::setBundleIdentifierForTesting(std::nullopt);
    MainBundle::setInfoDictionaryForTesting(std::nullopt);
}

QByteArray staticFixture(const QString& relativePath) {
    // The macro must expand to a string literal, since it is joined to "/" at compile time.
    QFile file(QStringLiteral(QOR_FIXTURES_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(relativePath));
    }
    return file.readAll();
}

} // namespace qor::test
