#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Readers shared by the host backends. Every path is a path of the running kernel ("/proc/stat",
// "/sys/class/net") and is opened through qor::Environment::hostFilePath, so tests can point the
// whole host at a fixture folder. Safe from any thread; the calls block on file reads only.
namespace qor::host::detail {

// The contents of a regular file, read to its end or to maxBytes, whichever comes first
// (files::readFile). nullopt when the path is missing, is not a regular file (a folder, a FIFO:
// nothing that could block) or cannot be read.
std::optional<QByteArray> readHostFile(const QString& absolutePath, qsizetype maxBytes = 16 * 1024 * 1024);

// The first line of a small attribute file ("/sys/class/power_supply/BAT0/status"), trimmed;
// nullopt when unreadable.
std::optional<QByteArray> readHostAttribute(const QString& absolutePath);

// An attribute holding one unsigned decimal number; nullopt when unreadable or not a number.
std::optional<quint64> readHostNumber(const QString& absolutePath);

// The names in a host folder, sorted by name; nullopt when the folder cannot be listed.
std::optional<QList<QString>> listHostFolder(const QString& absolutePath);

// Calls visit(line) for every line of the text, without its "\n"; a last line without one
// counts too. Nothing is copied.
template <typename Visit> void forEachLine(QByteArrayView text, Visit&& visit) {
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) {
            end = text.size();
        }
        visit(text.sliced(start, end - start));
        start = end + 1;
    }
}

// Splits a line at runs of spaces and tabs. The first `capacity` fields go to `fields`; the
// result is the number of fields in the line, also those beyond the capacity.
size_t splitFields(QByteArrayView line, QByteArrayView* fields, size_t capacity);

// An unsigned decimal of digits only (no sign, no spaces, no suffix) that fits 64 bits.
std::optional<quint64> parseUnsigned(QByteArrayView text);

// The value of a "KEY=value" line of an os-release style file, with shell quoting removed
// ('single', "double" with \" \\ \$ \` escapes, or bare). nullopt when the key is absent.
std::optional<QString> shellAssignment(const QByteArray& contents, QByteArrayView key);

} // namespace qor::host::detail
