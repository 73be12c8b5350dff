/*
 * Checks the lookup that presents the USB devices of /sys as registry entries with properties. A
 * match returns handles, the handles are used to ask for properties, and each is released at the
 * end. The tests put a small device tree below a HostRoot, so the result does not depend on what
 * is plugged in.
 */
#include "platform/host/IORegistry.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"

using qor::host::ioObjectRelease;
using qor::host::ioRegistryEntryProperty;
using qor::host::ioServiceMatching;
using qor::test::HostRoot;

namespace {

const QString kDevices = QStringLiteral("/sys/bus/usb/devices/");

// A root hub, a stick with every attribute, its interface and a device without names.
void writeUsbTree(const HostRoot& host) {
    // The values end in a newline, as sysfs writes them. The spaces around "Ultra" and the "zz"
    // that is no number are there for the checks on trimming and on parsing.
    host.writeAll({
        {kDevices + "usb1/idVendor", "1d6b\n"},
        {kDevices + "usb1/bDeviceClass", "09\n"},
        {kDevices + "usb1/product", "xHCI Host Controller\n"},
        {kDevices + "usb1/manufacturer", "Linux 6.1.0 xhci-hcd\n"},
        {kDevices + "1-2/idVendor", "0781\n"},
        {kDevices + "1-2/idProduct", "5581\n"},
        {kDevices + "1-2/bDeviceClass", "00\n"},
        {kDevices + "1-2/product", " Ultra \n"},
        {kDevices + "1-2/manufacturer", "SanDisk\n"},
        {kDevices + "1-2:1.0/bInterfaceClass", "08\n"},
        {kDevices + "1-3/idVendor", "zz\n"},
    });
}

} // namespace

class IORegistryTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void usbDevicesAreEntriesWithTheirAttributesAsProperties() {
        HostRoot host;
        writeUsbTree(host);
        const auto entries = ioServiceMatching("IOUSBHostDevice");
        QVERIFY(entries);
        QCOMPARE(entries->size(), size_t(3)); // the interface is no device
        // The entries come in the order of their folder names, "1-2", "1-3", "usb1", so the hub
        // written first is last here.
        const auto hub = (*entries)[2], stick = (*entries)[0], bare = (*entries)[1];
        QCOMPARE(ioRegistryEntryProperty(hub, "bDeviceClass")->toLongLong(), 9);
        QCOMPARE(ioRegistryEntryProperty(hub, "USB Product Name")->toString(), "xHCI Host Controller");
        // Ids and classes are hexadecimal text: "0781" has to give 0x0781, which is 1921, and not
        // 781.
        QCOMPARE(ioRegistryEntryProperty(stick, "idVendor")->toULongLong(), 0x0781u);
        QCOMPARE(ioRegistryEntryProperty(stick, "USB Vendor Name")->toString(), "SanDisk");
        QCOMPARE(ioRegistryEntryProperty(stick, "USB Product Name")->toString(), "Ultra");
        QVERIFY(!ioRegistryEntryProperty(bare, "idVendor"));         // not hexadecimal
        QVERIFY(!ioRegistryEntryProperty(bare, "USB Product Name")); // missing
        QVERIFY(!ioRegistryEntryProperty(stick, "Manufacturer"));    // a key it does not have
        for (const auto entry : *entries) {
            ioObjectRelease(entry);
        }
        // A released handle answers nothing, even though its number is still held here.
        QVERIFY(!ioRegistryEntryProperty(stick, "idVendor"));
    }

    void bothUsbClassesMatchAndOtherClassesMatchNothing() {
        HostRoot host;
        writeUsbTree(host);
        const auto older = ioServiceMatching("IOUSBDevice");
        QVERIFY(older);
        QCOMPARE(older->size(), size_t(3));
        // A class that is not supported is a successful match with an empty list. It differs from
        // the missing folder in the next test, which gives no list at all.
        const auto other = ioServiceMatching("IOPCIDevice");
        QVERIFY(other && other->empty());
        for (const auto entry : *older) {
            ioObjectRelease(entry);
        }
    }

    void aMissingDeviceFolderIsAFailedMatch() {
        HostRoot host;
        QVERIFY(!ioServiceMatching("IOUSBHostDevice"));
        // Handle 0 stands for no entry, and asking it for a property gives nothing.
        QVERIFY(!ioRegistryEntryProperty(0, "idVendor"));
        ioObjectRelease(12345); // unknown: ignored
    }
};

QOR_TEST_MAIN(IORegistryTest)
#include "IORegistry_test.moc"
