/*
 * Checks how the supplies under /sys/class/power_supply become power source descriptions, which
 * are maps with keys such as "Current Capacity" and "Power Source State". A table row holds the
 * files to write and the full list of maps expected from them. The test writes the files to a
 * HostRoot, calls powerSources() and compares the lists as a whole, so an extra key, a missing key
 * or another order fails. Adapters shape the state of the batteries but are not listed themselves.
 */
#include "platform/host/PowerSources.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"

using qor::test::HostFiles;
using qor::test::HostRoot;

namespace {

// The attribute files of one supply under /sys/class/power_supply/<name>/.
HostFiles supply(const QString& name, const QList<QPair<QString, QByteArray>>& attributes) {
    HostFiles files;
    for (const auto& [attribute, value] : attributes) {
        // The line break at the end mirrors sysfs, so the reader has to strip it before comparing
        // words or parsing numbers.
        files.append({QStringLiteral("/sys/class/power_supply/%1/%2").arg(name, attribute), value + '\n'});
    }
    return files;
}

} // namespace

class PowerSourcesTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void sourcesDescribeBatteriesAndUPSes_data() {
        QTest::addColumn<HostFiles>("files");
        QTest::addColumn<QList<QVariantMap>>("expected");
        // Builds the expected map of one source. A negative capacity means that the charge is
        // unknown.
        const auto battery = [](const QString& name, int capacity, bool present, bool charging,
                                const QString& state,
                                const QString& type = QStringLiteral("InternalBattery")) {
            QVariantMap description{{QStringLiteral("Name"), name},
                                    {QStringLiteral("Type"), type},
                                    {QStringLiteral("Is Present"), present},
                                    {QStringLiteral("Max Capacity"), 100},
                                    {QStringLiteral("Is Charging"), charging},
                                    {QStringLiteral("Power Source State"), state}};
            // An unknown charge leaves the key out; a 0 would claim an empty battery.
            if (capacity >= 0) {
                description.insert(QStringLiteral("Current Capacity"), capacity);
            }
            return description;
        };
        const QString ac = QStringLiteral("AC Power");
        const QString onBattery = QStringLiteral("Battery Power");
        // A mains adapter, with "1" for plugged in and "0" for unplugged.
        const auto adapter = [](const QByteArray& online) {
            return supply(QStringLiteral("AC"),
                          {{QStringLiteral("type"), "Mains"}, {QStringLiteral("online"), online}});
        };

        // The adapter is offline and the battery discharges, so the state is battery power. The
        // capacity file is taken as it is: 57.
        QTest::newRow("laptop unplugged")
            << adapter("0") + supply(QStringLiteral("BAT0"), {{QStringLiteral("type"), "Battery"},
                                                              {QStringLiteral("present"), "1"},
                                                              {QStringLiteral("status"), "Discharging"},
                                                              {QStringLiteral("capacity"), "57"}})
            << QList<QVariantMap>{battery(QStringLiteral("BAT0"), 57, true, false, onBattery)};
        // Without a capacity file the charge comes from the energy figures: 33000000 / 44000000 is
        // 75 percent. There is no "present" file either, and the battery then counts as present.
        QTest::newRow("charging from energy figures")
            << adapter("1") + supply(QStringLiteral("BAT0"), {{QStringLiteral("type"), "Battery"},
                                                              {QStringLiteral("status"), "Charging"},
                                                              {QStringLiteral("energy_now"), "33000000"},
                                                              {QStringLiteral("energy_full"), "44000000"}})
            << QList<QVariantMap>{battery(QStringLiteral("BAT0"), 75, true, true, ac)};
        // 2999 / 3000 is 99.97 percent, which must round to 100; cutting off the fraction would
        // leave a full battery at 99. A full battery on AC is not charging.
        QTest::newRow("full on AC from charge figures")
            << adapter("1") + supply(QStringLiteral("BAT1"), {{QStringLiteral("type"), "Battery"},
                                                              {QStringLiteral("status"), "Full"},
                                                              {QStringLiteral("charge_now"), "2999"},
                                                              {QStringLiteral("charge_full"), "3000"}})
            << QList<QVariantMap>{battery(QStringLiteral("BAT1"), 100, true, false, ac)};
        // There is no adapter entry here, so "Full" alone has to lead to AC power.
        QTest::newRow("capacity above 100 is kept at 100")
            << supply(QStringLiteral("BAT0"), {{QStringLiteral("type"), "Battery"},
                                               {QStringLiteral("status"), "Full"},
                                               {QStringLiteral("capacity"), "104"}})
            << QList<QVariantMap>{battery(QStringLiteral("BAT0"), 100, true, false, ac)};
        // An empty bay still gives an entry, marked as not present and without a charge, instead
        // of vanishing from the list.
        QTest::newRow("battery bay empty")
            << adapter("1") + supply(QStringLiteral("BAT0"), {{QStringLiteral("type"), "Battery"},
                                                              {QStringLiteral("present"), "0"},
                                                              {QStringLiteral("status"), "Unknown"}})
            << QList<QVariantMap>{battery(QStringLiteral("BAT0"), -1, false, false, ac)};
        // With no mains supply to ask, "Discharging" means battery power and "Not charging" means
        // AC power. Each battery is judged by its own status, so the two differ, and neither has a
        // charge figure.
        QTest::newRow("no adapter: the status decides")
            << supply(QStringLiteral("BAT0"),
                      {{QStringLiteral("type"), "Battery"}, {QStringLiteral("status"), "Discharging"}}) +
                   supply(QStringLiteral("BAT1"),
                          {{QStringLiteral("type"), "Battery"}, {QStringLiteral("status"), "Not charging"}})
            << QList<QVariantMap>{battery(QStringLiteral("BAT0"), -1, true, false, onBattery),
                                  battery(QStringLiteral("BAT1"), -1, true, false, ac)};
        // The mouse battery is dropped for its "Device" scope although its type is Battery, and
        // the USB port for its type. The UPS is treated like a battery but keeps "UPS" as its
        // type.
        QTest::newRow("UPS, and peripherals and USB ports left out")
            << supply(QStringLiteral("hid-mouse-battery"), {{QStringLiteral("type"), "Battery"},
                                                            {QStringLiteral("scope"), "Device"},
                                                            {QStringLiteral("capacity"), "10"}}) +
                   supply(QStringLiteral("ucsi-source-psy-1"),
                          {{QStringLiteral("type"), "USB"}, {QStringLiteral("online"), "0"}}) +
                   supply(QStringLiteral("ups"), {{QStringLiteral("type"), "UPS"},
                                                  {QStringLiteral("status"), "Discharging"},
                                                  {QStringLiteral("capacity"), "90"}})
            << QList<QVariantMap>{
                   battery(QStringLiteral("ups"), 90, true, false, onBattery, QStringLiteral("UPS"))};
        // Every way to a charge is closed: the capacity is negative, a full energy of 0 would mean
        // dividing by zero, and the charge figure is no number and has no full value beside it.
        // The battery itself is still reported.
        QTest::newRow("garbage figures leave the capacity out")
            << supply(QStringLiteral("BAT0"), {{QStringLiteral("type"), "Battery"},
                                               {QStringLiteral("status"), "Discharging"},
                                               {QStringLiteral("capacity"), "-3"},
                                               {QStringLiteral("energy_now"), "5"},
                                               {QStringLiteral("energy_full"), "0"},
                                               {QStringLiteral("charge_now"), "\xff\xfe"}})
            << QList<QVariantMap>{battery(QStringLiteral("BAT0"), -1, true, false, onBattery)};
        // An adapter is no power source of its own, so the list is empty. The test still demands a
        // value, since an empty list is a valid answer.
        QTest::newRow("desktop with only AC") << adapter("1") << QList<QVariantMap>{};
        // The .keep file just makes the folder exist and must not be taken for a supply.
        QTest::newRow("class folder without supplies")
            << HostFiles{{QStringLiteral("/sys/class/power_supply/.keep"), ""}} << QList<QVariantMap>{};
    }
    void sourcesDescribeBatteriesAndUPSes() {
        QFETCH(HostFiles, files);
        QFETCH(QList<QVariantMap>, expected);
        HostRoot root;
        root.writeAll(files);
        const auto sources = qor::host::powerSources();
        // Checked before the list is read, because an empty optional stands for a failed read and
        // has no list to compare.
        QVERIFY(sources.has_value());
        QCOMPARE(*sources, expected);
    }

    void withoutTheClassFolderThereIsNothing() {
        HostRoot root;
        QVERIFY(!qor::host::powerSources().has_value());
        // A plain file in place of the folder can't be listed, so it must give nothing, just like
        // the missing folder above and unlike an empty one.
        root.write(QStringLiteral("/sys/class/power_supply"), "not a folder");
        QVERIFY(!qor::host::powerSources().has_value());
    }
};

QOR_TEST_MAIN(PowerSourcesTest)
#include "PowerSources_test.moc"
