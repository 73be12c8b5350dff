/*
 * Checks how the machine describes itself: model and serial number, processor brand and
 * architecture, operating system, computer name and kernel. Most tests write the text files of
 * /sys, /proc, /etc or /usr/lib below a HostRoot and compare what the host functions make of them.
 * A null expectation or a null file text has a meaning of its own in the tables, so null and empty
 * are not interchangeable there. The host name and the kernel release come from the running system
 * and are compared with what Qt reports.
 */
#include "platform/host/Identity.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"

#include <QSysInfo>

using qor::test::HostFiles;
using qor::test::HostRoot;

class IdentityTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void modelAndSerialSkipFirmwarePlaceholders_data() {
        QTest::addColumn<HostFiles>("files");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("serial");
        const QString name = QStringLiteral("/sys/class/dmi/id/product_name");
        const QString version = QStringLiteral("/sys/class/dmi/id/product_version");
        const QString serial = QStringLiteral("/sys/class/dmi/id/product_serial");
        // A version that adds something is joined to the name with a space.
        QTest::newRow("name and useful version")
            << HostFiles{{name, "Standard PC (Q35 + ICH9, 2009)\n"},
                         {version, "pc-q35-8.2\n"},
                         {serial, "PF2AB1C3\n"}}
            << QStringLiteral("Standard PC (Q35 + ICH9, 2009) pc-q35-8.2") << QStringLiteral("PF2AB1C3");
        // The version already contains the name "20XW0055GE", so joining the two would repeat it.
        // The version is used alone.
        QTest::newRow("version naming the model stands alone")
            << HostFiles{{name, "20XW0055GE\n"}, {version, "ThinkPad X1 Carbon Gen 9 20XW0055GE\n"}}
            << QStringLiteral("ThinkPad X1 Carbon Gen 9 20XW0055GE") << QString();
        // "1.0" says nothing about the model, so a version of mere digits and dots is dropped.
        QTest::newRow("numeric version is left off") << HostFiles{{name, "XPS 13 9310\n"}, {version, "1.0\n"}}
                                                     << QStringLiteral("XPS 13 9310") << QString();
        // The comparison ignores case: "rev a" is found in "OptiPlex 7090 Rev A" and is not added
        // again.
        QTest::newRow("version already in the name")
            << HostFiles{{name, "OptiPlex 7090 Rev A\n"}, {version, "rev a\n"}}
            << QStringLiteral("OptiPlex 7090 Rev A") << QString();
        QTest::newRow("placeholders") << HostFiles{{name, "To be filled by O.E.M.\n"},
                                                   {version, "Default string"},
                                                   {serial, "System Serial Number\n"}}
                                      << QString() << QString();
        // Upper case makes no difference to a placeholder, and a serial number made up of zeros
        // counts as one too.
        QTest::newRow("other placeholders, any case")
            << HostFiles{{name, "SYSTEM PRODUCT NAME"}, {serial, "0000000000\n"}} << QString() << QString();
        // Each field is judged by itself: a placeholder version does not spoil a real name.
        QTest::newRow("real name with a placeholder version")
            << HostFiles{{name, "B450M DS3H\n"}, {version, "Default string\n"}, {serial, "Default string\n"}}
            << QStringLiteral("B450M DS3H") << QString();
        QTest::newRow("unreadable") << HostFiles{} << QString() << QString();
    }
    void modelAndSerialSkipFirmwarePlaceholders() {
        QFETCH(HostFiles, files);
        HostRoot root;
        root.writeAll(files);
        QTEST(qor::host::hardwareModel(), "model");
        QTEST(qor::host::serialNumber(), "serial");
    }

    void brandStringComesFromCpuinfo_data() {
        QTest::addColumn<QByteArray>("cpuinfo"); // null: no file
        QTest::addColumn<QString>("brand");
        // The first processor decides, so "Other" from the second one is ignored. Spaces around
        // the value are trimmed.
        QTest::newRow("x86")
            << QByteArray("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t:  Intel(R) Core(TM) "
                          "i7-8565U CPU @ 1.80GHz  \nflags\t\t: fpu\n\nprocessor\t: 1\n"
                          "model name\t: Other\n")
            << QStringLiteral("Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz");
        // There is no "model name" here, so "Hardware" is next. The line "Model", which names the
        // board, is not mistaken for it.
        QTest::newRow("ARM with Hardware")
            << QByteArray("processor\t: 0\nBogoMIPS\t: 108.00\nHardware\t: BCM2835\n"
                          "Model\t\t: Raspberry Pi 4 Model B Rev 1.4\n")
            << QStringLiteral("BCM2835");
        // The key with the capital P holds a name, while "processor" in lower case holds a running
        // number. Matching without regard to case could return "0".
        QTest::newRow("old ARM with Processor") << QByteArray("Processor\t: ARMv7 Processor rev 10 (v7l)\n"
                                                              "processor\t: 0\n")
                                                << QStringLiteral("ARMv7 Processor rev 10 (v7l)");
        // A key without a value does not end the search; the next source is tried.
        QTest::newRow("empty model name is skipped")
            << QByteArray("model name\t:\nHardware\t: SoC\n") << QStringLiteral("SoC");
        QTest::newRow("none") << QByteArray("processor\t: 0\nBogoMIPS\t: 108.00\n") << QString();
        // The length is passed because the data starts with a zero byte. It also ends the data
        // within the key, before any colon.
        QTest::newRow("garbage") << QByteArray("\x00\x01:\xff\nmodel nam", 13) << QString();
        QTest::newRow("missing") << QByteArray() << QString();
    }
    void brandStringComesFromCpuinfo() {
        QFETCH(QByteArray, cpuinfo);
        HostRoot root;
        if (!cpuinfo.isNull()) {
            root.write(QStringLiteral("/proc/cpuinfo"), cpuinfo);
        }
        QTEST(qor::host::cpuBrandString(), "brand");
    }

    // An x86 processor by its vendor, an ARM one by its architecture version, a RISC-V one by
    // its ISA; nothing that tells gives "".
    void architectureIsNamedFromCpuinfo_data() {
        QTest::addColumn<QByteArray>("cpuinfo"); // null: no file
        QTest::addColumn<QString>("architecture");
        // For Intel the vendor alone makes the name, and the "lm" flag in this row does not change
        // it.
        QTest::newRow("Intel") << QByteArray("processor\t: 0\nvendor_id\t: GenuineIntel\nflags\t\t: fpu lm\n")
                               << QStringLiteral("Intel");
        // "lm" is the flag for 64-bit long mode. With it an AMD processor is "AMD x86-64"; the
        // 32-bit row below lacks it and gives "AMD x86".
        QTest::newRow("AMD") << QByteArray(
                                    "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC\n"
                                    "flags\t\t: fpu vme lm constant_tsc\n")
                             << QStringLiteral("AMD x86-64");
        // An unknown vendor is not named, but the flags still tell that this is a 64-bit x86.
        QTest::newRow("other x86 vendor")
            << QByteArray("vendor_id\t: HygonGenuine\nflags\t\t: fpu lm\n") << QStringLiteral("x86-64");
        QTest::newRow("32-bit AMD") << QByteArray("vendor_id\t: AuthenticAMD\nflags\t\t: fpu vme\n")
                                    << QStringLiteral("AMD x86");
        // Architecture 8 gives "ARM64", while 7 in the next row gives plain "ARM".
        QTest::newRow("ARM64") << QByteArray("processor\t: 0\nCPU implementer\t: 0x41\nCPU architecture: 8\n")
                               << QStringLiteral("ARM64");
        QTest::newRow("32-bit ARM") << QByteArray(
                                           "Processor\t: ARMv7 Processor rev 10 (v7l)\nCPU architecture: 7\n")
                                    << QStringLiteral("ARM");
        // The width is taken from the start of the ISA string: "rv64imafdc" gives 64.
        QTest::newRow("RISC-V") << QByteArray("processor\t: 0\nhart\t\t: 1\nisa\t\t: rv64imafdc\n")
                                << QStringLiteral("RISC-V 64");
        QTest::newRow("nothing that tells") << QByteArray("processor\t: 0\ncpu\t\t: POWER9\n") << QString();
        QTest::newRow("missing") << QByteArray() << QString();
    }
    void architectureIsNamedFromCpuinfo() {
        QFETCH(QByteArray, cpuinfo);
        HostRoot root;
        if (!cpuinfo.isNull()) {
            root.write(QStringLiteral("/proc/cpuinfo"), cpuinfo);
        }
        QTEST(qor::host::processorArchitectureName(), "architecture");
    }

    void osReleaseIsParsedAsTheShellWould_data() {
        QTest::addColumn<QByteArray>("osRelease"); // null: no file
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("prettyName");
        QTest::addColumn<QList<int>>("numbers");
        // The version numbers always fill three places: "12" becomes 12, 0, 0.
        QTest::newRow("Debian")
            << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                          "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n")
            << QStringLiteral("Debian GNU/Linux") << QStringLiteral("12")
            << QStringLiteral("Debian GNU/Linux 12 (bookworm)") << QList<int>{12, 0, 0};
        // Single quotes keep the double quotes inside them as they are, and a value may have no
        // quotes at all. The comment line is skipped.
        QTest::newRow("single quotes, bare value, comments")
            << QByteArray("# written by the vendor\nNAME='Alpine Linux'\nVERSION_ID=3.19.1\n"
                          "PRETTY_NAME='Alpine \"edge\"'\n")
            << QStringLiteral("Alpine Linux") << QStringLiteral("3.19.1") << QStringLiteral("Alpine \"edge\"")
            << QList<int>{3, 19, 1};
        QTest::newRow("escapes in double quotes")
            << QByteArray("NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\nVERSION_ID=\"22.04\"\n")
            << QStringLiteral("Say \"hi\" \\ $HOME") << QStringLiteral("22.04")
            << QStringLiteral("Say \"hi\" \\ $HOME") << QList<int>{22, 4, 0};
        // The numbers stop at the "-", so the 3 after "beta." is not taken for a patch level and
        // the result is 2024, 1, 0. The text keeps the whole version. An empty PRETTY_NAME counts
        // as missing and the name is used.
        QTest::newRow("suffix ends the version")
            << QByteArray("NAME=Test\nVERSION_ID=2024.1-beta.3\nPRETTY_NAME=\n") << QStringLiteral("Test")
            << QStringLiteral("2024.1-beta.3") << QStringLiteral("Test") << QList<int>{2024, 1, 0};
        // Without VERSION_ID the text is empty and the numbers are all 0, which callers must read
        // as unknown.
        QTest::newRow("rolling release")
            << QByteArray("NAME=\"Arch Linux\"\nPRETTY_NAME=\"Arch Linux\"\n") << QStringLiteral("Arch Linux")
            << QString() << QStringLiteral("Arch Linux") << QList<int>{0, 0, 0};
        // The open quote ends with its line. The version on the next line is still found, so one
        // broken line does not swallow the rest.
        QTest::newRow("unterminated quote keeps the rest")
            << QByteArray("NAME=\"Broken\nVERSION_ID=\"7\"\n") << QStringLiteral("Broken")
            << QStringLiteral("7") << QStringLiteral("Broken") << QList<int>{7, 0, 0};
        // With no file at all the name is still "Linux", so callers have something to show.
        QTest::newRow("missing") << QByteArray() << QStringLiteral("Linux") << QString()
                                 << QStringLiteral("Linux") << QList<int>{0, 0, 0};
    }
    void osReleaseIsParsedAsTheShellWould() {
        QFETCH(QByteArray, osRelease);
        QFETCH(QList<int>, numbers);
        HostRoot root;
        if (!osRelease.isNull()) {
            root.write(QStringLiteral("/etc/os-release"), osRelease);
        }
        const auto os = qor::host::operatingSystemVersion();
        QTEST(os.name, "name");
        QTEST(os.version, "version");
        QTEST(os.prettyName, "prettyName");
        // The outer parentheses are needed: QCOMPARE is a macro and would split its arguments at
        // the commas between the braces.
        QCOMPARE((QList<int>{os.major, os.minor, os.patch}), numbers);
        QVERIFY(!os.isMacOS);
    }

    void osReleaseFallsBackToTheVendorCopy() {
        HostRoot root;
        root.write(QStringLiteral("/usr/lib/os-release"), "NAME=Vendor\nVERSION_ID=5.2\n");
        QCOMPARE(qor::host::operatingSystemVersion().name, QStringLiteral("Vendor"));
        // Both files exist now and the one in /etc wins. The second call must also see the new
        // file, so an answer kept from the first call would fail here.
        root.write(QStringLiteral("/etc/os-release"), "NAME=Admin\n");
        QCOMPARE(qor::host::operatingSystemVersion().name, QStringLiteral("Admin"));
    }

    void computerNameIsThePrettyNameElseTheHostName_data() {
        QTest::addColumn<QByteArray>("machineInfo"); // null: no file
        QTest::addColumn<QString>("expected");       // null: the host name
        QTest::newRow("pretty name") << QByteArray(
                                            "ICON_NAME=computer-laptop\nPRETTY_HOSTNAME=\"Ana's Laptop\"\n")
                                     << QStringLiteral("Ana's Laptop");
        // A name of spaces alone is trimmed to nothing and treated like a missing one.
        QTest::newRow("blank pretty name") << QByteArray("PRETTY_HOSTNAME=\"  \"\n") << QString();
        QTest::newRow("no pretty name") << QByteArray("CHASSIS=desktop\n") << QString();
        QTest::newRow("no file") << QByteArray() << QString();
    }
    void computerNameIsThePrettyNameElseTheHostName() {
        QFETCH(QByteArray, machineInfo);
        QFETCH(QString, expected);
        HostRoot root;
        if (!machineInfo.isNull()) {
            root.write(QStringLiteral("/etc/machine-info"), machineInfo);
        }
        // This comes from the running machine, not from the HostRoot, so no fixed text can be
        // expected.
        const QString hostName = QSysInfo::machineHostName();
        // With an empty host name the comparisons below could pass on two empty strings and prove
        // nothing.
        QVERIFY(!hostName.isEmpty());
        QCOMPARE(qor::host::hostName(), hostName);
        // A null expectation stands for the host name, which the table cannot know in advance.
        QCOMPARE(qor::host::computerName(), expected.isNull() ? hostName : expected);
    }

    void kernelVersionIsTheRunningRelease() {
        // No HostRoot is set up here: the release is that of the running kernel.
        QCOMPARE(qor::host::kernelVersion(), QSysInfo::kernelVersion());
    }
};

QOR_TEST_MAIN(IdentityTest)
#include "Identity_test.moc"
