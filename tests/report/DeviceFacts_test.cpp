/*
 * Checks how qor::DeviceFacts turns USB registry values, diskutil dictionaries and profiler
 * reports into device labels, and which devices it leaves out. Nearly every test is a table: a
 * slot ending in _data fills the rows, and the slot of the same name without the suffix fetches
 * one row by column name, calls the function and compares. A QFETCH type must match the type its
 * column was added with, or the test aborts. Recorded reports come from fixtures under report/,
 * and the truncated rows are cut from those same recordings.
 */
#include "report/DeviceFacts.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QJsonDocument>

using qor::DeviceFacts;

namespace {

QByteArray fixture(const QString& name) {
    return qor::test::staticFixture(QStringLiteral("report/") + name);
}

// Text that does not parse, or whose top level is not an object, gives an empty map without an
// error. A typing slip in a row's JSON would therefore quietly test an empty map.
QVariantMap map(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

} // namespace

// The class has no fields, so no test depends on what another one left behind and each can be run
// alone.
class DeviceFactsTest : public QObject {
    Q_OBJECT

private slots:
    // Class and vendor are QVariant columns so that a row can tell an absent value, QVariant(),
    // from a present zero, QVariant(0).
    void registrySkipRules_data() {
        QTest::addColumn<QVariant>("deviceClass");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QVariant>("vendor");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("hub class") << QVariant(9) << "Some Device" << QVariant(0x1234) << true;
        // Same device as the row above, but the class is text. QVariant("9").toInt() would give 9,
        // so a rule that converts without looking at the type breaks this row.
        QTest::newRow("hub class as text is no number")
            << QVariant("9") << "Some Device" << QVariant(0x1234) << false;
        // Class 0 and no vendor: the product text alone is enough to skip the device.
        QTest::newRow("root hub") << QVariant(0) << "USB3.0 root hub" << QVariant() << true;
        QTest::newRow("host controller") << QVariant() << "xHCI Host Controller" << QVariant(0x1d6b) << true;
        QTest::newRow("apple keyboard") << QVariant(0) << "Magic Keyboard" << QVariant(0x05ac) << true;
        // 0x105ac & 0xffff is 0x05ac, the vendor value of the other Apple rows. The extra high bit
        // must not keep the device from being skipped.
        QTest::newRow("apple, 32-bit vendor value")
            << QVariant(0) << "Apple T2 Bus" << QVariant(0x105ac) << true;
        // The vendor value alone does not skip a device: with the same 0x05ac, "Magic Keyboard" is
        // skipped and "iPhone" is kept.
        QTest::newRow("apple, none of the words") << QVariant(0) << "iPhone" << QVariant(0x05ac) << false;
        QTest::newRow("apple without product") << QVariant(0) << "" << QVariant(0x05ac) << true;
        QTest::newRow("other vendor") << QVariant(0) << "Ultra" << QVariant(0x0781) << false;
        // Together with the Apple row that has no product, this shows that an empty product is
        // skipped under either vendor.
        QTest::newRow("other vendor, no product") << QVariant(0) << "" << QVariant(0x0781) << true;
        // "Keyboard" counts against a device only along with the Apple vendor value; without a
        // vendor it is kept.
        QTest::newRow("no vendor") << QVariant() << "Keyboard" << QVariant() << false;
    }
    void registrySkipRules() {
        QFETCH(QVariant, deviceClass);
        QFETCH(QString, product);
        QFETCH(QVariant, vendor);
        QFETCH(bool, skipped);
        // Passes an absent value as nullopt. Wrapping the invalid QVariant itself would make an
        // optional that claims to hold a value.
        const auto optional = [](const QVariant& value) {
            return value.isValid() ? std::optional<QVariant>(value) : std::nullopt;
        };
        QCOMPARE(DeviceFacts::shouldSkipRegistryDevice(optional(deviceClass), product, optional(vendor)),
                 skipped);
    }

    void registryLabels_data() {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("label");
        // The vendor is looked for without regard to case: "sandisk" is found in "SanDisk Ultra",
        // so it is not added a second time.
        QTest::newRow("vendor in product") << "SanDisk Ultra"
                                           << "sandisk"
                                           << "SanDisk Ultra";
        QTest::newRow("vendor apart") << "Ultra"
                                      << "SanDisk"
                                      << "Ultra (SanDisk)";
        // An empty vendor must not leave empty parentheses, as in "Ultra ()".
        QTest::newRow("no vendor") << "Ultra"
                                   << ""
                                   << "Ultra";
    }
    void registryLabels() {
        QFETCH(QString, product);
        QFETCH(QString, vendor);
        QFETCH(QString, label);
        QCOMPARE(DeviceFacts::registryLabel(product, vendor), label);
    }

    // The maker is the run of letters at the start of the name. "SanDisk Ultra Media" stops at the
    // space, "WD10EZEX" stops at the 1 and gives "WD", and "2TB Drive Media" has no letters in
    // front, so it gives an empty text.
    void makerFromRegistryName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("maker");
        QTest::newRow("media suffix") << "SanDisk Ultra Media"
                                      << "SanDisk";
        QTest::newRow("leading digit") << "2TB Drive Media"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("letters then digits") << "WD10EZEX"
                                             << "WD";
    }
    void makerFromRegistryName() {
        QFETCH(QString, name);
        QFETCH(QString, maker);
        QCOMPARE(DeviceFacts::usbManufacturerFromRegistryName(name), maker);
    }

    // The label column has two uses: it is the result expected for the partition list built in the
    // test, and a non-empty label also turns on the fallback checks there.
    void diskutilLabels_data() {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("label");
        QTest::newRow("volume and maker")
            << QVariantMap{{"BusProtocol", "USB"}, {"IORegistryEntryName", "SanDisk Ultra Media"}}
            << "STICK (SanDisk)";
        // "1TB Media" yields no maker, so the volume name stands without parentheses.
        QTest::newRow("maker begins with a digit")
            << QVariantMap{{"BusProtocol", "USB"}, {"IORegistryEntryName", "1TB Media"}} << "STICK";
        // The protocol is compared with its case: "usb" is not "USB", and the label stays empty.
        QTest::newRow("not exactly USB")
            << QVariantMap{{"BusProtocol", "usb"}, {"IORegistryEntryName", "X Media"}} << "";
        QTest::newRow("no info") << QVariantMap{} << "";
    }
    void diskutilLabels() {
        QFETCH(QVariantMap, info);
        QFETCH(QString, label);
        // The EFI partition comes first but must be passed over, so that the label is built from
        // STICK.
        const QVariantMap stick = map(R"({"Partitions": [{"VolumeName": "EFI"}, {"VolumeName": "STICK"}]})");
        QCOMPARE(DeviceFacts::diskutilLabel(stick, info), label);
        const QVariantMap bare = map(R"({"Partitions": [{"VolumeName": ""}]})");
        // Without a volume name the label falls back to the registry name, then to the media name.
        // Rows with an empty label are not USB disks, so no fallback applies to them.
        if (!label.isEmpty()) {
            QVariantMap named = info;
            // The fallback uses the registry name whole, for example "SanDisk Ultra Media", with
            // no maker cut out or added.
            QCOMPARE(DeviceFacts::diskutilLabel(bare, named), named.value("IORegistryEntryName").toString());
            named.remove("IORegistryEntryName");
            named.insert("MediaName", "Medium");
            QCOMPARE(DeviceFacts::diskutilLabel(bare, named), "Medium");
        }
    }

    void profilerJSON() {
        // Lists compare element by element, so the order of the labels counts too, and a hub is
        // expected among them. The parentheses around the list keep the macro from splitting it at
        // its commas.
        QCOMPARE(DeviceFacts::usbLabelsFromProfilerJSON(fixture("profiler-usb.json")),
                 (QStringList{"USB3.1 Hub (Generic)", "STICK (SanDisk)", "USB Receiver (Logitech)",
                              "Logitech Mouse"}));
    }

    void profilerJSONThatIsBroken_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << fixture("profiler-usb.json").left(200);
        QTest::newRow("array") << QByteArray("[1, 2]");
        // This and the next row are valid JSON with a wrong type at one level: first an object in
        // place of the outer list, then a string in place of the inner one. Parsing succeeds, so
        // the types have to be checked on the way down.
        QTest::newRow("wrong shapes") << QByteArray(R"({"SPUSBDataType": {"_items": []}})");
        QTest::newRow("items not a list") << QByteArray(R"({"SPUSBDataType": [{"_items": "x"}]})");
    }
    void profilerJSONThatIsBroken() {
        QFETCH(QByteArray, json);
        QVERIFY(DeviceFacts::usbLabelsFromProfilerJSON(json).isEmpty());
    }

    void builtInEntries_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("builtIn");
        QTest::newRow("Yes text") << QByteArray(R"({"Built-in_Device": "yes"})") << true;
        QTest::newRow("No text") << QByteArray(R"({"Built-in_Device": "No"})") << false;
        // The presence of "Built-in_Device" decides, not its value: its "No" wins although
        // "Built-in" is true.
        QTest::newRow("first key decides")
            << QByteArray(R"({"Built-in_Device": "No", "Built-in": true})") << false;
        QTest::newRow("second key") << QByteArray(R"({"Built-in": 1})") << true;
        QTest::newRow("neither") << QByteArray(R"({"_name": "x"})") << false;
        // A list does not count as true, even though it is not empty and holds a 1.
        QTest::newRow("a list") << QByteArray(R"({"Built-in": [1]})") << false;
    }
    void builtInEntries() {
        QFETCH(QByteArray, entry);
        QFETCH(bool, builtIn);
        QCOMPARE(DeviceFacts::isUSBProfilerEntryBuiltIn(map(entry)), builtIn);
    }

    void profilerText() {
        // Headings are every line that ends in ":" without ": ", so "USB" and "Media" are labels.
        QCOMPARE(DeviceFacts::usbLabelsFromProfilerText(QString::fromUtf8(fixture("profiler-usb.txt"))),
                 (QStringList{"USB", "Ultra (SanDisk)", "Media", "STICK", "USB Receiver (Logitech)",
                              "Card Reader"}));
        QVERIFY(DeviceFacts::usbLabelsFromProfilerText("").isEmpty());
        // One label is expected from two headings: "Reader" yields none. "Slot: A:" loses just its
        // last colon and keeps the inner one, and the Manufacturer line below it supplies the text
        // in parentheses.
        const QString subname = "Reader:\n                Slot: A:\n    Manufacturer: Acme\n";
        QCOMPARE(DeviceFacts::usbLabelsFromProfilerText(subname), QStringList{"Slot: A (Acme)"});
    }

    // Input that names no device gives the word "None", whether it is empty, cut off, of the wrong
    // shape or simply without devices.
    void thunderbolt_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("summary");
        QTest::newRow("recorded") << QString::fromUtf8(fixture("profiler-thunderbolt.json"))
                                  << "CalDigit TS3, LaCie Rugged, Studio Display";
        QTest::newRow("empty") << ""
                               << "None";
        QTest::newRow("truncated") << QString::fromUtf8(fixture("profiler-thunderbolt.json").left(120))
                                   << "None";
        // The bus has a name, but a bus is not a connected device, so "bus" must not appear in the
        // summary.
        QTest::newRow("no ports") << R"({"SPThunderboltDataType": [{"_name": "bus"}]})"
                                  << "None";
        QTest::newRow("array") << "[]"
                               << "None";
    }
    void thunderbolt() {
        QFETCH(QString, json);
        QFETCH(QString, summary);
        QCOMPARE(DeviceFacts::thunderboltSummaryFromJSON(json), summary);
    }
};

QOR_TEST_GUI_MAIN(DeviceFactsTest)
#include "DeviceFacts_test.moc"
