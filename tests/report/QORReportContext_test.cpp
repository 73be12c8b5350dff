#include "engine/sysinfo/QORSystemInfo.h"
#include "report/QORReportContext.h"
#include "tests/support/TestMain.h"

// The facts a context starts with, before any gathering stage: the engine, no storage figures,
// every protection off, no texts and no fact of any group, so that each builder's fallback shows.
class QORReportContextTest : public QObject {
    Q_OBJECT

private slots:
    void newContextHoldsTheInitialFacts() {
        const QORReportContext context(QORSystemInfo::shared());
        QCOMPARE(context.sys, &QORSystemInfo::shared());
        QCOMPARE(context.storageTotal + context.storageUsed + context.storageFree, quint64(0));
        // Known to be off until the security stage has asked its tools.
        QVERIFY(context.sipEnabled == false && context.fvEnabled == false && context.gatekeeperOn == false);
        QVERIFY(!context.buildNumber && !context.osName);
        QCOMPARE(context.appSignatures, qor::AppSignatureCounts{});
        QCOMPARE(context.memoryStats, qor::MemoryStats{});
        QCOMPARE(context.crashStats, qor::CrashStats{});
        QCOMPARE(context.networkWeek, qor::NetworkWeek{});
        QCOMPARE(context.bootMetrics, qor::BootMetrics{});
        QCOMPARE(context.diskHealth, qor::DiskHealth{});
        QCOMPARE(context.browserExtensions, qor::BrowserExtensions{});
        QVERIFY(context.externalDisksSummary.isEmpty());
        QVERIFY(context.usbDevicesSummary.isEmpty() && context.thunderboltDevicesSummary.isEmpty());
    }
};

QOR_TEST_GUI_MAIN(QORReportContextTest)
#include "QORReportContext_test.moc"
