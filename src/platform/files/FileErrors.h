#pragma once

#include <QString>

struct QORError;

namespace qor::files {

// Fills the error (when one is asked for) with a POSIX failure: domain "NSPOSIXErrorDomain",
// the errno code, the system's sentence for it and the path under "NSFilePath". Any thread.
void fillPosixError(QORError* error, int code, const QString& path);

} // namespace qor::files
