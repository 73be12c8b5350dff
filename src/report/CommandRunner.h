#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qor {

// The report's command runner on the platform's tool runner: a tool with an argument list, its
// output read whole, a fixed time-out that ends its process group. It keeps no state; each run is
// synchronous on the calling thread, which in the program is the report service's queue, and
// blocks it until the tool ends or its time-out passes.
class CommandRunner {
public:
    static constexpr double kDefaultTimeoutSeconds = 8;
    static constexpr double kProfilerTimeoutSeconds = 15;
    // What a run may print before it counts as failed: far above the largest output parsed
    // (the profiler prints a few megabytes).
    static constexpr qsizetype kOutputLimitBytes = 64 * 1024 * 1024;

    // The tool's stdout and stderr merged in the order it wrote them, decoded as UTF-8 and
    // trimmed of white space at both ends, whatever its exit status. "" when it cannot start,
    // passes the time-out, prints past the output limit or prints invalid UTF-8.
    QString shellOutputWithTimeout(double timeoutSeconds, const QString& launchPath,
                                   const QStringList& args) const;
    // The same with the default time-out.
    QString shellOutput(const QString& launchPath, const QStringList& args) const;
    // The bytes of stdout only (stderr is discarded unread), whatever the exit status; nullopt
    // on the failures of the text runner but invalid UTF-8.
    std::optional<QByteArray> shellDataWithTimeout(double timeoutSeconds, const QString& launchPath,
                                                   const QStringList& args) const;
};

} // namespace qor
