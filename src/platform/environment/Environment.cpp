/*
 * Answers questions about the machine, such as folders, time, access and signals, from one
 * process-wide set of overrides, falling back to the machine's own value where none is set.
 * Getters copy a field out under a shared lock and work on the copy; setters replace a field under
 * an exclusive lock. Hooks and the clock are therefore called with no lock held and may call back
 * into these functions. Some getters take the lock several times, for one field each, so an
 * override changed meanwhile can mix old and new values.
 */
#include "platform/environment/Environment.h"

#include <QDir>
#include <QFile>

#include <mutex>
#include <pwd.h>
#include <shared_mutex>
#include <signal.h>
#include <unistd.h>

namespace qor {

namespace {

// The defaults mean "not overridden": an empty optional, a null clock or an empty function sends
// the getter on to the machine. An optional that holds "" is still an override, and the home
// getters return that "" as it is.
struct Overrides {
    QString systemRoot = QStringLiteral("/");
    QString hostRoot = QStringLiteral("/");
    std::optional<QString> realHome;
    std::optional<QString> processHome;
    std::optional<QString> dataHome;
    std::optional<QString> cachesRelativeToHome;
    std::optional<QString> toolFolder;
    double timeoutScale = 1.0;
    std::shared_ptr<Clock> clock;
    std::optional<bool> enforcesPrivacy;
    Environment::AccessCheck accessCheck;
    Environment::ProcessSignaller signaller;
};

// The overrides, their lock and the system clock are never destroyed: worker threads (a live
// sample, a tool's reaper) may still ask for the clock or a path while the program exits.
std::shared_mutex& overridesMutex() {
    static auto* const mutex = new std::shared_mutex;
    return *mutex;
}

Overrides& overrides() {
    static auto* const value = new Overrides;
    return *value;
}

std::shared_ptr<Clock> systemClock() {
    static const auto* const clock = new std::shared_ptr<Clock>(makeSystemClock());
    return *clock;
}

// The plain auto return type makes the result a value, copied before the lock is released. The
// lambda must not call another getter or setter, because std::shared_mutex is not recursive.
template <typename F> auto readOverrides(F f) {
    std::shared_lock lock(overridesMutex());
    return f(overrides());
}

// The value being replaced is destroyed inside the lambda, still under the exclusive lock, so
// whatever a hook captured must not call back into Environment from its destructor.
template <typename F> void writeOverrides(F f) {
    std::unique_lock lock(overridesMutex());
    f(overrides());
}

// Joins an absolute path under a root folder; "/" leaves the path as it is.
QString underRoot(const QString& root, const QString& absolutePath) {
    if (root.isEmpty() || root == QLatin1String("/")) {
        return absolutePath;
    }
    QString base = root;
    // Trailing slashes go so that the join has just one: "/tmp/t/" with "/proc/stat" gives
    // "/tmp/t/proc/stat".
    while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    if (absolutePath.isEmpty()) {
        return base;
    }
    if (!absolutePath.startsWith(QLatin1Char('/'))) {
        return base + QLatin1Char('/') + absolutePath;
    }
    return base + absolutePath;
}

QString passwordDatabaseHome() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size; 16384 is then only a first try.
    std::string buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384, '\0');
    passwd entry{};
    passwd* result = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles (16384, then 32768) and the lookup
    // repeats. A missing entry or another error ends the loop with result null.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (result == nullptr || result->pw_dir == nullptr) {
        return {};
    }
    // pw_dir points into the local buffer, so the text has to be copied into a QString before
    // returning.
    return QString::fromLocal8Bit(result->pw_dir);
}

} // namespace

QString Environment::systemRoot() {
    return readOverrides([](const Overrides& o) { return o.systemRoot; });
}

void Environment::setSystemRootForTesting(const QString& root) {
    // An empty root is stored as "/", so systemRoot() never returns an empty string.
    writeOverrides([&](Overrides& o) { o.systemRoot = root.isEmpty() ? QStringLiteral("/") : root; });
}

QString Environment::systemPath(const QString& absolutePath) {
    return underRoot(systemRoot(), absolutePath);
}

QString Environment::hostFilePath(const QString& absolutePath) {
    return underRoot(readOverrides([](const Overrides& o) { return o.hostRoot; }), absolutePath);
}

void Environment::setHostRootForTesting(const QString& root) {
    writeOverrides([&](Overrides& o) { o.hostRoot = root.isEmpty() ? QStringLiteral("/") : root; });
}

QString Environment::realHomeDirectory() {
    if (auto home = readOverrides([](const Overrides& o) { return o.realHome; })) {
        return *home;
    }
    // No sandbox container stands between the process and the user's home here: $HOME is it.
    const QByteArray fromEnvironment = qgetenv("HOME");
    // An unset, empty or relative $HOME falls through to the password database.
    if (fromEnvironment.startsWith('/')) {
        return QDir::cleanPath(QString::fromLocal8Bit(fromEnvironment));
    }
    return passwordDatabaseHome();
}

QString Environment::processHomeDirectory() {
    if (auto home = readOverrides([](const Overrides& o) { return o.processHome; })) {
        return *home;
    }
    const QByteArray fromEnvironment = qgetenv("HOME");
    // A relative $HOME is accepted here, unlike in realHomeDirectory(). An override of the real
    // home counts here only when $HOME is empty or unset, so a fixture that replaces both homes
    // sets both.
    if (!fromEnvironment.isEmpty()) {
        return QDir::cleanPath(QString::fromLocal8Bit(fromEnvironment));
    }
    return realHomeDirectory();
}

QString Environment::dataHomeDirectory() {
    if (auto folder = readOverrides([](const Overrides& o) { return o.dataHome; })) {
        return *folder;
    }
    const QString fromEnvironment = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (fromEnvironment.startsWith(QLatin1Char('/'))) {
        return QDir::cleanPath(fromEnvironment);
    }
    // An overridden real home moves this folder too, but only while $XDG_DATA_HOME is not an
    // absolute path.
    const QString home = realHomeDirectory();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.local/share");
}

QString Environment::applicationSupportFolder() {
    const QString home = processHomeDirectory();
    return home.isEmpty() ? QString() : home + QStringLiteral("/Library/Application Support/RirEdivazuze");
}

QString Environment::cachesFolder(const QString& home) {
    if (home.isEmpty()) {
        return {};
    }
    // The override comes before $XDG_CACHE_HOME, so a fixture does not depend on the caller's
    // environment: home "/home/a" with "Library/Caches" gives "/home/a/Library/Caches".
    if (auto relative = readOverrides([](const Overrides& o) { return o.cachesRelativeToHome; })) {
        return QDir::cleanPath(home + QLatin1Char('/') + *relative);
    }
    const QString fromEnvironment = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
    if (fromEnvironment.startsWith(QLatin1Char('/'))) {
        // The home argument plays no part in this result: every non-empty home gets the same
        // folder.
        return QDir::cleanPath(fromEnvironment);
    }
    return QDir::cleanPath(home + QStringLiteral("/.cache"));
}

void Environment::setCachesFolderForTesting(std::optional<QString> relativeToHome) {
    writeOverrides([&](Overrides& o) { o.cachesRelativeToHome = std::move(relativeToHome); });
}

void Environment::setDataHomeForTesting(std::optional<QString> folder) {
    writeOverrides([&](Overrides& o) { o.dataHome = std::move(folder); });
}

void Environment::setRealHomeForTesting(std::optional<QString> home) {
    writeOverrides([&](Overrides& o) { o.realHome = std::move(home); });
}

void Environment::setProcessHomeForTesting(std::optional<QString> home) {
    writeOverrides([&](Overrides& o) { o.processHome = std::move(home); });
}

std::optional<QString> Environment::toolFolder() {
    return readOverrides([](const Overrides& o) { return o.toolFolder; });
}

void Environment::setToolFolderForTesting(std::optional<QString> folder) {
    writeOverrides([&](Overrides& o) { o.toolFolder = std::move(folder); });
}

double Environment::timeoutScale() {
    return readOverrides([](const Overrides& o) { return o.timeoutScale; });
}

void Environment::setTimeoutScaleForTesting(double scale) {
    // Zero, negative and NaN scales are stored as 1.0; NaN fails the comparison as well.
    writeOverrides([&](Overrides& o) { o.timeoutScale = scale > 0 ? scale : 1.0; });
}

std::shared_ptr<Clock> Environment::clock() {
    auto clock = readOverrides([](const Overrides& o) { return o.clock; });
    // The caller shares ownership, so a clock in use outlives its replacement by
    // setClockForTesting() or resetForTesting().
    return clock ? clock : systemClock();
}

void Environment::setClockForTesting(std::shared_ptr<Clock> clock) {
    writeOverrides([&](Overrides& o) { o.clock = std::move(clock); });
}

bool Environment::enforcesPrivacyProtection() {
    // Linux has no privacy database and no protected folders.
    return readOverrides([](const Overrides& o) { return o.enforcesPrivacy.value_or(false); });
}

void Environment::setEnforcesPrivacyProtectionForTesting(std::optional<bool> enforced) {
    writeOverrides([&](Overrides& o) { o.enforcesPrivacy = enforced; });
}

bool Environment::systemAccessCheck(const QString& path, Access access) {
    const QByteArray native = QFile::encodeName(path);
    switch (access) {
    case Access::Readable:
        return ::access(native.constData(), R_OK) == 0;
    case Access::Writable:
        return ::access(native.constData(), W_OK) == 0;
    case Access::OpenForWriting:
        return ::access(native.constData(), W_OK) == 0;
    }
    // Reached only by a value outside the enumeration.
    return false;
}

bool Environment::checkAccess(const QString& path, Access access) {
    auto hook = readOverrides([](const Overrides& o) { return o.accessCheck; });
    // A hook may pass a path on to systemAccessCheck(), which does not consult it; calling
    // checkAccess() from the hook would come straight back to it.
    if (hook) {
        return hook(path, access);
    }
    return systemAccessCheck(path, access);
}

void Environment::setAccessCheckForTesting(AccessCheck check) {
    writeOverrides([&](Overrides& o) { o.accessCheck = std::move(check); });
}

bool Environment::sendSignal(qint64 processIdentifier, ProcessSignal signal) {
    // To kill(), 0 and negative numbers mean process groups or every process it may signal, and 1
    // is the init process. The test comes before the signaller, so a recording signaller does not
    // see these requests either.
    if (processIdentifier < 2) {
        return false;
    }
    if (auto signaller = readOverrides([](const Overrides& o) { return o.signaller; })) {
        return signaller(processIdentifier, signal);
    }
    switch (signal) {
    case ProcessSignal::Quit:
        // Success means that the signal was sent, not that the process has ended; a process that
        // is gone or belongs to another user gives false.
        return ::kill(static_cast<pid_t>(processIdentifier), SIGTERM) == 0;
    }
    return false;
}

void Environment::setProcessSignallerForTesting(ProcessSignaller signaller) {
    writeOverrides([&](Overrides& o) { o.signaller = std::move(signaller); });
}

void Environment::resetForTesting() {
    // One assignment under one lock, so no single read sees a half-reset set.
    writeOverrides([](Overrides& o) { o = Overrides{}; });
}

} // namespace qor
