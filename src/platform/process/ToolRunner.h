#pragma once

#include "platform/process/ToolLocator.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qor {

// What to run: a tool by the absolute path the callers know it by, and its argument list.
struct ToolRequest {
    // What a run keeps of stdout and stderr together unless the caller asks for another limit:
    // room for a system report of tens of megabytes, far from what would strain memory.
    static constexpr qsizetype kDefaultOutputLimitBytes = 64 * 1024 * 1024;

    QString program;       // absolute path as the callers know it ("/usr/sbin/system_profiler")
    QStringList arguments; // passed as they are, never through a shell
    std::optional<double>
        timeoutSeconds;       // nullopt: wait until the tool exits; scaled by Environment::timeoutScale()
    QByteArray standardInput; // written then closed (empty: stdin is /dev/null)
    std::optional<QString> workingDirectory; // nullopt: the caller's working directory
    // Most bytes of stdout and stderr together that the run keeps; a tool that prints more has
    // its group ended (see ToolRunner::run). Not scaled. Below 0 counts as 0.
    qsizetype outputLimitBytes = kDefaultOutputLimitBytes;
    // Where the tool's stderr goes: a pipe of its own (ToolResult::standardError); the stdout
    // pipe, so that both streams reach ToolResult::standardOutput in the order the tool wrote
    // them; or /dev/null, never read and never able to block the tool.
    enum class ErrorOutput { Separate, MergedIntoOutput, Discarded };
    ErrorOutput errorOutput = ErrorOutput::Separate;
};

// How a run went. exitCode is the tool's exit status when it exited by itself and that status
// could be read, else -1 (so a status that cannot be known never reads as success).
struct ToolResult {
    bool started = false;             // false: not found / not executable / spawn failed
    bool timedOut = false;            // the time-out passed first; the tool's group was then ended
    bool outputLimitExceeded = false; // it printed past outputLimitBytes; its group was then ended
    bool crashed = false;             // ended by a signal
    int exitCode = -1;
    // What was read from each pipe; at most outputLimitBytes of the two together.
    QByteArray standardOutput, standardError;
    bool succeeded() const {
        return started && !timedOut && !outputLimitExceeded && !crashed && exitCode == 0;
    }
};

class ToolRunner {
public:
    // Any thread; blocks the caller. Locates the program (ToolLocator), spawns it from the
    // argument list in a process group of its own with the caller's environment, and reads its
    // stdout and stderr while it runs, so a full pipe never blocks it. Returns when the tool
    // has exited and both pipes are closed. At the time-out it returns at once with what was
    // read so far and timedOut set; the group is then ended in the background (SIGTERM, then
    // SIGKILL after a grace period of 2 s scaled by Environment::timeoutScale()) and the tool
    // reaped. When the tool has exited but something it started still holds the pipes open,
    // the pipes are drained for 100 ms, then run() returns and the group is ended the same way.
    // When the tool (or anything holding its pipes) prints past the request's output limit,
    // run() returns at once with the first outputLimitBytes and outputLimitExceeded set, and
    // the group is ended the same way.
    //
    // The exit status is read from the tool as a child of this process, so run() needs SIGCHLD
    // not to be ignored: when it finds SIGCHLD at SIG_IGN it sets it back to SIG_DFL, and when it
    // finds SA_NOCLDWAIT it clears that flag (the handler stays), before the tool is spawned.
    // That is a change to the whole process, made only while such a disposition is found. A
    // tool reaped elsewhere all the same (the disposition changed by another thread while it
    // ran) gets exitCode -1, and its group is still ended when something holds its pipes.
    static ToolResult run(const ToolRequest& request);

    // Runs a fixed shell command (a text with no outside input in it): the located "/bin/sh"
    // with "-c" and the text. Callers build the text from ToolLocator paths. Same thread,
    // time-out, output limit (the default) and SIGCHLD rules as run().
    static ToolResult runShellCommand(const QString& fixedCommandText,
                                      std::optional<double> timeoutSeconds = {});

    // The text as one word of a shell command: in single quotes, each quote inside written '\''.
    // For the located tool paths that fixed shell commands are built from.
    static QString quotedForShell(const QString& text);
};

} // namespace qor
