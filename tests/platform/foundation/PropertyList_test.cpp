/*
 * Checks that property lists survive writing and reading in XML and binary form, and that bad
 * input or unwritable values are refused. Most tests pass a QVariant through serialize() and
 * parse(), or feed parse() bytes written by hand, and compare with sameTree(), which also demands
 * equal types. The helpers build binary lists byte by byte for cycles, wrong references and shared
 * containers. The file tests cover the same path through the disk, with links, FIFOs and devices.
 * Refusal shows as an empty optional on reading, an empty byte array on serializing and false on
 * writing a file.
 */
#include "platform/foundation/PropertyList.h"
#include "tests/support/TestMain.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <sys/stat.h>

using qor::PlistFormat;
using qor::PropertyList;

namespace {

// Equal values of the same types, all the way down (QVariant's own == converts numbers).
bool sameTree(const QVariant& a, const QVariant& b) {
    // With this check qint64(7) and quint64(7) differ, as do 3 and 3.0, which the rows about
    // number types depend on.
    if (a.typeId() != b.typeId()) {
        return false;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap left = a.toMap();
        const QVariantMap right = b.toMap();
        // A QVariantMap keeps its keys sorted, so equal key lists mean equal key sets. The lookup
        // in the loop below therefore finds an entry each time.
        if (left.keys() != right.keys()) {
            return false;
        }
        for (auto it = left.constBegin(); it != left.constEnd(); ++it) {
            if (!sameTree(it.value(), right.value(it.key()))) {
                return false;
            }
        }
        return true;
    }
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList left = a.toList();
        const QVariantList right = b.toList();
        if (left.size() != right.size()) {
            return false;
        }
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (!sameTree(left[i], right[i])) {
                return false;
            }
        }
        return true;
    }
    // Reached for leaves of equal type only, so no number conversion takes place.
    return a == b;
}

// Makes the text for failure messages, and keeps an absent result distinct from a value that
// prints as empty.
QString describe(const std::optional<QVariant>& value) {
    if (!value) {
        return QStringLiteral("nullopt");
    }
    QString text;
    QDebug(&text) << *value;
    return text;
}

// Fixes the zone to UTC, so expected dates do not depend on the machine's time zone.
QDateTime utc(qint64 msecsSince1970) {
    return QDateTime::fromMSecsSinceEpoch(msecsSince1970, QTimeZone::utc());
}

// The low `size` bytes of value, most significant first.
QByteArray bigEndian(quint64 value, int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        // Fills from the back: the lowest byte goes last. bigEndian(300000, 4) gives 00 04 93 E0.
        // Higher bytes that do not fit in the size are dropped silently, so the caller must choose
        // a size that is large enough.
        bytes[size - 1 - i] = char(value >> (8 * i));
    }
    return bytes;
}

// A binary property list assembled from raw objects, with one-byte references and offsets of
// offsetSize bytes, for shapes no writer produces.
QByteArray handmadeBinary(const QList<QByteArray>& objects, quint8 top = 0, int offsetSize = 1) {
    QByteArray data("bplist00");
    QByteArray offsets;
    for (const QByteArray& object : objects) {
        // The offset is taken before the object is appended, so it marks the object's first byte;
        // the first object starts at 8, just after the signature. With one-byte offsets no object
        // may start beyond 255.
        offsets.append(bigEndian(quint64(data.size()), offsetSize));
        data.append(object);
    }
    const auto tableOffset = quint64(data.size());
    data.append(offsets);
    // The last 32 bytes tell a reader where to begin. The object count and the top index are
    // eight-byte big-endian fields, of which only the lowest byte is set here, so both are limited
    // to 255.
    QByteArray trailer(32, '\0');
    trailer[6] = char(offsetSize);
    trailer[7] = 1; // reference size
    trailer[15] = char(objects.size());
    trailer[23] = char(top);
    // Written in all eight bytes, because the table may lie far into the file, as it does after
    // the 300,000 references in a later test.
    trailer.replace(24, 8, bigEndian(tableOffset, 8));
    return data + trailer;
}

// Object 0 is a leaf and object i an array that refers to object i - 1 twice, so the top
// (object `levels`) expands to 2^levels leaves, 2^(levels + 1) - 1 objects in all.
QByteArray fanningOutBinary(int levels) {
    QList<QByteArray> objects{QByteArray("\x09", 1)};
    for (int level = 1; level <= levels; ++level) {
        // An array of two one-byte references, both to the level below. With two levels, object 2
        // refers twice to object 1 and that twice to object 0: 4 leaves and 3 arrays, 7 objects in
        // all, from only 3 stored ones.
        objects.append(QByteArray("\xa2") + char(level - 1) + char(level - 1));
    }
    return handmadeBinary(objects, quint8(levels));
}

// Depth of the first branch of a tree of lists.
int depthOfFirstBranch(QVariant value) {
    // Follows the first element until it meets a leaf or an empty list, so fanningOutBinary(10)
    // gives 10. The value is a copy because the loop overwrites it.
    int depth = 0;
    while (value.typeId() == QMetaType::QVariantList && !value.toList().isEmpty()) {
        value = value.toList().first();
        ++depth;
    }
    return depth;
}

QByteArray sampleBinary() {
    // Mixes containers, numbers, a boolean, data, a date and text beyond ASCII, so that damaged
    // bytes can land in many kinds of object.
    const QVariantMap sample{
        {QStringLiteral("name"), QStringLiteral("Caf\u00e9 \U0001F600")},
        {QStringLiteral("list"), QVariantList{qint64(1), qint64(-300000), 2.5, true}},
        {QStringLiteral("blob"), QByteArray("\x00\x01\xfe\xff", 4)},
        {QStringLiteral("when"), utc(1700000000123)},
        {QStringLiteral("inner"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}},
    };
    return PropertyList::serialize(sample, PlistFormat::Binary);
}

} // namespace

class PropertyListTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each row of a data-driven one.
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void roundTripsEveryTypeInBothFormats_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expectedXml");
        QTest::addColumn<QVariant>("expectedBinary");
        // For values that must come back unchanged, type included, from both formats.
        auto same = [](const char* name, const QVariant& value) {
            QTest::newRow(name) << value << value << value;
        };
        same("string", QStringLiteral("a<b>&c \"quoted\" Caf\u00e9 \U0001F600"));
        same("empty string", QString(QLatin1String("")));
        same("zero", QVariant(qint64(0)));
        same("negative", QVariant(qint64(-5)));
        // Fits in four bytes only without a sign. Read as a signed four-byte number it would come
        // back as -1294967296.
        same("four unsigned bytes", QVariant(qint64(3000000000LL)));
        same("int64 min", QVariant(std::numeric_limits<qint64>::min()));
        same("int64 max", QVariant(std::numeric_limits<qint64>::max()));
        // Stays a quint64 because no qint64 can hold it; smaller unsigned values come back as
        // qint64, as a row below shows.
        same("above int64 max", QVariant(std::numeric_limits<quint64>::max()));
        same("real", QVariant(0.1));
        same("negative real", QVariant(-2.5e-300));
        same("true", QVariant(true));
        same("false", QVariant(false));
        same("date", QVariant(utc(1700000000000)));
        // One day before 1970, so the time is negative whether counted from 1970 or from 2001.
        same("date before 2001", QVariant(utc(-86400000)));
        same("data", QVariant(QByteArray("\x00\x01\x02\xff<>", 6)));
        same("empty data", QVariant(QByteArray()));
        same("empty dict", QVariant(QVariantMap()));
        same("empty array", QVariant(QVariantList()));
        same("nested",
             QVariant(QVariantMap{
                 {QStringLiteral("apps"),
                  QVariantList{QVariantMap{{QStringLiteral("path"), QStringLiteral("/Applications/A.app")},
                                           {QStringLiteral("size"), qint64(123456789012)}},
                               QVariantList{}}},
                 {QStringLiteral("k\u00e9y &<>"), true},
             }));
        // There is one signed integer type on reading, so the width used when writing is lost.
        QTest::newRow("int becomes qint64")
            << QVariant(int(42)) << QVariant(qint64(42)) << QVariant(qint64(42));
        QTest::newRow("string list becomes array")
            << QVariant(QStringList{QStringLiteral("a")}) << QVariant(QVariantList{QStringLiteral("a")})
            << QVariant(QVariantList{QStringLiteral("a")});
        QTest::newRow("small quint64 becomes qint64")
            << QVariant(quint64(7)) << QVariant(qint64(7)) << QVariant(qint64(7));
        // XML holds whole seconds (the start of the second, also before 2001); binary keeps milliseconds.
        QTest::newRow("date with milliseconds")
            << QVariant(utc(1700000000999)) << QVariant(utc(1700000000000)) << QVariant(utc(1700000000999));
        // Rounds down, not toward zero: -1500 becomes -2000 in XML, where plain integer division
        // would give -1000.
        QTest::newRow("date with milliseconds before 2001")
            << QVariant(utc(-1500)) << QVariant(utc(-2000)) << QVariant(utc(-1500));
    }
    void roundTripsEveryTypeInBothFormats() {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expectedXml);
        QFETCH(QVariant, expectedBinary);
        for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
            const QByteArray data = PropertyList::serialize(value, format);
            QVERIFY(!data.isEmpty());
            // parse() is not told the format, so it has to recognise it from the bytes.
            QCOMPARE(data.startsWith("bplist00"), format == PlistFormat::Binary);
            const std::optional<QVariant> parsed = PropertyList::parse(data);
            const QVariant& expected = format == PlistFormat::Xml ? expectedXml : expectedBinary;
            QVERIFY2(parsed && sameTree(*parsed, expected),
                     qPrintable(describe(parsed) + QStringLiteral(" != ") + describe(expected)));
        }
    }

    void readsUidsAsUnsigned() {
        // Built with libplist directly, since the tests have no QVariant that stands for a uid.
        plist_t array = plist_new_array();
        // The array takes ownership of the uid node, so freeing the array below frees both.
        plist_array_append_item(array, plist_new_uid(7));
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(array, &bytes, &length);
        // Copies the bytes, which must happen before the buffer is handed back to libplist on the
        // next line.
        const QByteArray data(bytes, qsizetype(length));
        plist_to_bin_free(bytes);
        plist_free(array);
        const std::optional<QVariant> parsed = PropertyList::parse(data);
        QVERIFY(parsed && sameTree(*parsed, QVariantList{QVariant(quint64(7))}));
    }

    void readsXmlAsWrittenByOthers_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QVariant>("expected");
        // Has no plist element around the dictionary, and the CDATA text must come through as
        // "<x>" without being taken for markup.
        QTest::newRow("bare root, comments, entities")
            << QByteArray("<?xml version=\"1.0\"?><!-- c --><dict>\n  <key>a&amp;b</key> "
                          "<string><![CDATA[<x>]]></string>"
                          "<key>t</key><true/></dict>\n<!-- end -->")
            << QVariant(
                   QVariantMap{{QStringLiteral("a&b"), QStringLiteral("<x>")}, {QStringLiteral("t"), true}});
        // 0x1F is 31, and white space and a plus sign are accepted. The last number is 2^64 - 1,
        // which fits only a quint64, so one list can mix both integer types.
        QTest::newRow("integers: hex, sign, spaces")
            << QByteArray("<plist><array><integer>0x1F</integer><integer> +12 </integer><integer>-0</integer>"
                          "<integer>18446744073709551615</integer></array></plist>")
            << QVariant(QVariantList{qint64(31), qint64(12), qint64(0), std::numeric_limits<quint64>::max()});
        // The element decides the type, not the digits: the result must be a double, and
        // sameTree() would refuse an integer 3.
        QTest::newRow("real written as integer")
            << QByteArray("<plist><real>3</real></plist>") << QVariant(3.0);
        // 23:13:20.5 at one hour ahead is 22:13:20.5 UTC, or 1700000000500 ms. The reader keeps
        // the fraction although the writer drops it.
        QTest::newRow("date with offset and fraction")
            << QByteArray("<plist><date>2023-11-14T23:13:20.5+01:00</date></plist>")
            << QVariant(utc(1700000000500));
        // Line breaks and tabs are skipped: AAEC decodes to 00 01 02 and /w== to FF.
        QTest::newRow("data over several lines")
            << QByteArray("<plist><data>\n\tAAEC\n\t/w==\n</data></plist>")
            << QVariant(QByteArray("\x00\x01\x02\xff", 4));
    }
    void readsXmlAsWrittenByOthers() {
        QFETCH(QByteArray, xml);
        QFETCH(QVariant, expected);
        const std::optional<QVariant> parsed = PropertyList::parse(xml);
        QVERIFY2(parsed && sameTree(*parsed, expected),
                 qPrintable(describe(parsed) + QStringLiteral(" != ") + describe(expected)));
    }

    void rejectsMalformedInput_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("signature only") << QByteArray("bplist00");
        QTest::newRow("text") << QByteArray("hello, world");
        QTest::newRow("empty plist") << QByteArray("<plist></plist>");
        QTest::newRow("two values") << QByteArray("<plist><true/><false/></plist>");
        QTest::newRow("key without value") << QByteArray("<plist><dict><key>a</key></dict></plist>");
        QTest::newRow("value without key") << QByteArray("<plist><dict><string>a</string></dict></plist>");
        QTest::newRow("unknown element") << QByteArray("<plist><set/></plist>");
        QTest::newRow("stray text") << QByteArray("<plist><array>x<true/></array></plist>");
        QTest::newRow("element in string") << QByteArray("<plist><string>a<b/></string></plist>");
        QTest::newRow("bad integer") << QByteArray("<plist><integer>12abc</integer></plist>");
        // This is 2^64, one more than the largest quint64, so it must be refused instead of
        // wrapping round to 0.
        QTest::newRow("integer too large")
            << QByteArray("<plist><integer>18446744073709551616</integer></plist>");
        // Well formed as text, but February has no 30th day.
        QTest::newRow("bad date") << QByteArray("<plist><date>2023-02-30T00:00:00Z</date></plist>");
        QTest::newRow("bad base64") << QByteArray("<plist><data>@@@@</data></plist>");
        QTest::newRow("unclosed") << QByteArray("<plist><dict><key>a</key><string>b</string>");
        // A reader that recursed once per element without a bound could run out of stack here,
        // long before it noticed the missing end tags.
        QTest::newRow("nested too deep") << QByteArray("<plist>") + QByteArray("<array>").repeated(100000);
        QTest::newRow("binary null") << handmadeBinary({QByteArray("\x00", 1)});
        // Object 0 is an array whose single reference is 0, so expanding it would never end.
        QTest::newRow("binary array containing itself") << handmadeBinary({QByteArray("\xa1\x00", 2)});
        // The loop is indirect: array 0 holds dictionary 1, whose key is string 2 and whose value
        // is array 0 again. A check of an object against itself alone would miss it.
        QTest::newRow("binary cycle through a dict") << handmadeBinary(
            {QByteArray("\xa1\x01", 2), QByteArray("\xd1\x02\x00", 3), QByteArray("\x51k", 2)});
        // Object 1, the integer 5, serves as both key and value; as a value it would be fine, but
        // a key must be a string.
        QTest::newRow("binary integer key")
            << handmadeBinary({QByteArray("\xd1\x01\x01", 3), QByteArray("\x10\x05", 2)});
        // Refers to object 9 in a list that has only object 0.
        QTest::newRow("binary reference past the table") << handmadeBinary({QByteArray("\xa1\x09", 2)});
        // Claims 127 bytes of text while the whole file is shorter than that.
        QTest::newRow("binary string longer than the data") << handmadeBinary({QByteArray("\x5f\x10\x7f"
                                                                                          "abc",
                                                                                          6)});
        // The one object is valid, but the trailer names object 3 as the top.
        QTest::newRow("binary top past the objects") << handmadeBinary({QByteArray("\x09", 1)}, 3);
        QByteArray hugeCount = handmadeBinary({QByteArray("\x09", 1)});
        // The trailer starts 32 bytes before the end, and its byte 8 is the highest of the object
        // count. A reader that reserved memory by this count before comparing it with the file's
        // length would fail at once.
        hugeCount[hugeCount.size() - 32 + 8] = char(0x7f); // object count near 2^63
        QTest::newRow("binary huge object count") << hugeCount;
    }
    void rejectsMalformedInput() {
        QFETCH(QByteArray, data);
        const std::optional<QVariant> parsed = PropertyList::parse(data);
        QVERIFY2(!parsed, qPrintable(describe(parsed)));
    }

    // Shared containers decode once, but the tree they stand for is counted in full: past
    // 262,144 objects (in a file this short) the read fails as a malformed one does.
    void sharedContainersExpandWithinABudget_data() {
        // The object count for each row is 2^(levels + 1) - 1, so each extra level doubles it.
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("readable");
        QTest::newRow("10 levels, 2,047 objects") << 10 << true;
        // 2^18 - 1 is 262,143, one below the limit, so this row and the next enclose it as closely
        // as this shape allows.
        QTest::newRow("17 levels, 262,143 objects: the most that fit") << 17 << true;
        QTest::newRow("18 levels, 524,287 objects") << 18 << false;
        QTest::newRow("20 levels, a million leaves from about 120 bytes") << 20 << false;
    }
    void sharedContainersExpandWithinABudget() {
        QFETCH(int, levels);
        QFETCH(bool, readable);
        const QByteArray data = fanningOutBinary(levels);
        // Guards the test itself: the budget grows with the file, so the input must stay small for
        // the smallest budget to apply. Even 20 levels take only 122 bytes.
        QVERIFY(data.size() < 200);
        const std::optional<QVariant> parsed = PropertyList::parse(data);
        QCOMPARE(parsed.has_value(), readable);
        if (readable) {
            // A result cut off at some depth would also count as a value, so the full depth is
            // checked.
            QCOMPARE(depthOfFirstBranch(*parsed), levels);
        }
    }

    // The budget grows with the file: an array of 300,000 references to one string is a
    // legitimate list longer than the smallest budget.
    void manyReferencesToOneValueAreRead() {
        constexpr int kCount = 300000;
        // The marker bytes announce a count held in four bytes, then come 300,000 one-byte
        // references, each to object 1, the string.
        const QByteArray array = QByteArray("\xaf\x12") + bigEndian(kCount, 4) + QByteArray(kCount, '\x01');
        // Needs four-byte offsets: the string starts after the signature and the 300,006 bytes of
        // the array, at 300,014.
        const std::optional<QVariant> parsed =
            PropertyList::parse(handmadeBinary({array, QByteArray("\x51x")}, 0, 4));
        QVERIFY(parsed && parsed->typeId() == QMetaType::QVariantList);
        const QVariantList list = parsed->toList();
        QCOMPARE(list.size(), kCount);
        QCOMPARE(list.last(), QVariant(QStringLiteral("x")));
    }

    // Every prefix of a valid file, and files with random bytes changed, must fail cleanly or
    // give some value, never read out of bounds (this runs under AddressSanitizer).
    void survivesTruncatedAndCorruptedFiles() {
        // Both samples must be readable before they are damaged; otherwise the refusals below
        // would prove nothing.
        const QByteArray binary = sampleBinary();
        QVERIFY(PropertyList::parse(binary).has_value());
        const QByteArray xml = PropertyList::serialize(*PropertyList::parse(binary), PlistFormat::Xml);
        QVERIFY(PropertyList::parse(xml).has_value());
        // A binary list is read from its trailer at the very end, so every shorter prefix must be
        // refused, and not merely survived.
        for (qsizetype length = 0; length < binary.size(); ++length) {
            QVERIFY2(!PropertyList::parse(binary.left(length)), qPrintable(QString::number(length)));
        }
        // Stops at the closing plist tag. From there on the value itself is complete, and the test
        // makes no demand on such prefixes.
        for (qsizetype length = 0; length < xml.indexOf("</plist>"); ++length) {
            QVERIFY2(!PropertyList::parse(xml.left(length)), qPrintable(QString::number(length)));
        }
        // The fixed seed gives the same inputs in each run, so a failure can be repeated.
        QRandomGenerator random(20240601);
        for (int round = 0; round < 20000; ++round) {
            // One round in four damages the XML, so 5,000 rounds go to XML and 15,000 to binary.
            QByteArray corrupted = round % 4 == 0 ? xml : binary;
            const int changes = 1 + random.bounded(4);
            for (int i = 0; i < changes; ++i) {
                // Leaves the first eight bytes alone, so a binary sample keeps its signature and
                // the damage reaches the code behind the format check. The change may hit the same
                // place twice or write the same byte again, so the result is not checked.
                corrupted[random.bounded(8, int(corrupted.size()))] = char(random.bounded(256));
            }
            (void)PropertyList::parse(corrupted);
        }
        for (int round = 0; round < 2000; ++round) {
            QByteArray noise(random.bounded(1, 300), '\0');
            for (char& byte : noise) {
                byte = char(random.bounded(256));
            }
            if (round % 2 == 0) {
                // Half of the noise gets a signature, or it would seldom be taken for a binary
                // list. Noise shorter than eight bytes becomes the bare signature.
                noise.replace(0, 8, "bplist00");
            }
            (void)PropertyList::parse(noise);
        }
    }

    void refusesValuesWithoutAPropertyListForm_data() {
        QTest::addColumn<QVariant>("value");
        // Tells whether the binary format refuses the value as well; XML must refuse each of them.
        QTest::addColumn<bool>("binaryToo");
        QTest::newRow("invalid") << QVariant() << true;
        QTest::newRow("url") << QVariant(QUrl(QStringLiteral("https://example.org"))) << true;
        // One unwritable element makes the whole list fail; it is not left out quietly.
        QTest::newRow("inside a list") << QVariant(QVariantList{qint64(1), QVariant()}) << true;
        QTest::newRow("inside a dict")
            << QVariant(QVariantMap{{QStringLiteral("u"), QUrl(QStringLiteral("file:///tmp"))}}) << true;
        // Passed on as a C string, this text would end at the NUL and be stored as just "a".
        QTest::newRow("string with NUL")
            << QVariant(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << true;
        QTest::newRow("key with NUL") << QVariant(QVariantMap{{QString(QChar(0)), true}}) << true;
        QTest::newRow("invalid date") << QVariant(QDateTime()) << true;
        // Lies in 2071. The QDateTime is valid, so the refusal is due to the range and not to the
        // date itself.
        QTest::newRow("date after 2069") << QVariant(utc(3200000000000)) << true;
        // XML 1.0 does not allow this character even in escaped form, whereas a binary string can
        // hold it.
        QTest::newRow("control character (XML only)") << QVariant(QStringLiteral("bell\x07")) << false;
    }
    void refusesValuesWithoutAPropertyListForm() {
        QFETCH(QVariant, value);
        QFETCH(bool, binaryToo);
        QVERIFY(PropertyList::serialize(value, PlistFormat::Xml).isEmpty());
        // The comparison works both ways: where binaryToo is false, binary output must be
        // produced.
        QCOMPARE(PropertyList::serialize(value, PlistFormat::Binary).isEmpty(), binaryToo);
    }

    void booleanRules_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("YES") << QVariant(QStringLiteral("YES")) << true;
        QTest::newRow("yes") << QVariant(QStringLiteral("yes")) << true;
        QTest::newRow("Yes") << QVariant(QStringLiteral("Yes")) << true;
        QTest::newRow("true string") << QVariant(QStringLiteral("true")) << true;
        QTest::newRow("TRUE string") << QVariant(QStringLiteral("TRUE")) << true;
        // QVariant's own toBool() would give true here, as it would for "y" and "1abc", since it
        // takes only empty text, "0" and "false" as false. The rules tested here are stricter.
        QTest::newRow("NO") << QVariant(QStringLiteral("NO")) << false;
        QTest::newRow("false string") << QVariant(QStringLiteral("false")) << false;
        QTest::newRow("y") << QVariant(QStringLiteral("y")) << false;
        QTest::newRow("empty string") << QVariant(QString()) << false;
        // Text that is a number counts as true when it is not zero, whatever its sign.
        QTest::newRow("numeric string") << QVariant(QStringLiteral("2")) << true;
        QTest::newRow("negative numeric string") << QVariant(QStringLiteral("-1")) << true;
        QTest::newRow("zero string") << QVariant(QStringLiteral("0")) << false;
        // The whole text has to be a number; leading digits are not enough.
        QTest::newRow("number with text") << QVariant(QStringLiteral("1abc")) << false;
        QTest::newRow("one") << QVariant(qint64(1)) << true;
        QTest::newRow("zero") << QVariant(qint64(0)) << false;
        QTest::newRow("large unsigned") << QVariant(std::numeric_limits<quint64>::max()) << true;
        // Must be compared with zero as a real, because cutting it to an integer first would give
        // 0 and so false.
        QTest::newRow("fraction") << QVariant(0.25) << true;
        QTest::newRow("zero real") << QVariant(0.0) << false;
        QTest::newRow("missing") << QVariant() << false;
        // The bytes would read as "1", but data is not treated as text.
        QTest::newRow("data") << QVariant(QByteArray("1")) << false;
        QTest::newRow("dict") << QVariant(QVariantMap{{QStringLiteral("a"), true}}) << false;
    }
    void booleanRules() {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        QCOMPARE(PropertyList::toBool(value), expected);
    }

    void filesRoundTripAndFailCleanly() {
        const QString folder = qor::test::session().base + QStringLiteral("/plist-files");
        qor::test::makeFolder(folder);
        const QString path = folder + QStringLiteral("/a.plist");
        const QVariantMap value{{QStringLiteral("k"), qint64(1)}};
        // Both rounds use the same path, so the second also checks that an existing file is
        // replaced.
        for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
            QVERIFY(PropertyList::writeFile(path, value, format));
            const std::optional<QVariant> read = PropertyList::readFile(path);
            QVERIFY(read && sameTree(*read, value));
        }
        QVERIFY(!PropertyList::readFile(folder + QStringLiteral("/missing.plist")));
        QVERIFY(!PropertyList::readFile(folder));
        QVERIFY(
            !PropertyList::readFile(qor::test::writeFile(folder + QStringLiteral("/text"), "not a plist")));
        // Missing parent folders are not created.
        QVERIFY(!PropertyList::writeFile(folder + QStringLiteral("/no/such/folder.plist"), value,
                                         PlistFormat::Xml));
        // Depends on the check above having made "text" a regular file, which cannot hold a child.
        QVERIFY(
            !PropertyList::writeFile(folder + QStringLiteral("/text/child.plist"), value, PlistFormat::Xml));
        // A value that cannot be written leaves the existing file alone.
        QVERIFY(!PropertyList::writeFile(path, QVariant(), PlistFormat::Binary));
        // Still the value from the binary round of the loop, the last successful write.
        const std::optional<QVariant> kept = PropertyList::readFile(path);
        QVERIFY(kept && sameTree(*kept, value));
    }

    // The write puts a new file at the path: a link there is replaced, and the file it names
    // is never written (as root, a link to a device would otherwise replace the device).
    void writeFileReplacesALinkNotItsTarget() {
        // Qt replaces the X's with a unique name and deletes the folder when this object goes out
        // of scope.
        QTemporaryDir folder(qor::test::session().base + QStringLiteral("/plist-link-XXXXXX"));
        QVERIFY(folder.isValid());
        const QString target = qor::test::writeFile(folder.filePath(QStringLiteral("target")), "untouched");
        const QString path = folder.filePath(QStringLiteral("linked.plist"));
        QVERIFY(QFile::link(target, path));
        const QVariantMap value{{QStringLiteral("k"), qint64(1)}};
        QVERIFY(PropertyList::writeFile(path, value, PlistFormat::Binary));
        // Reading the value back would succeed through a link as well, so the link's absence and
        // the target's content are checked separately.
        QVERIFY(!QFileInfo(path).isSymLink());
        const std::optional<QVariant> read = PropertyList::readFile(path);
        QVERIFY(read && sameTree(*read, value));
        QFile untouched(target);
        QVERIFY(untouched.open(QIODevice::ReadOnly));
        QCOMPARE(untouched.readAll(), QByteArray("untouched"));
    }

    // Only a regular file is opened: a FIFO with no writer would block a plain open for ever,
    // and /dev/zero would be read without end.
    void readFileRefusesWhatIsNotAFile_data() {
        QTest::addColumn<QString>("name"); // in the test folder, or an absolute path
        QTest::newRow("fifo") << QStringLiteral("fifo");
        // The links show that the decision must rest on what a path finally leads to, not on the
        // entry itself.
        QTest::newRow("link to a fifo") << QStringLiteral("fifo-link");
        QTest::newRow("endless device") << QStringLiteral("/dev/zero");
        QTest::newRow("link to an endless device") << QStringLiteral("zero-link");
    }
    void readFileRefusesWhatIsNotAFile() {
        QFETCH(QString, name);
        // A folder for each row, so mkfifo() does not meet a FIFO left by the row before, which
        // would make it fail.
        QTemporaryDir folder(qor::test::session().base + QStringLiteral("/plist-special-XXXXXX"));
        QVERIFY(folder.isValid());
        const QString fifo = folder.filePath(QStringLiteral("fifo"));
        // No process opens the other end, so a blocking open in readFile() would hang this test.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, folder.filePath(QStringLiteral("fifo-link"))));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), folder.filePath(QStringLiteral("zero-link"))));
        // An absolute name is used as it stands; the others are looked up in the temporary folder.
        QVERIFY(!PropertyList::readFile(name.startsWith(QLatin1Char('/')) ? name : folder.filePath(name)));
    }
};

QOR_TEST_MAIN(PropertyListTest)
#include "PropertyList_test.moc"
