#include "platform/process/ToolRunner.h"

#include "platform/environment/Environment.h"
#include "platform/files/FileDescriptor.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

extern char** environ;

namespace qor {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long run() keeps reading after the tool itself has exited while something it started
// still holds the pipes open.
constexpr auto kDrainAfterExit = std::chrono::milliseconds(100);
// Between SIGTERM and SIGKILL when a group is ended; scaled by Environment::timeoutScale().
constexpr double kGraceSeconds = 2.0;
// How often the exit of the tool is checked where no process descriptor can be polled.
constexpr auto kExitCheckTick = std::chrono::milliseconds(10);
constexpr qsizetype kChunkBytes = 64 * 1024;
// Reads per pass of the loop (so a fast writer cannot starve stdin or the time-out), and
// reads of the final drain (so a writer that never stops cannot hold run() forever).
constexpr int kChunksPerPass = 16;
constexpr int kChunksFinalDrain = 1024;

SteadyClock::duration secondsToDuration(double seconds) {
    const double bounded = std::clamp(seconds, 0.0, 1.0e9);
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(bounded));
}

// Moves a descriptor to 3 or above (close-on-exec), so that placing the child's ends on 0-2
// can never overwrite another descriptor of the same spawn.
FileDescriptor aboveStandardDescriptors(FileDescriptor fd) {
    if (!fd.isValid() || fd.get() > 2) {
        return fd;
    }
    return FileDescriptor(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
}

bool makePipe(FileDescriptor& readEnd, FileDescriptor& writeEnd) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd = aboveStandardDescriptors(FileDescriptor(fds[0]));
    writeEnd = aboveStandardDescriptors(FileDescriptor(fds[1]));
    return readEnd.isValid() && writeEnd.isValid();
}

void setNonBlocking(const FileDescriptor& fd) {
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
    }
}

// A descriptor that becomes readable when the process exits; invalid where the kernel has
// none, and the runner then checks the exit on a short tick.
FileDescriptor openProcessDescriptor(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
    return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return FileDescriptor();
#endif
}

// The spawned tool and the parent's ends of its pipes (stdin only when there is input).
struct Child {
    pid_t pid = -1;
    FileDescriptor standardInput, standardOutput, standardError;
};

// The argument vector of a spawn: the program's encoded path first, then each argument in UTF-8.
// argv points into the owned bytes, so the whole lives as long as the spawn needs it.
struct SpawnArguments {
    QByteArray program;
    std::vector<QByteArray> encoded;
    std::vector<char*> argv;
};

void encodeArguments(const QString& executable, const QStringList& arguments, SpawnArguments& spawn) {
    spawn.program = QFile::encodeName(executable);
    spawn.encoded.reserve(static_cast<size_t>(arguments.size()) + 1);
    spawn.encoded.push_back(spawn.program);
    for (const QString& argument : arguments) {
        spawn.encoded.push_back(argument.toUtf8());
    }
    spawn.argv.reserve(spawn.encoded.size() + 1);
    for (QByteArray& argument : spawn.encoded) {
        spawn.argv.push_back(argument.data());
    }
    spawn.argv.push_back(nullptr);
}

// The child's ends of its pipes, closed in this process once the spawn is done.
struct ChildEnds {
    FileDescriptor inputRead, outputWrite, errorWrite;
};

// Pipes for stdin (only when there is input), stdout, and stderr when it has its own.
bool openPipes(const ToolRequest& request, Child& child, ChildEnds& ends) {
    const bool feedsInput = !request.standardInput.isEmpty();
    const bool ownErrorPipe = request.errorOutput == ToolRequest::ErrorOutput::Separate;
    return (!feedsInput || makePipe(ends.inputRead, child.standardInput)) &&
           makePipe(child.standardOutput, ends.outputWrite) &&
           (!ownErrorPipe || makePipe(child.standardError, ends.errorWrite));
}

// stdin from the pipe or /dev/null, stdout to its pipe, stderr as the request says, no other
// descriptor of ours, and the working directory when one is asked for. Non-zero when an action
// could not be added.
int addFileActions(posix_spawn_file_actions_t& actions, const ToolRequest& request, const ChildEnds& ends,
                   const QByteArray& directory) {
    int failures = 0;
    if (ends.inputRead.isValid()) {
        failures |= posix_spawn_file_actions_adddup2(&actions, ends.inputRead.get(), STDIN_FILENO);
    } else {
        failures |= posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    failures |= posix_spawn_file_actions_adddup2(&actions, ends.outputWrite.get(), STDOUT_FILENO);
    switch (request.errorOutput) {
    case ToolRequest::ErrorOutput::Separate:
        failures |= posix_spawn_file_actions_adddup2(&actions, ends.errorWrite.get(), STDERR_FILENO);
        break;
    case ToolRequest::ErrorOutput::MergedIntoOutput:
        failures |= posix_spawn_file_actions_adddup2(&actions, ends.outputWrite.get(), STDERR_FILENO);
        break;
    case ToolRequest::ErrorOutput::Discarded:
        failures |= posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        break;
    }
#ifdef __linux__
    // Also closes what other code of this process opened without close-on-exec.
    failures |= posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    if (request.workingDirectory) {
        failures |= posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    }
    return failures;
}

// Its own process group, every signal at its default action and none blocked. Non-zero when an
// attribute could not be set.
int setSpawnAttributes(posix_spawnattr_t& attributes) {
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    sigdelset(&allSignals, SIGKILL);
    sigdelset(&allSignals, SIGSTOP);
    int failures = 0;
    failures |= posix_spawnattr_setsigmask(&attributes, &noSignals);
    failures |= posix_spawnattr_setsigdefault(&attributes, &allSignals);
    failures |= posix_spawnattr_setpgroup(&attributes, 0);
    failures |= posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                          POSIX_SPAWN_SETSIGDEF);
    return failures;
}

// Spawns the executable from the argument list, never through a shell, with the pipes, file
// actions and attributes above. The child's pipe ends are closed in this process before
// returning.
bool spawnChild(const QString& executable, const ToolRequest& request, Child& child) {
    ChildEnds ends;
    if (!openPipes(request, child, ends)) {
        return false;
    }
    SpawnArguments arguments;
    encodeArguments(executable, request.arguments, arguments);
    const QByteArray directory =
        request.workingDirectory ? QFile::encodeName(*request.workingDirectory) : QByteArray();

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    int spawned = -1;
    if (addFileActions(actions, request, ends, directory) == 0 && setSpawnAttributes(attributes) == 0) {
        spawned = posix_spawn(&child.pid, arguments.program.constData(), &actions, &attributes,
                              arguments.argv.data(), environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        child.pid = -1;
        return false;
    }
    return true;
}

// Keeps SIGPIPE from ending the process while this thread writes to a tool's stdin: it is
// blocked for the guard's life, and one that the writes raised is taken off the thread before
// the caller's mask comes back.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        wasPending_ = isPending();
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    }
    ~SigpipeGuard() {
        if (!wasPending_ && isPending()) {
            const timespec zero{};
            retryOnInterrupt([&] { return sigtimedwait(&pipeOnly_, nullptr, &zero); });
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    static bool isPending() {
        sigset_t pending;
        sigemptyset(&pending);
        return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }

    sigset_t pipeOnly_;
    sigset_t previous_;
    bool wasPending_ = false;
};

// The bytes a run may still keep of the tool's stdout and stderr together, and whether the
// tool printed more than that.
struct OutputBudget {
    qsizetype remaining = 0;
    bool exceeded = false;
};

// Appends what the pipe holds now, up to the given number of chunks and what the budget
// allows. Reads one byte past the budget to learn whether the tool printed more; that byte is
// dropped and the budget marked exceeded, after which nothing more is read. Closes the pipe at
// its end or on an error.
void readAvailable(FileDescriptor& fd, QByteArray& sink, int maxChunks, OutputBudget& budget) {
    for (int chunk = 0; fd.isValid() && !budget.exceeded && chunk < maxChunks; ++chunk) {
        const qsizetype wanted = std::min(kChunkBytes - 1, budget.remaining) + 1;
        const qsizetype before = sink.size();
        sink.resize(before + wanted);
        const ssize_t count = retryOnInterrupt(
            [&] { return ::read(fd.get(), sink.data() + before, static_cast<size_t>(wanted)); });
        const int error = count < 0 ? errno : 0;
        const qsizetype kept = std::clamp<qsizetype>(count, 0, budget.remaining);
        sink.resize(before + kept);
        budget.remaining -= kept;
        if (count > kept) {
            budget.exceeded = true;
        } else if (error == EAGAIN || error == EWOULDBLOCK) {
            return;
        } else if (count <= 0) {
            fd.reset();
        }
    }
}

// Writes as much of the input as the pipe takes now. Closes the pipe once everything is
// written (so the tool sees the end of its input) or when the tool has closed its end.
void writeAvailable(FileDescriptor& fd, const QByteArray& data, qsizetype& written) {
    while (fd.isValid() && written < data.size()) {
        const size_t length = static_cast<size_t>(std::min(kChunkBytes, data.size() - written));
        const ssize_t count =
            retryOnInterrupt([&] { return ::write(fd.get(), data.constData() + written, length); });
        if (count > 0) {
            written += count;
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            break;
        }
    }
    fd.reset();
}

// Makes sure the exits of the children spawned from here can be read: the kernel reaps
// children itself, status and all, while SIGCHLD is at SIG_IGN or has SA_NOCLDWAIT. Sets
// SIG_IGN back to SIG_DFL and clears SA_NOCLDWAIT (keeping the handler) when it finds them;
// leaves every other disposition alone. Any thread.
void makeChildExitsReadable() {
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) != 0) {
        return;
    }
    const bool ignored = current.sa_handler == SIG_IGN;
    if (!ignored && (current.sa_flags & SA_NOCLDWAIT) == 0) {
        return;
    }
    if (ignored) {
        current.sa_handler = SIG_DFL;
    }
    current.sa_flags &= ~SA_NOCLDWAIT;
    ::sigaction(SIGCHLD, &current, nullptr);
}

// Whether the child has exited, without reaping it: the zombie keeps its process group id
// reserved until the group has been ended. Sets lost when the child was reaped elsewhere (the
// disposition of SIGCHLD changed after makeChildExitsReadable()); info is then empty, which
// recordExit() reads as an unknown status.
bool hasExited(pid_t pid, siginfo_t& info, bool& lost) {
    info = siginfo_t{};
    if (retryOnInterrupt([&] {
            return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        }) == 0) {
        return info.si_pid == pid;
    }
    info = siginfo_t{};
    lost = true;
    return true;
}

void reap(pid_t pid) {
    int status = 0;
    retryOnInterrupt([&] { return ::waitpid(pid, &status, 0); });
}

// Leaves exitCode at -1 and crashed false for a status that is not known.
void recordExit(const siginfo_t& info, ToolResult& result) {
    if (info.si_code == CLD_EXITED) {
        result.exitCode = info.si_status;
    } else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
        result.crashed = true;
    }
}

// Ends process groups in the background: SIGTERM at once, SIGKILL when the grace period is
// over, then reaps the leader. One thread serves every group; it is started on first use and
// never stopped. When the program exits, every group still waiting gets SIGKILL, so no tool
// outlives it.
class GroupReaper {
public:
    static GroupReaper& shared() {
        static GroupReaper* const reaper = new GroupReaper;
        return *reaper;
    }

    // Any thread. The leader is a child of this process, unreaped, or reaped elsewhere while
    // something of its group may still run: the group id stays reserved while any member lives.
    void endGroup(pid_t leader, SteadyClock::duration grace) {
        ::kill(-leader, SIGTERM);
        {
            std::lock_guard lock(mutex_);
            groups_.push_back(Group{leader, SteadyClock::now() + grace, false});
        }
        changed_.notify_one();
    }

private:
    struct Group {
        pid_t leader;
        SteadyClock::time_point killAt;
        bool killed;
    };

    GroupReaper() {
        std::atexit([] { shared().killAllWaiting(); });
        std::thread([this] { serve(); }).detach();
    }

    void killAllWaiting() {
        std::lock_guard lock(mutex_);
        for (const Group& group : groups_) {
            ::kill(-group.leader, SIGKILL);
        }
    }

    // The reaper thread.
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (groups_.empty()) {
                changed_.wait(lock);
                continue;
            }
            const auto now = SteadyClock::now();
            auto wake = SteadyClock::time_point::max();
            for (auto it = groups_.begin(); it != groups_.end();) {
                if (!it->killed && now >= it->killAt) {
                    ::kill(-it->leader, SIGKILL);
                    it->killed = true;
                }
                if (it->killed) {
                    int status = 0;
                    const pid_t reaped = ::waitpid(it->leader, &status, WNOHANG);
                    if (reaped == it->leader || (reaped < 0 && errno == ECHILD)) {
                        it = groups_.erase(it);
                        continue;
                    }
                    // Killed but not yet gone (or interrupted): look again shortly.
                    wake = std::min(wake, now + kExitCheckTick);
                } else {
                    wake = std::min(wake, it->killAt);
                }
                ++it;
            }
            if (wake != SteadyClock::time_point::max()) {
                changed_.wait_until(lock, wake);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Group> groups_;
};

std::optional<int> pollTimeoutMs(std::optional<SteadyClock::time_point> wake, SteadyClock::time_point now) {
    if (!wake) {
        return std::nullopt;
    }
    if (*wake <= now) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

// One run of a spawned tool: feeds its stdin, reads both pipes while it runs, and knows when
// and how the run ends. The calling thread only.
class ToolRun {
public:
    enum class Ending { Finished, Drained, TimedOut, OutputLimitExceeded };

    ToolRun(const ToolRequest& request, Child& child, ToolResult& result, SteadyClock::time_point startedAt)
        : request_(request), child_(child),
          result_(result), budget_{std::max<qsizetype>(request.outputLimitBytes, 0)} {
        if (request.timeoutSeconds) {
            deadline_ = startedAt + secondsToDuration(*request.timeoutSeconds * Environment::timeoutScale());
        }
        processDescriptor_ = openProcessDescriptor(child.pid);
        if (child.standardInput.isValid()) {
            sigpipeGuard_.emplace();
            setNonBlocking(child.standardInput);
        }
        setNonBlocking(child.standardOutput);
        setNonBlocking(child.standardError);
    }

    // Polls until the tool has exited and its pipes are drained, the time-out passes, or the
    // output passes its limit.
    Ending runUntilEnded() {
        for (;;) {
            noteExit();
            const auto now = SteadyClock::now();
            if (const std::optional<Ending> ending = endingAt(now)) {
                return *ending;
            }
            if (pollOnce(now)) {
                return Ending::OutputLimitExceeded;
            }
        }
    }

    // Keeps what is still in the pipes, closes every descriptor of the run, then reaps the tool
    // or hands its group to the reaper.
    void finish(Ending ending) {
        readAvailable(child_.standardOutput, result_.standardOutput, kChunksFinalDrain, budget_);
        readAvailable(child_.standardError, result_.standardError, kChunksFinalDrain, budget_);
        result_.outputLimitExceeded = budget_.exceeded;
        child_.standardInput.reset();
        child_.standardOutput.reset();
        child_.standardError.reset();
        processDescriptor_.reset();
        sigpipeGuard_.reset();
        endChild(ending);
    }

private:
    void noteExit() {
        if (!exited_ && hasExited(child_.pid, exitInfo_, lost_)) {
            exited_ = true;
            exitedAt_ = SteadyClock::now();
            child_.standardInput.reset();
            processDescriptor_.reset();
        }
    }

    std::optional<Ending> endingAt(SteadyClock::time_point now) const {
        if (exited_ && !child_.standardOutput.isValid() && !child_.standardError.isValid()) {
            return Ending::Finished;
        }
        if (exited_ && now >= exitedAt_ + kDrainAfterExit) {
            return Ending::Drained;
        }
        if (!exited_ && deadline_ && now >= *deadline_) {
            return Ending::TimedOut;
        }
        return std::nullopt;
    }

    // When the poll must return at the latest: the end of the drain, the deadline, or the next
    // tick where no process descriptor tells of the exit.
    std::optional<SteadyClock::time_point> wakeAt(SteadyClock::time_point now) const {
        if (exited_) {
            return exitedAt_ + kDrainAfterExit;
        }
        std::optional<SteadyClock::time_point> wake = deadline_;
        if (!processDescriptor_.isValid()) {
            wake = std::min(wake.value_or(SteadyClock::time_point::max()), now + kExitCheckTick);
        }
        return wake;
    }

    // One poll of the pipes and the process descriptor, then the reads and the write they allow.
    // True when the output has passed its limit.
    bool pollOnce(SteadyClock::time_point now) {
        pollfd fds[4];
        nfds_t count = 0;
        const int outputIndex = addPoll(fds, count, child_.standardOutput, POLLIN);
        const int errorIndex = addPoll(fds, count, child_.standardError, POLLIN);
        const int inputIndex = addPoll(fds, count, child_.standardInput, POLLOUT);
        addPoll(fds, count, processDescriptor_, POLLIN);
        const int ready = ::poll(fds, count, pollTimeoutMs(wakeAt(now), now).value_or(-1));
        if (ready < 0) {
            if (errno != EINTR) {
                std::this_thread::sleep_for(kExitCheckTick);
            }
            return false;
        }
        const short readable = POLLIN | POLLHUP | POLLERR | POLLNVAL;
        if (outputIndex >= 0 && (fds[outputIndex].revents & readable) != 0) {
            readAvailable(child_.standardOutput, result_.standardOutput, kChunksPerPass, budget_);
        }
        if (errorIndex >= 0 && (fds[errorIndex].revents & readable) != 0) {
            readAvailable(child_.standardError, result_.standardError, kChunksPerPass, budget_);
        }
        if (budget_.exceeded) {
            return true;
        }
        if (inputIndex >= 0 && (fds[inputIndex].revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL)) != 0) {
            writeAvailable(child_.standardInput, request_.standardInput, inputWritten_);
        }
        return false;
    }

    // Adds a valid descriptor to the poll set; its index there, or -1.
    static int addPoll(pollfd* fds, nfds_t& count, const FileDescriptor& fd, short events) {
        if (!fd.isValid()) {
            return -1;
        }
        fds[count] = pollfd{fd.get(), events, 0};
        return static_cast<int>(count++);
    }

    void endChild(Ending ending) {
        const auto grace = secondsToDuration(kGraceSeconds * Environment::timeoutScale());
        switch (ending) {
        case Ending::Finished:
            recordExit(exitInfo_, result_);
            if (!lost_) {
                reap(child_.pid);
            }
            return;
        case Ending::Drained:
            recordExit(exitInfo_, result_);
            break;
        case Ending::TimedOut:
            result_.timedOut = true;
            break;
        case Ending::OutputLimitExceeded:
            if (exited_) {
                recordExit(exitInfo_, result_);
            }
            break;
        }
        GroupReaper::shared().endGroup(child_.pid, grace);
    }

    const ToolRequest& request_;
    Child& child_;
    ToolResult& result_;
    OutputBudget budget_;
    std::optional<SteadyClock::time_point> deadline_;
    FileDescriptor processDescriptor_;
    std::optional<SigpipeGuard> sigpipeGuard_;
    qsizetype inputWritten_ = 0;
    bool exited_ = false;
    bool lost_ = false;
    siginfo_t exitInfo_{};
    SteadyClock::time_point exitedAt_;
};

} // namespace

ToolResult ToolRunner::run(const ToolRequest& request) {
    ToolResult result;
    const std::optional<QString> executable = ToolLocator::locate(request.program);
    if (!executable) {
        return result;
    }
    makeChildExitsReadable();
    const auto startedAt = SteadyClock::now();
    Child child;
    if (!spawnChild(*executable, request, child)) {
        return result;
    }
    result.started = true;
    ToolRun run(request, child, result, startedAt);
    run.finish(run.runUntilEnded());
    return result;
}

ToolResult ToolRunner::runShellCommand(const QString& fixedCommandText,
                                       std::optional<double> timeoutSeconds) {
    ToolRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = QStringList{QStringLiteral("-c"), fixedCommandText};
    request.timeoutSeconds = timeoutSeconds;
    return run(request);
}

QString ToolRunner::quotedForShell(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace qor
