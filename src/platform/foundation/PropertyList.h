#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

struct QORError;

namespace qor {

enum class PlistFormat { Xml, Binary };

// Property lists in the XML and binary formats, as QVariant trees:
//   dict <-> QVariantMap, array <-> QVariantList, string <-> QString,
//   integer <-> qint64 (a value above INT64_MAX as quint64), real <-> double,
//   boolean <-> bool, date <-> QDateTime (UTC), data <-> QByteArray, uid -> quint64.
// Reading never trusts the input: truncated, cyclic, oversized or garbage data gives nullopt.
// Every function is safe from any thread.
class PropertyList {
public:
    // XML or binary, told apart by the "bplist00" signature; nullopt on any failure.
    static std::optional<QVariant> parse(const QByteArray& data);
    // Empty on failure: a value of a type with no property-list form (also inside a container),
    // a string or key holding NUL, an invalid date or a date outside 1933-2069.
    static QByteArray serialize(const QVariant& value, PlistFormat format);
    // Reads the file with files::readFile, so only a regular file (or a link to one) is ever
    // opened: nullopt at once for a FIFO, a device or a folder, and nullopt when the file is
    // missing, unreadable, longer than files::kDefaultReadLimit or not a property list.
    static std::optional<QVariant> readFile(const QString& path);
    // Replaces the file with files::writeFileAtomically; false when the value cannot be
    // serialised (EINVAL) or the file cannot be written, with the error (POSIX domain) filled
    // when asked. The folder must exist.
    static bool writeFile(const QString& path, const QVariant& value, PlistFormat format,
                          QORError* error = nullptr);
    // The platform's boolean rules: true, "YES"/"yes"/"true"/"TRUE" (case-insensitive "yes"/"true"),
    // a non-zero number (or numeric string) are true; everything else (including "NO", missing) false.
    static bool toBool(const QVariant& value);
};

} // namespace qor
