#pragma once

#include <QString>
#include <QStringList>

namespace qor {

class CommandRunner;

// The system profiler's text of one gathering: one run of seven data types, kept until the next
// fetch starts, with its lookups (ProfilerText). Read and written on the report service's queue
// only; a run blocks that queue for up to the profiler's time-out.
class ProfilerCache {
public:
    explicit ProfilerCache(CommandRunner& commands) : commands_(commands) {}

    // The seven data types of one profiler run, in the order they are asked for.
    static QStringList arguments();

    // The text of the last run that printed something; "" when none has.
    const QString& output() const { return output_; }
    void setOutput(const QString& output) { output_ = output; }
    // Runs the profiler when the cache is empty and keeps its text ("" after a failure, so the
    // next call tries again); else does nothing.
    void loadIfNeeded();
    // The value after the last ":" of the first cached line that holds key + ":", untrimmed;
    // "" with an empty cache or no such line. Never runs the profiler.
    QString valueForKey(const QString& key) const;
    // The graphics processor's core count in the cache; 0 when there is none.
    qint32 gpuCoreCount() const;

private:
    CommandRunner& commands_;
    QString output_;
};

} // namespace qor
