// The folder helpers of the pipelines: sizes, listings, scan roots and the "~" form of a path.
// All of it runs on the caller's thread; the sizes and listings on an engine queue or a global
// queue, never the main thread: the walks can take seconds.

#include "engine/sysinfo/FolderAccess.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/core/FolderSizing.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Folder.h"
#include "platform/process/ToolRunner.h"

namespace files = qor::files;

namespace qor {

// Apart from shortenHomePath, which only edits text, each helper asks QORPermissionChecker about
// the path first and gives an empty answer for a protected one. Folders are sized in two ways:
// directorySizeAtPath walks the tree in this process, while fastFolderSizeAtFilePath starts du and
// reads its total. Failures are not told apart, so 0 or an empty list can mean protected, missing,
// unreadable or really empty.
quint64 FolderAccess::directorySizeAtPath(const QString& path) const {
    if (QORPermissionChecker::shouldSkipPrivacyProtectedPath(path)) {
        return 0;
    }
    const auto folder = QORPermissionChecker::directoryURLForSizeAtPath(path);
    if (!folder) {
        return 0;
    }
    bool isDirectory = false;
    if (!QORPermissionChecker::URLExists(folder, &isDirectory) || !isDirectory) {
        return 0;
    }
    // The root was tested above, but folders below it can be protected too, so the same kind of
    // test goes along with the walk.
    return qor::FolderSizing::allocatedBytesBelow(files::Folder::open(*folder),
                                                  QORPermissionChecker::privacyProtectedEntryTest());
}

quint64 FolderAccess::fastFolderSizeAtFilePath(const QString& path) const {
    if (path.isEmpty() || QORPermissionChecker::shouldSkipPrivacyProtectedPath(path)) {
        return 0;
    }
    const std::optional<FileStatus> status = files::status(path, true);
    if (!status) {
        return 0;
    }
    // Anything but a folder is answered from its status alone, without the cost of a child
    // process.
    if (!status->isDirectory()) {
        return status->size;
    }
    ToolRequest request;
    request.program = QStringLiteral("/usr/bin/du");
    // -k sets the unit to KiB and -d 0 limits the output to one line for the root. The path is an
    // argument of its own, so spaces in it need no quoting.
    request.arguments = {QStringLiteral("-k"), QStringLiteral("-d"), QStringLiteral("0"), path};
    const ToolResult result = ToolRunner::run(request);
    if (!result.succeeded()) {
        return 0;
    }
    const QByteArray output = result.standardOutput.trimmed();
    // du prints the count, a tab and the path, so only the leading digits are parsed: "2048", a
    // tab and a path give digits = 4 and 2048 * 1024 = 2097152 bytes. Output without leading
    // digits fails the conversion and gives 0.
    qsizetype digits = 0;
    while (digits < output.size() && output.at(digits) >= '0' && output.at(digits) <= '9') {
        ++digits;
    }
    bool ok = false;
    const quint64 kibibytes = output.left(digits).toULongLong(&ok);
    if (!ok || kibibytes < 1) {
        return 0;
    }
    return kibibytes * 1024;
}

QStringList FolderAccess::directoryEntriesAtPath(const QString& path) const {
    if (path.isEmpty() || QORPermissionChecker::shouldSkipPrivacyProtectedPath(path)) {
        return {};
    }
    return files::listDirectory(path, /*skipHidden=*/false).value_or(QStringList());
}

std::vector<files::ListedEntry> FolderAccess::listedEntriesAtPath(const QString& path) const {
    std::vector<files::ListedEntry> entries;
    if (path.isEmpty() || QORPermissionChecker::shouldSkipPrivacyProtectedPath(path)) {
        return entries;
    }
    const std::optional<QString> real = files::resolvedRealPath(path);
    // A path that cannot be resolved gives a null folder just as a failed open does, and the list
    // stays empty.
    if (const auto opened = real ? files::Folder::open(*real) : nullptr) {
        files::listFolderEntries(*opened, entries);
    }
    return entries;
}

std::optional<QString> FolderAccess::directoryURLForScanRoot(const QString& path) const {
    if (path.isEmpty() || QORPermissionChecker::shouldSkipPrivacyProtectedPath(path)) {
        return std::nullopt;
    }
    // The path comes back as given; whether it exists or is a folder is not checked here.
    return path;
}

QString FolderAccess::shortenHomePath(const QString& path) const {
    const QString home = QORPermissionChecker::accessibleUserHomeDirectoryPath();
    // Without a home folder nothing is inside it (an empty home would otherwise turn every
    // absolute path into "~/...").
    if (home.isEmpty()) {
        return path;
    }
    if (path == home) {
        return QStringLiteral("~");
    }
    // The character after the home prefix must be a slash: with the home "/Users/me",
    // "/Users/me/Music" becomes "~/Music", but "/Users/menu" stays as it is. The size test comes
    // first because at() needs a valid index.
    if (path.startsWith(home) && path.size() > home.size() && path.at(home.size()) == QLatin1Char('/')) {
        return QLatin1Char('~') + path.mid(home.size());
    }
    return path;
}

} // namespace qor
