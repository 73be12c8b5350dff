/*
 * Filters scan roots: an empty or privacy-protected path gives nullopt, and other paths come back
 * unchanged.
 */
#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/QORSystemInfo.h"

std::optional<QString> QORSystemInfo::directoryURLForScanRoot(const QString& path) const {
    if (path.isEmpty() || QORPermissionChecker::shouldSkipPrivacyProtectedPath(path)) {
        return std::nullopt;
    }
    return path;
}
