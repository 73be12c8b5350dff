#pragma once

#include <QString>

struct QORError;

namespace qor {

// The internal steps of secure erase: every file's data is overwritten in place, pass after
// pass, then the item is removed. Symbolic links are removed as links and never followed;
// devices, pipes and sockets are unlinked without being opened. Stateless; runs on the
// manager's job queue.
class SecureEraser {
public:
    // The path as the eraser compares and reports it: "~" expanded to the process's home, ".",
    // ".." and doubled separators resolved, and a leading "/private" dropped where the shorter
    // path exists.
    static QString standardizedPath(const QString& path);
    // What an erase of the chosen path acts on: the standardized path with its folder's links
    // resolved once; the item itself, a link included, is then met beneath that folder.
    static QString erasedPath(const QString& path);

    // The byte of every pass but the last (0x00 for even numbers, 0xFF for odd ones); the last
    // pass writes random bytes.
    static bool isRandomPass(quint64 pass, quint64 passCount) { return pass + 1 == passCount; }
    static unsigned char patternByteForPass(quint64 pass) { return pass % 2 == 0 ? 0x00 : 0xFF; }

    static bool secureErasePath(const QString& path, quint64 method, QORError* error);
    static bool secureEraseVolumeAtPath(const QString& path, quint64 method, QORError* error);
    static bool secureEraseDirectoryAtPath(const QString& path, quint64 method, QORError* error);
    static bool secureEraseFileAtPath(const QString& path, quint64 method, QORError* error);

    static constexpr qint64 kChunkBytes = 1048576;
};

} // namespace qor
