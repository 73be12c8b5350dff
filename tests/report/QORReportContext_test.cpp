#include "report/QORReportContext.h"
#include "tests/support/TestMain.h"

// The facts a context starts with, before any gathering stage: the engine, no storage figures,
// every protection off, no texts and every dictionary empty, so that each builder's fallback shows.
class QORReportContextTest : public QObject {
    Q_OBJECT

private slots:
    void newContextHoldsTheInitialFacts() {
        const QORReportContext context;
        QCOMPARE(context.sys, &QORSystemInfo::shared());
        QCOMPARE(context.storageTotal + context.storageUsed + context.storageFree, quint64(0));
        // Known to be off until the security stage has asked its tools.
        QVERIFY(context.sipEnabled == false && context.fvEnabled == false && context.gatekeeperOn == false);
        QVERIFY(!context.buildNumber && !context.osName);
        for (const QVariantMap* facts :
             {&context.appSignatures, &context.memoryStats, &context.crashStats, &context.networkWeek,
              &context.bootMetrics, &context.diskHealth, &context.browserExtensions}) {
            QVERIFY(facts->isEmpty());
        }
        QVERIFY(context.externalDisksSummary.isEmpty());
        QVERIFY(context.usbDevicesSummary.isEmpty() && context.thunderboltDevicesSummary.isEmpty());
    }
};

QOR_TEST_GUI_MAIN(QORReportContextTest)
#include "QORReportContext_test.moc"
