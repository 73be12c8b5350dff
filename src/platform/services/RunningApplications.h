#pragma once

#include <QList>
#include <QString>

namespace qor {

// The applications that run on the machine, and asking one of them to quit.
//
// Here a running application is a process whose executable lies inside an application bundle
// (a folder with the extension "app" and an Info list): on Linux the target of
// "/proc/<pid>/exe", read through the host-file root (Environment::hostFilePath). Its bundle
// is the innermost such folder on the executable's path, its identifier that bundle's
// "CFBundleIdentifier". Processes whose executable cannot be read (another user's, a kernel
// thread) are not listed. Safe from any thread; nothing is kept between calls.
class RunningApplications {
public:
    struct Application {
        qint64 processIdentifier = 0;
        QString bundleIdentifier;
        QString bundlePath;
        QString executablePath;
    };

    // The running applications whose bundle identifier is exactly this one, by process
    // identifier; none for an empty identifier.
    static QList<Application> runningApplicationsWithBundleIdentifier(const QString& bundleIdentifier);

    // Sends the application the ordinary request to quit (never a forced end) through
    // Environment::sendSignal; returns whether it was sent.
    static bool terminate(const Application& application);
};

} // namespace qor
