/*
 * Finds the processes of an application by walking "/proc" and working back from each executable
 * to its bundle. An entry name becomes a process identifier, the identifier an executable path,
 * the path a bundle folder, and that folder's Info list decides whether the application matches.
 * An entry that fails at one of these steps is skipped without ending the search. The helpers keep
 * no state, and terminate uses only the process identifier of a result.
 */
#include "platform/services/RunningApplications.h"

#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/foundation/BundleInfo.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace qor {

namespace {

// A process identifier from a "/proc" entry name: digits only, no sign, no leading zero.
std::optional<qint64> processIdentifierOfName(const QString& name) {
    // Ten digits at most keep the value at or below 9999999999, so the conversion to qint64 below
    // cannot overflow. Refusing a leading zero also refuses "0" itself.
    if (name.isEmpty() || name.size() > 10 || name.front() == QLatin1Char('0')) {
        return std::nullopt;
    }
    const bool digits = std::all_of(name.cbegin(), name.cend(),
                                    [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    if (!digits) {
        return std::nullopt;
    }
    return name.toLongLong();
}

// The target of "/proc/<pid>/exe": the process's executable, without the " (deleted)" the
// kernel appends when the file was removed meanwhile. Empty when it cannot be read.
QString executablePathOfProcess(qint64 processIdentifier) {
    const QByteArray link =
        QFile::encodeName(Environment::hostFilePath(QStringLiteral("/proc/%1/exe").arg(processIdentifier)));
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    // readlink cuts a long target without an error, so a length that fills the buffer may stand
    // for a shortened path and is refused.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) {
        return {};
    }
    QString path = QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(length)));
    const QLatin1String deleted(" (deleted)");
    if (path.endsWith(deleted)) {
        path.chop(deleted.size());
    }
    return path.startsWith(QLatin1Char('/')) ? path : QString();
}

// The innermost folder with the extension "app" on the path, or "" when there is none.
QString enclosingApplicationBundle(const QString& executablePath) {
    QString folder = files::standardizePath(executablePath);
    // The last component is cut off before each test, so the executable's own name is never taken
    // for a bundle. For "/opt/A.app/Contents/MacOS/a" the tested folders are
    // "/opt/A.app/Contents/MacOS", "/opt/A.app/Contents" and "/opt/A.app", which is returned.
    while (folder.size() > 1) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        folder = slash <= 0 ? QString() : folder.left(slash);
        if (files::pathExtension(folder).compare(QLatin1String("app"), Qt::CaseInsensitive) == 0) {
            return folder;
        }
    }
    return {};
}

} // namespace

QList<RunningApplications::Application>
RunningApplications::runningApplicationsWithBundleIdentifier(const QString& bundleIdentifier) {
    QList<Application> running;
    if (bundleIdentifier.isEmpty()) {
        return running;
    }
    const auto entries =
        files::listDirectory(Environment::hostFilePath(QStringLiteral("/proc")), /*skipHidden=*/true);
    for (const QString& name : entries.value_or(QStringList())) {
        const auto processIdentifier = processIdentifierOfName(name);
        if (!processIdentifier) {
            continue;
        }
        const QString executable = executablePathOfProcess(*processIdentifier);
        const QString bundle = enclosingApplicationBundle(executable);
        if (bundle.isEmpty()) {
            continue;
        }
        const auto info = BundleInfo::infoDictionary(bundle);
        // A missing identifier is an empty optional, which differs from every string, so such a
        // bundle is skipped too.
        if (!info ||
            BundleInfo::stringValue(*info, QStringLiteral("CFBundleIdentifier")) != bundleIdentifier) {
            continue;
        }
        running.append({*processIdentifier, bundleIdentifier, bundle, executable});
    }
    // Compared as numbers, since as names "10" would come before "9".
    std::sort(running.begin(), running.end(), [](const Application& a, const Application& b) {
        return a.processIdentifier < b.processIdentifier;
    });
    return running;
}

bool RunningApplications::terminate(const Application& application) {
    return Environment::sendSignal(application.processIdentifier, Environment::ProcessSignal::Quit);
}

} // namespace qor
