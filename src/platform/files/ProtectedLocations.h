#pragma once

#include <QString>
#include <QStringList>

namespace qor::files {

// The system locations that a permanent destruction (secure erase) never touches: "/", "/System",
// "/usr", "/bin", "/sbin", "/var", "/private", and the platform's own system folders ("/boot",
// "/dev", "/etc", "/lib", "/lib32", "/lib64", "/proc", "/root", "/run", "/sys" on Linux), in this
// order.
QStringList protectedSystemLocations();

// Whether the path (absolute, standardized) is one of those locations or lies below one: "/"
// protects only itself, every other entry itself and everything beneath it. Each entry counts
// both at the real path and under the system root (Environment::systemPath), so a test root can
// never unprotect the machine. Checked on the path as written and again with its parent
// folder's links resolved (on Debian "/var/run" is a link to "/run"). Any thread; blocks on the
// lookups of the parent folder.
bool isProtectedSystemLocation(const QString& standardizedPath);

} // namespace qor::files
