#pragma once

#include <QString>

#include <optional>

namespace qor {

// Finds the file that runs for a tool named by its absolute path ("/usr/sbin/system_profiler").
// Safe from any thread.
class ToolLocator {
public:
    // With Environment::toolFolder() set: <folder> + path when that is an executable regular
    // file, else nullopt (never the machine's real tool). Without it: the path itself when it is
    // an executable regular file. A path that is not absolute, or that has "." or ".."
    // components (which could step out of the tool folder), is never located.
    static std::optional<QString> locate(const QString& absoluteToolPath);

    // Whether the path names a regular file (after symbolic links) that may be executed.
    static bool isExecutableFile(const QString& path);
};

} // namespace qor
