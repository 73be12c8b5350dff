/*
 * Finds values in the profiler's plain text by splitting it into lines and taking the first one
 * that contains the key and a colon. A lookup bound to a data type first cuts out the lines under
 * its heading, then searches those the same way. The core count trims that value and hands it to
 * the digit reader.
 */
#include "report/ProfilerText.h"

#include <QStringList>

#include <limits>

namespace qor {

namespace {

// A data type's heading: a line that is not indented and ends with ":".
bool isHeading(QStringView line) {
    return !line.isEmpty() && !line.front().isSpace() && line.endsWith(QLatin1Char(':'));
}

// The lines below the heading, up to the next heading; empty when the heading is not there.
QStringList dataTypeLines(const QString& text, const QString& heading) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList block;
    bool inside = false;
    for (const QString& line : lines) {
        if (isHeading(line)) {
            if (inside) {
                break;
            }
            // The whole line must equal the heading, colon included; a different heading leaves
            // inside false and the search goes on.
            inside = line == heading;
            continue;
        }
        if (inside) {
            block.append(line);
        }
    }
    return block;
}

QString valueInLines(const QStringList& lines, const QString& key) {
    const QString needle = key + QLatin1Char(':');
    for (const QString& line : lines) {
        if (line.contains(needle)) {
            // A value with a colon of its own loses its front: "Time: 10:30" gives "30".
            return line.split(QLatin1Char(':')).constLast();
        }
    }
    return QString();
}

} // namespace

QString ProfilerText::valueForKey(const QString& text, const QString& key) {
    if (text.isEmpty()) {
        return QString();
    }
    return valueInLines(text.split(QLatin1Char('\n')), key);
}

QString ProfilerText::valueForKeyInDataType(const QString& text, const QString& heading, const QString& key) {
    return valueInLines(dataTypeLines(text, heading), key);
}

int ProfilerText::gpuCoreCount(const QString& text) {
    return leadingInteger(
        valueForKeyInDataType(text, kGraphicsDisplays, QStringLiteral("Total Number of Cores")).trimmed());
}

int ProfilerText::leadingInteger(const QString& text) {
    qint64 value = 0;
    for (const QChar character : text) {
        if (character < QLatin1Char('0') || character > QLatin1Char('9')) {
            break;
        }
        value = value * 10 + (character.unicode() - u'0');
        // Checked after every digit, so value never exceeds the int range before the next
        // multiplication and qint64 cannot overflow: "4294967296" returns 2147483647.
        if (value > std::numeric_limits<int>::max()) {
            return std::numeric_limits<int>::max();
        }
    }
    return static_cast<int>(value);
}

} // namespace qor
