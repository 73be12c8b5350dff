#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace qor {

// The desktop's side of files and URLs: icons and opening things.
class Workspace {
public:
    // An application's or file's icon: for a bundle folder (Contents/Info.plist with
    // "CFBundleIconFile", ".icns" appended when it has no extension, in Contents/Resources) the
    // image decoded from the bytes files::readFile gives for that file (Qt's icns reader, or a
    // PNG), so a FIFO or a device in its place gives no image at once; otherwise the icon of
    // the file's type from the icon theme (QMimeDatabase + QIcon::fromTheme) when one exists
    // and a QGuiApplication is running; else a null QImage. Any thread. `size` is the edge in
    // pixels; the image fits a size x size square and keeps its proportions.
    static QImage iconForFile(const QString& path, int size = 128);
    // Opens a URL with the desktop (QDesktopServices) and returns whether that worked; while a
    // recorder is set the URL is handed to it instead (tests record rather than open). Any
    // thread: the desktop is asked on the application's thread, which must not be waiting for
    // the caller.
    static bool openURL(const QUrl& url);
    static void setURLOpenerForTesting(std::function<bool(const QUrl&)> opener); // empty restores

    // Starts the application of a bundle folder: Contents/MacOS/<CFBundleExecutable> of its
    // Info list, detached (in a session of its own, never a child this process waits for), with
    // no arguments and "/" as its working folder. Returns whether it started. Nothing starts when
    // the bundle has no Info list, its executable name is not a single name component (it comes
    // from the bundle, so it must stay inside Contents/MacOS), or that file is not executable.
    // While a launcher is set, the executable's path goes to it instead and its answer is
    // returned (the test session installs one that refuses). Any thread.
    using ApplicationLauncher = std::function<bool(const QString& executablePath)>;
    static bool openApplication(const QString& bundlePath);
    static void setApplicationLauncherForTesting(ApplicationLauncher launcher); // empty restores
    // The executable that openApplication would start, or nothing (the same checks).
    static std::optional<QString> applicationExecutablePath(const QString& bundlePath);
};

} // namespace qor
