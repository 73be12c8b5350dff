/*
 * Turns XML text into a QVariant tree by recursive descent over a pull parser. The read() call
 * builds a Reader for one document, and its run() finds the single value, has it parsed, then
 * checks that nothing of substance follows. Containers call back into value() for their items,
 * while leaf elements hand their text to the parse functions at the top. An empty optional means
 * failure at every level and is passed straight up, so no partial tree is returned. The methods
 * share one parser position: each expects the reader on a given token and leaves it on another, so
 * the order of calls matters.
 */
#include "platform/foundation/PlistXmlReader.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <limits>

namespace qor {

namespace {

// Bounds the recursion between value(), dictionary() and array(), so nested input cannot exhaust
// the stack. The outermost value has depth 0, so depth 512 is still read and depth 513 fails.
constexpr int kMaxDepth = 512;

// Takes the sign and the hex prefix off first, then converts the bare digits as an unsigned
// magnitude, which leaves room for both the quint64 range and the lowest qint64. "-0x10" becomes
// base 16 with the digits "10" and gives -16.
std::optional<QVariant> parseInteger(QStringView text) {
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))) {
        base = 16;
        text = text.mid(2);
    }
    // A second sign is refused here, so "--5" and "0x-5" do not reach the conversion. The empty
    // test must come first because front() needs at least one character.
    if (text.isEmpty() || text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+')) {
        return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok) {
        return std::nullopt;
    }
    constexpr quint64 signedMax = quint64(std::numeric_limits<qint64>::max());
    if (!negative) {
        // Values up to INT64_MAX come back as qint64 and only larger ones as quint64, so the type
        // tells the caller which range applies.
        return magnitude > signedMax ? QVariant(quint64(magnitude)) : QVariant(qint64(magnitude));
    }
    // A negative number may have a magnitude one above INT64_MAX: "-9223372036854775808" gives
    // 2^63, and 0 - 2^63 in unsigned arithmetic is the bit pattern of the lowest qint64. Negating
    // a signed value instead would overflow.
    if (magnitude > signedMax + 1) {
        return std::nullopt;
    }
    return QVariant(qint64(0 - magnitude));
}

// The words for NaN and the infinities are matched first, in any letter case; everything else must
// convert as a whole number text, so "1.5x" fails.
std::optional<QVariant> parseReal(QStringView text) {
    const QString lower = text.toString().toLower();
    if (lower == QLatin1String("nan")) {
        return QVariant(std::numeric_limits<double>::quiet_NaN());
    }
    for (const char* infinity : {"inf", "+inf", "infinity", "+infinity"}) {
        if (lower == QLatin1String(infinity)) {
            return QVariant(std::numeric_limits<double>::infinity());
        }
    }
    if (lower == QLatin1String("-inf") || lower == QLatin1String("-infinity")) {
        return QVariant(-std::numeric_limits<double>::infinity());
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
}

// "2024-03-01T12:30:05Z"; a fraction of a second and a "+hh:mm" offset are accepted too, and
// a time without a zone is UTC.
std::optional<QVariant> parseDate(const QString& text) {
    // Static, so the pattern is compiled once; the language makes that first initialisation happen
    // once even when threads race.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    int msecs = 0;
    if (match.hasCaptured(7)) {
        // Padding gives at least three digits, and the cut keeps milliseconds: "5" becomes "500",
        // while "123456" becomes 123 with the rest dropped, not rounded.
        const QString fraction = match.captured(7) + QStringLiteral("00");
        msecs = fraction.left(3).toInt();
    }
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), msecs);
    // The pattern only checks the digit count, so impossible values such as month 13, 30 February
    // or hour 24 are caught here.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    const QString zone = match.captured(8);
    if (!zone.isEmpty() && zone != QLatin1String("Z")) {
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
        if (zone.front() == QLatin1Char('-')) {
            offsetSeconds = -offsetSeconds;
        }
    }
    // The text gives local time at the offset, so the offset is subtracted to reach UTC:
    // 12:30:05+02:00 has 7200 seconds and becomes 10:30:05 UTC.
    return QVariant(QDateTime(date, time, QTimeZone::utc()).addSecs(-offsetSeconds));
}

std::optional<QVariant> parseData(const QString& text) {
    QByteArray base64 = text.toLatin1();
    // Base64 in property lists is usually wrapped and indented. The strict decoding below stops at
    // any character outside the alphabet, so the white space has to go first. An empty element
    // gives an empty byte array, not a failure.
    base64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return QVariant(*decoded);
}

// Holds the parser for one document and is used for one run() only, since the parser moves forward
// and cannot be rewound.
class Reader {
public:
    explicit Reader(const QByteArray& data) : xml_(data) { xml_.setNamespaceProcessing(false); }

    std::optional<QVariant> run() {
        if (!nextElement() || !xml_.isStartElement()) {
            return std::nullopt;
        }
        std::optional<QVariant> result;
        // With a <plist> root the value is its first child, so an empty <plist/> fails. Any other
        // root is taken as the value itself and goes through the same value() call.
        if (xml_.name() == QLatin1String("plist")) {
            if (!nextElement() || !xml_.isStartElement()) {
                return std::nullopt;
            }
            result = value(0);
            // Exactly one value: the next element must close <plist>.
            if (!result || !nextElement() || !xml_.isEndElement()) {
                return std::nullopt;
            }
        } else {
            result = value(0);
            if (!result) {
                return std::nullopt;
            }
        }
        // Only whitespace, comments and processing instructions may follow.
        while (true) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::EndDocument:
                // Reaching the end is the only way to succeed; a malformed tail arrives as an
                // invalid token and takes the default branch.
                return xml_.hasError() ? std::nullopt : result;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::Characters:
                if (!xml_.isWhitespace()) {
                    return std::nullopt;
                }
                break;
            default:
                return std::nullopt;
            }
        }
    }

private:
    // Moves to the next start or end element. False on stray text, the end of the document or
    // a malformed document.
    bool nextElement() {
        while (true) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::Characters:
                if (!xml_.isWhitespace()) {
                    return false;
                }
                break;
            default:
                return false;
            }
        }
    }

    // The text of the current element, which must hold no elements.
    std::optional<QString> text() {
        // Needs the reader on a start element and leaves it on the matching end element. The text
        // is returned untrimmed, because white space counts in strings and keys. A child element
        // raises a parser error, which the check below turns into a failure.
        QString content = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError()) {
            return std::nullopt;
        }
        return content;
    }

    // Reads the value whose start element is the current token, up to its end element.
    std::optional<QVariant> value(int depth) {
        if (depth > kMaxDepth) {
            return std::nullopt;
        }
        const QStringView name = xml_.name();
        if (name == QLatin1String("dict")) {
            return dictionary(depth);
        }
        if (name == QLatin1String("array")) {
            return array(depth);
        }
        // The name is a view into the parser's own data, so it is compared in full before text()
        // moves the parser on.
        const bool isTrue = name == QLatin1String("true");
        const bool isFalse = name == QLatin1String("false");
        const bool isString = name == QLatin1String("string");
        const bool isInteger = name == QLatin1String("integer");
        const bool isReal = name == QLatin1String("real");
        const bool isDate = name == QLatin1String("date");
        const bool isData = name == QLatin1String("data");
        if (!(isTrue || isFalse || isString || isInteger || isReal || isDate || isData)) {
            return std::nullopt;
        }
        const std::optional<QString> content = text();
        if (!content) {
            return std::nullopt;
        }
        // Strings and data are handled before trimming: a string keeps its outer spaces, and
        // parseData() strips white space itself.
        if (isString) {
            return QVariant(*content);
        }
        if (isData) {
            return parseData(*content);
        }
        const QString trimmed = content->trimmed();
        if (isTrue || isFalse) {
            // Content other than white space makes a boolean fail, so <true>no</true> is not read
            // as true.
            return trimmed.isEmpty() ? std::optional<QVariant>(QVariant(isTrue)) : std::nullopt;
        }
        if (isInteger) {
            return parseInteger(trimmed);
        }
        if (isReal) {
            return parseReal(trimmed);
        }
        return parseDate(trimmed);
    }

    std::optional<QVariant> dictionary(int depth) {
        QVariantMap map;
        while (true) {
            if (!nextElement()) {
                return std::nullopt;
            }
            // Each key and value consumes its own end element, so an end element seen here can
            // only close this dictionary.
            if (xml_.isEndElement()) {
                return QVariant(map);
            }
            if (xml_.name() != QLatin1String("key")) {
                return std::nullopt;
            }
            const std::optional<QString> key = text();
            // A key must be followed by a value; a closing tag straight after it fails the read.
            if (!key || !nextElement() || !xml_.isStartElement()) {
                return std::nullopt;
            }
            std::optional<QVariant> item = value(depth + 1);
            if (!item) {
                return std::nullopt;
            }
            // A repeated key replaces the earlier value, so the last one wins. The map sorts by
            // key, so document order is not kept.
            map.insert(*key, std::move(*item));
        }
    }

    std::optional<QVariant> array(int depth) {
        QVariantList list;
        while (true) {
            if (!nextElement()) {
                return std::nullopt;
            }
            // As in dictionary(), items have consumed their own end tags, so this one closes the
            // array. An array with no items gives an empty list, not a failure.
            if (xml_.isEndElement()) {
                return QVariant(list);
            }
            std::optional<QVariant> item = value(depth + 1);
            if (!item) {
                return std::nullopt;
            }
            list.append(std::move(*item));
        }
    }

    QXmlStreamReader xml_;
};

} // namespace

std::optional<QVariant> PlistXmlReader::read(const QByteArray& data) {
    if (data.isEmpty()) {
        return std::nullopt;
    }
    return Reader(data).run();
}

} // namespace qor
