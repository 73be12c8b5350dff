#include "platform/files/FileErrors.h"

#include "platform/foundation/QORError.h"

#include <cstring>

namespace qor::files {

void fillPosixError(QORError* error, int code, const QString& path) {
    if (error == nullptr) {
        return;
    }
    error->domain = QStringLiteral("NSPOSIXErrorDomain");
    error->code = code;
    const char* description = ::strerrordesc_np(code); // unlike strerror, safe from any thread
    error->localizedDescription = description ? QString::fromLocal8Bit(description) : QString::number(code);
    error->userInfo = {{QStringLiteral("NSFilePath"), path}};
}

} // namespace qor::files
