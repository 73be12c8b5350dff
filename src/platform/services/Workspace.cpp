/*
 * Finds icons for paths, opens URLs and starts the applications of bundles. An icon request tries
 * the bundle's own icon file first and falls back to the theme icon of the file's type; both ways
 * end in fitted, which sets the size. Opening a URL and starting an application each look first
 * for a replacement function in one shared slot guarded by a mutex, and turn to Qt only when there
 * is none.
 */
#include "platform/services/Workspace.h"

#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/foundation/BundleInfo.h"
#include "platform/process/ToolLocator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QPixmap>
#include <QProcess>
#include <QThread>

namespace qor {

namespace {

// An icns file holds a handful of sizes; anything beyond this is not an icon.
constexpr int kMaxImagesPerFile = 64;

// Both functions are read and written only under the mutex; an empty one means that Qt does the
// work.
struct OpenerSlot {
    QMutex mutex;
    std::function<bool(const QUrl&)> opener;
    Workspace::ApplicationLauncher launcher;
};

// The slot is left allocated so that a thread still running while statics are destroyed at exit
// finds a valid mutex.
OpenerSlot& openerSlot() {
    static OpenerSlot* slot = new OpenerSlot; // never destroyed
    return *slot;
}

// Qt's icon-theme loader keeps global caches without a lock of its own.
QMutex& themeMutex() {
    static QMutex* mutex = new QMutex; // never destroyed
    return *mutex;
}

// Scales up as well as down: for size 64, 256x128 becomes 64x32 and 32x32 becomes 64x64. An image
// whose longer side already equals the size is returned as it is, which avoids a needless
// resampling, and a null image stays null.
QImage fitted(const QImage& image, int size) {
    if (image.isNull() || (image.width() == size && image.height() <= size) ||
        (image.height() == size && image.width() <= size)) {
        return image;
    }
    return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The image of an icon file, told by its content (a PNG named ".icns" reads as PNG). Of the
// sizes an icns file holds, the smallest that covers `size`, else the largest. The bytes come
// from files::readFile, so a FIFO or a device in the file's place gives a null image at once;
// the image reader never opens the path itself.
QImage readIconFile(const QString& path, int size) {
    std::optional<QByteArray> contents = files::readFile(path);
    if (!contents) {
        return {};
    }
    QBuffer buffer(&*contents);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QImage best;
    for (int index = 0; index < kMaxImagesPerFile; ++index) {
        const QImage image = reader.read();
        if (image.isNull()) {
            break;
        }
        const bool covers = image.width() >= size && image.height() >= size;
        const bool bestCovers = !best.isNull() && best.width() >= size && best.height() >= size;
        // For size 100 and square images of 16, 32, 256 and 128 pixels in that order, 16 is taken
        // as the first, 32 because it is larger, 256 because it covers the size, and 128 because
        // it covers it with less. Once a covering image is held, one that does not cover never
        // replaces it.
        const bool better = best.isNull() || (covers && (!bestCovers || image.width() < best.width())) ||
                            (!covers && !bestCovers && image.width() > best.width());
        if (better) {
            best = image;
        }
        if (!reader.jumpToNextImage()) {
            break;
        }
    }
    return fitted(best, size);
}

QImage bundleIcon(const QString& path, int size) {
    const std::optional<QVariantMap> info = BundleInfo::infoDictionary(path);
    if (!info) {
        return {};
    }
    const std::optional<QString> iconFile =
        BundleInfo::stringValue(*info, QStringLiteral("CFBundleIconFile"));
    if (!iconFile) {
        return {};
    }
    QString name = iconFile->trimmed();
    // The name comes from the bundle: it must stay inside Contents/Resources.
    if (!files::isSingleNameComponent(name)) {
        return {};
    }
    // Comes after the check of the name, and the suffix adds no separator: "AppIcon" becomes
    // "AppIcon.icns", while "AppIcon.png" stays.
    if (QFileInfo(name).suffix().isEmpty()) {
        name += QStringLiteral(".icns");
    }
    return readIconFile(path + QStringLiteral("/Contents/Resources/") + name, size);
}

QImage themeIcon(const QString& path, int size) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return {}; // icons and pixmaps need the GUI application
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (!type.isValid()) {
        return {};
    }
    // Held until the image exists, since a theme icon may load its files only when the pixmap is
    // asked for.
    QMutexLocker locker(&themeMutex());
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) {
        icon = QIcon::fromTheme(type.genericIconName());
    }
    if (icon.isNull()) {
        return {};
    }
    return fitted(icon.pixmap(QSize(size, size)).toImage(), size);
}

} // namespace

QImage Workspace::iconForFile(const QString& path, int size) {
    if (size <= 0 || path.isEmpty()) {
        return {};
    }
    const QFileInfo file(path);
    if (!file.exists()) {
        return {};
    }
    if (file.isDir() && QFileInfo(path + QStringLiteral("/Contents/Info.plist")).isFile()) {
        QImage icon = bundleIcon(path, size);
        if (!icon.isNull()) {
            return icon;
        }
    }
    return themeIcon(path, size);
}

bool Workspace::openURL(const QUrl& url) {
    std::function<bool(const QUrl&)> opener;
    {
        OpenerSlot& slot = openerSlot();
        QMutexLocker locker(&slot.mutex);
        // Copied so that the call below runs without the lock; an opener that itself calls openURL
        // or the setter would otherwise block on this non-recursive mutex.
        opener = slot.opener;
    }
    if (opener) {
        return opener(url);
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!url.isValid() || !qobject_cast<QGuiApplication*>(app)) {
        return false;
    }
    // A blocking queued call to the caller's own thread would deadlock, so that thread asks the
    // desktop directly.
    if (QThread::currentThread() == app->thread()) {
        return QDesktopServices::openUrl(url);
    }
    bool opened = false;
    // The captured references stay valid because the caller waits until the lambda has run. If the
    // call cannot be queued, the answer stays false.
    QMetaObject::invokeMethod(
        app, [&opened, &url] { opened = QDesktopServices::openUrl(url); }, Qt::BlockingQueuedConnection);
    return opened;
}

void Workspace::setURLOpenerForTesting(std::function<bool(const QUrl&)> opener) {
    OpenerSlot& slot = openerSlot();
    QMutexLocker locker(&slot.mutex);
    slot.opener = std::move(opener);
}

std::optional<QString> Workspace::applicationExecutablePath(const QString& bundlePath) {
    if (bundlePath.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QVariantMap> info = BundleInfo::infoDictionary(bundlePath);
    const std::optional<QString> name =
        info ? BundleInfo::stringValue(*info, QStringLiteral("CFBundleExecutable")) : std::nullopt;
    if (!name || !files::isSingleNameComponent(*name)) {
        return std::nullopt;
    }
    const QString executable = bundlePath + QStringLiteral("/Contents/MacOS/") + *name;
    if (!ToolLocator::isExecutableFile(executable)) {
        return std::nullopt;
    }
    return executable;
}

bool Workspace::openApplication(const QString& bundlePath) {
    // Resolved before the launcher is looked up, so a replacement launcher also receives only
    // paths that passed the checks.
    const std::optional<QString> executable = applicationExecutablePath(bundlePath);
    if (!executable) {
        return false;
    }
    ApplicationLauncher launcher;
    {
        OpenerSlot& slot = openerSlot();
        QMutexLocker locker(&slot.mutex);
        launcher = slot.launcher;
    }
    if (launcher) {
        return launcher(*executable);
    }
    return QProcess::startDetached(*executable, {}, QStringLiteral("/"));
}

void Workspace::setApplicationLauncherForTesting(ApplicationLauncher launcher) {
    OpenerSlot& slot = openerSlot();
    QMutexLocker locker(&slot.mutex);
    slot.launcher = std::move(launcher);
}

} // namespace qor
