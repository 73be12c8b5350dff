// The PDF export in a process without a QGuiApplication, where no font can be had: this one test
// binary runs on a QCoreApplication on purpose.

#include "platform/files/FileErrors.h"
#include "platform/foundation/QORError.h"
#include "report/QORSystemReportSnapshot.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"

#include <QFile>

class ReportPdfWithoutGuiTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void pdfThatCannotBeMadeFailsWithCocoaErrorAndWritesNothing() {
        const qor::test::FixtureHome home;
        const QString target = home.beside("report.pdf");
        QORSystemReportSnapshot snapshot;
        snapshot.sections = {QORReportSection{"Network", "network", "blue500", std::nullopt, {}}};
        QORError error;
        QVERIFY(!snapshot.writePDFToURL(target, &error));
        QCOMPARE(error.domain, qor::files::kCocoaErrorDomain);
        QCOMPARE(error.code, qint64(512));
        QCOMPARE(error.localizedDescription, QStringLiteral("Could not create PDF."));
        QVERIFY(!QFile::exists(target));
        // Without an error out-parameter it fails the same way.
        QVERIFY(!snapshot.writePDFToURL(target));
        // The plain text needs no fonts.
        QVERIFY(snapshot.plainTextExport().contains("=== Network ===\n"));
    }
};

QOR_TEST_MAIN(ReportPdfWithoutGuiTest)
#include "ReportPdfWithoutGui_test.moc"
