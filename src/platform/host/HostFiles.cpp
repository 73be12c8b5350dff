/*
 * Reads small kernel and configuration files and parses their text for the host backends. File and
 * folder access first maps the path through Environment::hostFilePath, and the attribute and
 * number readers build on readHostFile, so they share its failure result. The parsers work only on
 * the text they are given. Failure is reported as nullopt, which keeps it distinct from an empty
 * file or value.
 */
#include "platform/host/HostFiles.h"

#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>

namespace qor::host::detail {

std::optional<QByteArray> readHostFile(const QString& absolutePath, qsizetype maxBytes) {
    return files::readFile(Environment::hostFilePath(absolutePath), {.maxBytes = maxBytes});
}

std::optional<QByteArray> readHostAttribute(const QString& absolutePath) {
    auto contents = readHostFile(absolutePath, 4096);
    if (!contents) {
        return std::nullopt;
    }
    // A file without a newline is taken whole. An empty file gives an empty value, not nullopt.
    const qsizetype newline = contents->indexOf('\n');
    return (newline >= 0 ? contents->left(newline) : *contents).trimmed();
}

std::optional<quint64> readHostNumber(const QString& absolutePath) {
    const auto attribute = readHostAttribute(absolutePath);
    return attribute ? parseUnsigned(*attribute) : std::nullopt;
}

std::optional<QList<QString>> listHostFolder(const QString& absolutePath) {
    const QByteArray path = QFile::encodeName(Environment::hostFilePath(absolutePath));
    DIR* folder = ::opendir(path.constData());
    if (folder == nullptr) {
        return std::nullopt;
    }
    QList<QString> names;
    while (const dirent* entry = ::readdir(folder)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            names.append(name);
        }
    }
    ::closedir(folder);
    // readdir returns names in no particular order; sorting makes the result repeatable for
    // callers that number or show the entries.
    std::sort(names.begin(), names.end());
    return names;
}

size_t splitFields(QByteArrayView line, QByteArrayView* fields, size_t capacity) {
    size_t count = 0;
    qsizetype position = 0;
    const auto isBlank = [&](qsizetype at) { return line[at] == ' ' || line[at] == '\t'; };
    while (position < line.size()) {
        while (position < line.size() && isBlank(position)) {
            ++position;
        }
        qsizetype stop = position;
        while (stop < line.size() && !isBlank(stop)) {
            ++stop;
        }
        // Only blanks were left, so trailing spaces do not add an empty field.
        if (stop == position) {
            break;
        }
        if (count < capacity) {
            fields[count] = line.sliced(position, stop - position);
        }
        // Counted even when not stored, so a caller can tell that a line had more fields than its
        // array: five fields with capacity three store three and return five. Callers must limit
        // their loops to the capacity.
        ++count;
        position = stop;
    }
    return count;
}

std::optional<quint64> parseUnsigned(QByteArrayView text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<quint64>(c - '0');
        // Tests value * 10 + digit against the limit without computing it, since the product
        // itself would wrap. 18446744073709551615 passes; with a last digit of 6 the bound drops
        // by one and the text is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::optional<QString> shellAssignment(const QByteArray& contents, QByteArrayView key) {
    std::optional<QString> found;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // The text before the first "=" must equal the key exactly, so "NAME" does not match
        // "PRETTY_NAME=x". Later equals signs belong to the value.
        if (equals <= 0 || QByteArrayView(line).first(equals) != key) {
            continue;
        }
        const QByteArray raw = line.mid(equals + 1);
        QByteArray value;
        // Holds the open quote character, or 0 outside quotes. Quotes only switch the state and
        // are not copied, so adjoining pieces merge: a"b c"'d' becomes ab cd. Within single quotes
        // a backslash is an ordinary character.
        char quote = 0;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char c = raw.at(i);
            if (quote == '\'') {
                if (c == '\'') {
                    quote = 0;
                } else {
                    value.append(c);
                }
            } else if (quote == '"') {
                if (c == '"') {
                    quote = 0;
                } else if (c == '\\' && i + 1 < raw.size() &&
                           QByteArrayView("\"\\$`").contains(raw.at(i + 1))) {
                    value.append(raw.at(++i));
                } else {
                    value.append(c);
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '\\' && i + 1 < raw.size()) {
                // Outside quotes a backslash makes the next character literal, so an escaped quote
                // opens nothing. A backslash that ends the value is kept.
                value.append(raw.at(++i));
            } else {
                value.append(c);
            }
        }
        // A later assignment of the same key wins, as it would when the file is sourced.
        found = QString::fromUtf8(value);
    }
    return found;
}

} // namespace qor::host::detail
