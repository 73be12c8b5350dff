// Uninstalling an application: its running copies asked to quit, then its bundle and the
// related paths that pass the safety rule moved to the Trash, outermost folders only, longest
// paths first. Runs on the application-inventory queue; the outcome reaches the main queue.

#include "engine/access/QORPermissionChecker.h"
#include "engine/apps/AppInventoryPipeline.h"
#include "engine/apps/ApplicationDiscovery.h"
#include "engine/overview/OverviewPipeline.h"
#include "engine/sysinfo/OrderedPathSet.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"
#include "platform/environment/Environment.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Trash.h"
#include "platform/services/RunningApplications.h"

#include <QSet>

#include <algorithm>

using qor::Environment;
namespace files = qor::files;

namespace {

// Running copies are polled this many times, this long apart: at most 3 s in all.
constexpr int kTerminationPolls = 20;
constexpr double kTerminationPollSeconds = 0.15;

struct UninstallOutcome {
    bool success = false;
    quint64 removedCount = 0;
    std::optional<QORError> error;
};

QORError uninstallError(qint64 code, const QString& description) {
    return QORError{QORSystemInfo::QORSystemInfoErrorDomain, code, description, {}};
}

UninstallOutcome failure(qint64 code, const QString& description) {
    return UninstallOutcome{false, 0, uninstallError(code, description)};
}

// The outcome table: nothing moved is a failure, some moved with failures a success with an
// error, everything moved a plain success.
UninstallOutcome outcomeOfMoves(quint64 removedCount, const QStringList& failedPaths) {
    if (removedCount == 0) {
        QORError error =
            uninstallError(103, QStringLiteral("Could not remove the application or its related files."));
        error.userInfo.insert(QStringLiteral("failedPaths"), failedPaths);
        return UninstallOutcome{false, 0, error};
    }
    if (!failedPaths.isEmpty()) {
        QORError error = uninstallError(
            104, QStringLiteral("Removed %1 item(s), but some related files could not be deleted.")
                     .arg(removedCount));
        error.userInfo.insert(QStringLiteral("failedPaths"), failedPaths);
        return UninstallOutcome{true, removedCount, error};
    }
    return UninstallOutcome{true, removedCount, std::nullopt};
}

// Whether the path lies below the folder (both standardized), the folder itself excluded.
bool liesBelow(const QString& path, const QString& folder) {
    if (folder.isEmpty() || folder == QLatin1String("/")) {
        return false;
    }
    return path.size() > folder.size() + 1 && path.startsWith(folder) &&
           path.at(folder.size()) == QLatin1Char('/');
}

// Whether every folder between the area and the item is a real folder, not a symbolic link:
// a path in a safe area that goes through a link may name anything on the machine. The item
// itself may be a link (the move takes the link, never what it points at); missing folders are
// no link.
bool reachedWithoutLinks(const QString& path, const QString& area) {
    qsizetype slash = path.indexOf(QLatin1Char('/'), area.size() + 1);
    while (slash > 0) {
        const auto status = files::status(path.left(slash), /*followLinks=*/false);
        if (status && status->isSymbolicLink()) {
            return false;
        }
        slash = path.indexOf(QLatin1Char('/'), slash + 1);
    }
    return true;
}

bool liesInArea(const QString& path, const QString& area) {
    return liesBelow(path, area) && reachedWithoutLinks(path, area);
}

QString standardizedSystemPath(const char* path) {
    return files::standardizePath(Environment::systemPath(QLatin1String(path)));
}

} // namespace

// ----- Paths -----

bool qor::AppInventoryPipeline::isSafeUninstallPath(const QString& path) const {
    const QString standardized = files::standardizePath(path);
    if (standardized.isEmpty()) {
        return false;
    }
    // "/" and "/System/" of the machine itself as well as under the system root.
    if (standardized == QLatin1String("/") ||
        standardized == files::standardizePath(Environment::systemRoot())) {
        return false;
    }
    if (standardized.startsWith(QLatin1String("/System/")) ||
        liesBelow(standardized, standardizedSystemPath("/System"))) {
        return false;
    }
    const QString home = files::standardizePath(QORPermissionChecker::accessibleUserHomeDirectoryPath());
    if (liesBelow(standardized, home)) {
        return reachedWithoutLinks(standardized, home);
    }
    if (files::pathExtension(standardized) == QLatin1String("app") &&
        liesInArea(standardized, standardizedSystemPath("/Applications"))) {
        return true;
    }
    return liesInArea(standardized, standardizedSystemPath("/private/var/db/receipts"));
}

QStringList qor::AppInventoryPipeline::minimalRootPathsFromPaths(const QStringList& paths) {
    if (paths.isEmpty()) {
        return {};
    }
    const auto shorterFirst = [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    };
    QStringList ordered = paths;
    std::sort(ordered.begin(), ordered.end(), shorterFirst);
    QStringList kept;
    QSet<QString> keptSet;
    for (const QString& path : std::as_const(ordered)) {
        // Equal to a kept path, or below one (every "<kept>/" prefix is a kept ancestor).
        bool covered = keptSet.contains(path);
        for (qsizetype slash = path.lastIndexOf(QLatin1Char('/')); !covered && slash > 0;
             slash = path.lastIndexOf(QLatin1Char('/'), slash - 1)) {
            covered = keptSet.contains(path.left(slash));
        }
        if (!covered) {
            kept.append(path);
            keptSet.insert(path);
        }
    }
    std::sort(kept.begin(), kept.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    return kept;
}

QStringList qor::AppInventoryPipeline::uninstallPathsForApp(const QORInstalledAppRecordPtr& app) const {
    if (!app) {
        return {};
    }
    qor::OrderedPathSet paths;
    const QString bundle = files::standardizePath(app->bundlePath());
    if (isSafeUninstallPath(bundle)) {
        paths.add(bundle);
    }
    for (const QORInstalledAppRelatedPath& related : app->relatedPaths()) {
        const QString path = files::standardizePath(related.path);
        if (!path.isEmpty() && isSafeUninstallPath(path)) {
            paths.add(path);
        }
    }
    return minimalRootPathsFromPaths(paths.paths());
}

// ----- Running copies -----

void qor::AppInventoryPipeline::terminateRunningInstancesForBundleIdentifier(
    const QString& bundleIdentifier) {
    using qor::RunningApplications;
    if (bundleIdentifier.isEmpty()) {
        return;
    }
    const auto running = RunningApplications::runningApplicationsWithBundleIdentifier(bundleIdentifier);
    if (running.isEmpty()) {
        return;
    }
    for (const RunningApplications::Application& application : running) {
        RunningApplications::terminate(application);
    }
    for (int poll = 0; poll < kTerminationPolls; ++poll) {
        if (RunningApplications::runningApplicationsWithBundleIdentifier(bundleIdentifier).isEmpty()) {
            return;
        }
        Environment::sleepFor(kTerminationPollSeconds);
    }
}

// ----- The uninstall -----

void qor::AppInventoryPipeline::forgetRemovedApplication() {
    // The inventory snapshot stays: App Manage drops the record from it itself.
    discovery_.invalidate();
    overview_.invalidateCache();
}

void qor::AppInventoryPipeline::uninstallApp(const QORInstalledAppRecordPtr& app,
                                             UninstallCompletion completion) {
    if (!app || !completion) {
        return;
    }
    queue_->async([this, app, completion = std::move(completion)] {
        QOR_CHECK_ON_QUEUE(queue_);
        const auto finish = [&completion](UninstallOutcome outcome) {
            qor::mainQueue()->async([completion, outcome = std::move(outcome)] {
                QOR_CHECK_ON_MAIN_QUEUE();
                completion(outcome.success, outcome.removedCount, outcome.error);
            });
        };
        if (app->source() == QORInstalledAppSourceSystem) {
            finish(failure(100, QStringLiteral("System apps cannot be uninstalled.")));
            return;
        }
        if (app->bundlePath().isEmpty()) {
            finish(failure(101, QStringLiteral("Application bundle path is missing.")));
            return;
        }
        terminateRunningInstancesForBundleIdentifier(app->bundleIdentifier());
        if (!app->relatedPathsLoaded()) {
            app->setRelatedPaths(relatedPathsForInstalledApp(app, relatedPathScanIndex()));
            app->setRelatedPathsLoaded(true);
        }
        const QStringList paths = uninstallPathsForApp(app);
        if (paths.isEmpty()) {
            finish(failure(102, QStringLiteral("Nothing found to uninstall.")));
            return;
        }
        quint64 removedCount = 0;
        QStringList failedPaths;
        for (const QString& path : paths) {
            if (!files::status(path, /*followLinks=*/false)) {
                continue; // vanished since the search: counts neither way
            }
            if (files::moveItemToTrash(path)) {
                ++removedCount;
            } else {
                failedPaths.append(path);
            }
        }
        cachedRelatedPathScanIndex_.clear();
        UninstallOutcome outcome = outcomeOfMoves(removedCount, failedPaths);
        if (outcome.success) {
            forgetRemovedApplication();
        }
        finish(std::move(outcome));
    });
}
