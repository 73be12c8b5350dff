#pragma once

#include "platform/environment/Clock.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qor {

// The seams between the program and the machine it runs on: where the system's folders
// are, which home folders belong to the user, where tools are found, what time it is, and
// whether a path may be read or written. Production values are the machine's own; tests set
// overrides before anything else starts. Every getter is safe from any thread.
class Environment {
public:
    enum class Access { Readable, Writable, OpenForWriting };
    using AccessCheck = std::function<bool(const QString& path, Access access)>;

    // ----- System root and the paths under it -----
    // "/" in production; a temporary folder in tests.
    static QString systemRoot();
    static void setSystemRootForTesting(const QString& root);
    // Maps an absolute macOS-layout path ("/Applications", "/Library/Caches",
    // "/private/var/db/receipts/") to the path that is opened: the same path under the system
    // root. A trailing "/" is kept, so the result serves as a prefix for comparisons as well.
    static QString systemPath(const QString& absolutePath);

    // Where the host facts of the running kernel are read ("/proc/stat", "/sys/class/...",
    // "/etc/os-release"): the path itself in production, the same path under a fixture folder
    // in tests.
    static QString hostFilePath(const QString& absolutePath);
    static void setHostRootForTesting(const QString& root);

    // ----- Home folders -----
    // The user's home folder: $HOME when it is an absolute path (no sandbox container hides the
    // real home on Linux), else the home folder of the current user id from the password
    // database ("" when there is no entry or no folder), unless overridden.
    static QString realHomeDirectory();
    // The home folder of this process ($HOME, else the real home), unless overridden.
    static QString processHomeDirectory();
    static void setRealHomeForTesting(std::optional<QString> home);
    static void setProcessHomeForTesting(std::optional<QString> home);
    // The user's data folder of the desktop ($XDG_DATA_HOME when it is an absolute path, else
    // <real home>/.local/share), unless overridden; the user's Trash lies in it.
    static QString dataHomeDirectory();
    static void setDataHomeForTesting(std::optional<QString> folder);
    // The user's caches folder, which the macOS layout calls <home>/Library/Caches: on Linux
    // $XDG_CACHE_HOME when it is an absolute path, else <home>/.cache. "" for an empty home.
    // Tests keep a fixture home's macOS layout by naming a folder relative to the home
    // ("Library/Caches"); nullopt restores the platform's folder.
    static QString cachesFolder(const QString& home);
    static void setCachesFolderForTesting(std::optional<QString> relativeToHome);
    // The program's own folder in the user's Application Support folder:
    // "<process home>/Library/Application Support/RirEdivazuze" (the user domain's folder, as
    // the preferences use the process home); "" without a home. Only the path: nothing is made.
    static QString applicationSupportFolder();

    // ----- Tools -----
    // When set, tools are looked up in this folder, which mirrors their absolute paths
    // ("<folder>/usr/sbin/system_profiler"); a tool missing there cannot be started.
    static std::optional<QString> toolFolder();
    static void setToolFolderForTesting(std::optional<QString> folder);
    // Time-outs of tools and waits are multiplied by this (1 in production).
    static double timeoutScale();
    static void setTimeoutScaleForTesting(double scale);

    // ----- Time -----
    static std::shared_ptr<Clock> clock();
    static void setClockForTesting(std::shared_ptr<Clock> clock); // null restores the system clock
    static QDateTime now() { return clock()->now(); }
    static void sleepFor(double seconds) { clock()->sleepFor(seconds); }

    // ----- Access -----
    // Whether the platform restricts access to privacy-protected folders (macOS does; Linux
    // does not, so access counts as granted there). Tests switch it on to run the full check.
    static bool enforcesPrivacyProtection();
    static void setEnforcesPrivacyProtectionForTesting(std::optional<bool> enforced);
    // Readable, writable by the user, or openable for writing; tests can make these fail.
    static bool checkAccess(const QString& path, Access access);
    static void setAccessCheckForTesting(AccessCheck check); // empty restores the real check
    // The real check, without any test hook.
    static bool systemAccessCheck(const QString& path, Access access);

    // ----- Signals to other processes -----
    // Quit is the polite request to end, which a process may handle (SIGTERM on Linux).
    enum class ProcessSignal { Quit };
    using ProcessSignaller = std::function<bool(qint64 processIdentifier, ProcessSignal signal)>;
    // Sends the signal to the process and returns whether it was sent; while a signaller is set
    // the request goes to it instead and no process is signalled (tests record the requests).
    // Process identifiers below 2 are never signalled.
    static bool sendSignal(qint64 processIdentifier, ProcessSignal signal);
    static void setProcessSignallerForTesting(ProcessSignaller signaller); // empty restores

    // Drops every override (used by test fixtures between cases).
    static void resetForTesting();
};

} // namespace qor
