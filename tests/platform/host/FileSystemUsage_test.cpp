/*
 * Checks that asking for the usage of a file system gives no value when the path is empty or
 * cannot be reached.
 */
#include "platform/host/FileSystemUsage.h"
#include "tests/support/TestMain.h"

class FileSystemUsageTest : public QObject {
    Q_OBJECT

private slots:
    // The usage of a real path is checked with the rest of the machine in RealMachine_test.
    void unreachablePathsHaveNoUsage_data() {
        QTest::addColumn<QString>("path");
        const QString home = qor::test::session().home;
        // This file serves two rows: its folder exists while "missing" beside it does not, and
        // being a file it cannot have the "child" asked for below.
        const QString file = qor::test::writeFile(home + QStringLiteral("/usage/file"), "x");
        QTest::newRow("empty") << QString();
        QTest::newRow("missing parent") << home + QStringLiteral("/usage/missing/child");
        QTest::newRow("file where a folder is expected") << file + QStringLiteral("/child");
    }
    void unreachablePathsHaveNoUsage() {
        QFETCH(QString, path);
        QVERIFY(!qor::host::fileSystemUsage(path).has_value());
    }
};

QOR_TEST_MAIN(FileSystemUsageTest)
#include "FileSystemUsage_test.moc"
