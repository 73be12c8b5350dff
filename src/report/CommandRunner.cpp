#include "report/CommandRunner.h"

#include "platform/process/ToolRunner.h"

#include <QStringDecoder>

namespace qor {

namespace {

ToolResult runReportTool(double timeoutSeconds, const QString& launchPath, const QStringList& args,
                         ToolRequest::ErrorOutput errorOutput) {
    ToolRequest request;
    request.program = launchPath;
    request.arguments = args;
    request.timeoutSeconds = timeoutSeconds;
    request.outputLimitBytes = CommandRunner::kOutputLimitBytes;
    request.errorOutput = errorOutput;
    return ToolRunner::run(request);
}

// Whether the run printed everything it had to say: it started, ended by itself before the
// time-out and stayed under the output limit. Its exit status does not matter: tools such as
// nvram print their answer and exit non-zero.
bool printedItsWholeOutput(const ToolResult& result) {
    return result.started && !result.timedOut && !result.outputLimitExceeded;
}

// The bytes as UTF-8; "" when they are not valid UTF-8.
QString strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

QString CommandRunner::shellOutputWithTimeout(double timeoutSeconds, const QString& launchPath,
                                              const QStringList& args) const {
    const ToolResult result =
        runReportTool(timeoutSeconds, launchPath, args, ToolRequest::ErrorOutput::MergedIntoOutput);
    if (!printedItsWholeOutput(result)) {
        return QString();
    }
    return strictUtf8(result.standardOutput).trimmed();
}

QString CommandRunner::shellOutput(const QString& launchPath, const QStringList& args) const {
    return shellOutputWithTimeout(kDefaultTimeoutSeconds, launchPath, args);
}

std::optional<QByteArray> CommandRunner::shellDataWithTimeout(double timeoutSeconds,
                                                              const QString& launchPath,
                                                              const QStringList& args) const {
    const ToolResult result =
        runReportTool(timeoutSeconds, launchPath, args, ToolRequest::ErrorOutput::Discarded);
    if (!printedItsWholeOutput(result)) {
        return std::nullopt;
    }
    return result.standardOutput;
}

} // namespace qor
