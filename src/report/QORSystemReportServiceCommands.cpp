// The command runner and the system values of the report service.

#include "report/QORSystemReportService.h"

#include "platform/host/Sysctl.h"
#include "platform/process/ToolRunner.h"

#include <QStringDecoder>

#include <limits>

namespace {

qor::ToolResult runReportTool(double timeoutSeconds, const QString& launchPath, const QStringList& args,
                              qor::ToolRequest::ErrorOutput errorOutput) {
    qor::ToolRequest request;
    request.program = launchPath;
    request.arguments = args;
    request.timeoutSeconds = timeoutSeconds;
    request.outputLimitBytes = QORSystemReportService::kCommandOutputLimitBytes;
    request.errorOutput = errorOutput;
    return qor::ToolRunner::run(request);
}

// Whether the run printed everything it had to say: it started, ended by itself before the
// time-out and stayed under the output limit. Its exit status does not matter: tools such as
// nvram print their answer and exit non-zero.
bool printedItsWholeOutput(const qor::ToolResult& result) {
    return result.started && !result.timedOut && !result.outputLimitExceeded;
}

// The bytes as UTF-8; "" when they are not valid UTF-8.
QString strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

QString QORSystemReportService::shellOutputWithTimeout(double timeoutSeconds, const QString& launchPath,
                                                       const QStringList& args) {
    const qor::ToolResult result =
        runReportTool(timeoutSeconds, launchPath, args, qor::ToolRequest::ErrorOutput::MergedIntoOutput);
    if (!printedItsWholeOutput(result)) {
        return QString();
    }
    return strictUtf8(result.standardOutput).trimmed();
}

QString QORSystemReportService::shellOutput(const QString& launchPath, const QStringList& args) {
    return shellOutputWithTimeout(kDefaultShellTimeoutSeconds, launchPath, args);
}

std::optional<QByteArray> QORSystemReportService::shellDataWithTimeout(double timeoutSeconds,
                                                                       const QString& launchPath,
                                                                       const QStringList& args) {
    const qor::ToolResult result =
        runReportTool(timeoutSeconds, launchPath, args, qor::ToolRequest::ErrorOutput::Discarded);
    if (!printedItsWholeOutput(result)) {
        return std::nullopt;
    }
    return result.standardOutput;
}

QString QORSystemReportService::swVersKey(const QString& flag) {
    return shellOutput(QStringLiteral("/usr/bin/sw_vers"), {flag});
}

QString QORSystemReportService::sysctlString(const QString& name) {
    return qor::host::sysctlString(name).value_or(QString());
}

qint32 QORSystemReportService::intSysctl(const QString& name) {
    const std::optional<qint64> value = qor::host::sysctlInteger(name);
    if (!value || *value < std::numeric_limits<qint32>::min() ||
        *value > std::numeric_limits<qint32>::max()) {
        return 0;
    }
    return static_cast<qint32>(*value);
}

bool QORSystemReportService::isAppleSilicon() {
    return intSysctl(QStringLiteral("hw.optional.arm64")) == 1;
}
