#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/KitViews.h"
#include "kit/QORColors.h"
#include "report/QORSystemReportService.h"
#include "screens/reporter/QORReporterViewController.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingInteraction.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QBoxLayout>
#include <QFile>
#include <QProcess>

using qor::test::fakeToolCalls;
using qor::test::installFakeTool;
using qor::test::waitUntil;

namespace {

// Must match the placeholder text to the character, since everyValueLoading() and the delivery
// checks compare labels with it exactly.
const QString kLoading = QStringLiteral("Loading…");
const QString kScanning = QStringLiteral("Scanning system — results will appear as they are ready…");

QORSystemReportService& service() {
    return QORSystemReportService::shared();
}

// Runs every job queued on the service's and the engine's queues, then what they posted.
void settle() {
    // The order follows the work: a service job may hand work to the engine's queue, and that work
    // may come back to the service's queue, so the service is synced again before the main queue
    // is drained. A scan stalled on a marker has to be released first, or the syncs wait for it.
    service().queue()->sync([] {});
    QORSystemInfo::shared().reporterQueue()->sync([] {});
    service().queue()->sync([] {});
    QVERIFY(qor::test::drainMainQueue());
}

// A fake tool body that waits, on its first call, until the marker file exists.
QByteArray waitForMarker(const QString& marker, const QByteArray& then) {
    // The call log already holds the current call when the body runs, so the first call counts 1
    // line and loops, while a second call counts 2 and goes straight to the text in then. The
    // single quotes keep spaces in the marker path from splitting it.
    return "n=$(wc -l < \"$0.calls\"); if [ \"$n\" -eq 1 ]; then while [ ! -e '" + QFile::encodeName(marker) +
           "' ]; do sleep 0.01; done; fi\n" + then;
}

void touch(const QString& path) {
    // Opening for writing creates the file, which is all the waiting tool tests for; the
    // destructor closes it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QString rowValue(const QORReporterViewController& screen, int section, const QString& label) {
    qor::Label* value = screen.rowValueLabels().value(QORReporterViewController::rowKey(section, label));
    return value ? value->text() : QStringLiteral("<none>");
}

// Compares the texts of the summary values, summary details, row values and section subtitles with
// kLoading, stopping at the first that differs. The status line under the title is left out
// because it has texts of its own. With no labels registered the result is true, so the grid test
// also checks how many there are.
bool everyValueLoading(const QORReporterViewController& screen) {
    for (QList<qor::Label*> labels :
         {screen.summaryValueLabels(), screen.summaryDetailLabels(), screen.rowValueLabels().values(),
          screen.sectionSubtitleLabels().values()}) {
        for (qor::Label* label : labels) {
            if (label->text() != kLoading) {
                return false;
            }
        }
    }
    return true;
}

// Builds a row by assigning the three fields that the delivery tests vary; the others keep their
// defaults.
QORReportRow row(const QString& label, const QString& value, qint64 style = QORReportValueStylePlain) {
    QORReportRow made;
    made.label = label;
    made.value = value;
    made.valueStyle = style;
    return made;
}

} // namespace

// The Mac Reporter screen against the real report service and engine on a fixture home and
// system root, with only the fake tools a test installs and the manual clock.
class ReporterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<qor::test::FixtureHome> home_;
    std::unique_ptr<qor::test::HostRoot> host_;
    // Shared because init() also hands the object to qor::Environment; the same applies to the
    // interaction recorder and qor::SystemInteraction.
    std::shared_ptr<qor::test::ManualClock> clock_;
    std::shared_ptr<qor::test::RecordingInteraction> interaction_;

    // Waits for both flags, because the screen's own fetch and the service's scan are separate
    // states and a test goes on to check both sides. The wait is bounded by waitUntil, whose
    // result the caller has to verify.
    bool waitForCompletion(QORReporterViewController& screen) {
        return waitUntil([&] { return !screen.refreshInFlight() && !service().scanInProgress(); },
                         QStringLiteral("the complete report"));
    }

private slots:
    // The fixture folders, clock and recorder are in place before the engine and the service are
    // reset, so whatever those two read after the reset comes from the fixtures.
    void init() {
        home_ = std::make_unique<qor::test::FixtureHome>();
        host_ = std::make_unique<qor::test::HostRoot>();
        // Half an hour before midnight UTC, so that a zone ahead of UTC is already on the next
        // day; the export name test depends on this.
        clock_ =
            std::make_shared<qor::test::ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(23, 30), Qt::UTC));
        qor::Environment::setClockForTesting(clock_);
        interaction_ = std::make_shared<qor::test::RecordingInteraction>();
        qor::SystemInteraction::setSharedForTesting(interaction_);
        QORSystemInfo::shared().resetForTesting();
        service().resetForTesting();
    }
    void cleanup() {
        // The service is reset before settle(), and the fixture folders go last. Queued jobs
        // therefore finish while the files and fake tools they may use still exist, and nothing
        // from this test runs into the next.
        service().resetForTesting();
        settle();
        QORSystemInfo::shared().resetForTesting();
        qor::SystemInteraction::setSharedForTesting({});
        qor::test::removeFakeTools();
        host_.reset();
        home_.reset();
        qor::test::restoreSessionEnvironment();
    }

    // The grid is built from the loading report: four cards, fourteen sections two to a row, one
    // value label per row, a subtitle label only for the applications section, all "Loading…".
    void theLoadingGridRegistersEveryValue() {
        QORReporterViewController screen;
        screen.view();
        QCOMPARE(screen.subtitleLabel()->text(), QStringLiteral("Generating report…"));
        // Building the view starts no fetch; that happens in viewWillAppear(), so this test sees
        // the placeholder alone.
        QVERIFY(!screen.snapshot() && !screen.refreshInFlight());
        QCOMPARE(screen.summaryValueLabels().size(), 4);
        QCOMPARE(screen.summaryDetailLabels().size(), 4);
        // Fourteen sections at two to a row give 14 / 2 = 7 grid items.
        QCOMPARE(screen.sectionsGrid()->count(), 7);
        const QORSystemReportSnapshot placeholder = service().placeholderSnapshot();
        // The expected count comes from the service's placeholder, so new rows need no change
        // here. Labels are keyed by section index and row label, so two rows of one section with
        // the same label would share a key and the count would fall short.
        int rows = 0;
        for (const QORReportSection& section : placeholder.sections) {
            rows += int(section.rows.size());
        }
        QCOMPARE(screen.rowValueLabels().size(), rows);
        QCOMPARE(screen.sectionSubtitleLabels().keys(), QStringList{QStringLiteral("6")});
        QVERIFY(everyValueLoading(screen));
        QVERIFY(screen.isShowingLoadingPlaceholder());
        QCOMPARE(rowValue(screen, 2, QStringLiteral("Used space")), kLoading);
        QCOMPARE(screen.refreshButton()->text(), QStringLiteral("Refresh"));
        QCOMPARE(screen.exportTXTButton()->text(), QStringLiteral("Export TXT"));
        QCOMPARE(screen.exportPDFButton()->text(), QStringLiteral("Export PDF"));
    }

    // A delivery never writes "" or "Loading…", leaves unregistered rows and subtitles out, and a
    // value's colour follows its style.
    void deliveriesOnlyReplaceWithRealValues() {
        QORReporterViewController screen;
        screen.view();
        // Starting from the placeholder gives an update with the same sections and rows as the
        // grid, in which everything not changed below still reads "Loading…".
        QORSystemReportSnapshot report = service().placeholderSnapshot();
        report.generatedSubtitle = QStringLiteral("Generated now");
        // Markup in a value has to appear as typed; a label that guessed its format could take
        // this for rich text and swallow the tags.
        report.summaryCards[0].value = QStringLiteral("<b>macOS</b> 15");
        report.summaryCards[0].detail = QString();
        // "Free space" has a label in section 2 and "Not built" has none, so one update covers
        // both a write and a skipped row.
        report.sections[2].rows = {row("Free space", "10 GB", QORReportValueStyleBad), row("Not built", "x")};
        // Section 0 was built without a subtitle label, so this text has nowhere to go, whereas
        // section 6 below has one.
        report.sections[0].subtitle = QStringLiteral("never shown");
        report.sections[6].subtitle = QStringLiteral("42 apps");
        screen.applySnapshotUpdate(report, QORReportUpdateKindPartial);

        QCOMPARE(screen.subtitleLabel()->text(), QStringLiteral("Generated now"));
        QCOMPARE(screen.summaryValueLabels().at(0)->text(), QStringLiteral("<b>macOS</b> 15"));
        QCOMPARE(screen.summaryValueLabels().at(0)->textFormat(), Qt::PlainText);
        QCOMPARE(screen.summaryDetailLabels().at(0)->text(), kLoading);
        QCOMPARE(rowValue(screen, 2, QStringLiteral("Free space")), QStringLiteral("10 GB"));
        QCOMPARE(screen.rowValueLabels().value(QStringLiteral("2|Free space"))->textColor(),
                 QORColors::concreteColor(QORColors::rose500()));
        QCOMPARE(rowValue(screen, 2, QStringLiteral("Not built")), QStringLiteral("<none>"));
        QCOMPARE(screen.sectionSubtitleLabels().value(QStringLiteral("6"))->text(),
                 QStringLiteral("42 apps"));
        QVERIFY(!screen.sectionSubtitleLabels().contains(QStringLiteral("0")));
        QVERIFY(screen.snapshot());
        // One delivery ends the placeholder state, although the first card's detail still reads
        // "Loading…".
        QVERIFY(!screen.isShowingLoadingPlaceholder());

        // The second update carries an empty row value and a "Loading…" card value; both labels
        // must keep what the first update wrote.
        report.sections[2].rows = {row("Free space", "", QORReportValueStyleGood)};
        report.summaryCards[0].value = kLoading;
        screen.applySnapshotUpdate(report, QORReportUpdateKindPartial);
        QCOMPARE(rowValue(screen, 2, QStringLiteral("Free space")), QStringLiteral("10 GB"));
        QCOMPARE(screen.summaryValueLabels().at(0)->text(), QStringLiteral("<b>macOS</b> 15"));
        // A real value again, now with the good style, so the row's colour has to move from rose
        // to emerald.
        report.sections[2].rows = {row("Free space", "12 GB", QORReportValueStyleGood)};
        screen.applySnapshotUpdate(report, QORReportUpdateKindPartial);
        QCOMPARE(screen.rowValueLabels().value(QStringLiteral("2|Free space"))->textColor(),
                 QORColors::concreteColor(QORColors::emerald500()));

        // The reset takes back the colour as well as the text: the row that was emerald returns to
        // the plain zinc.
        screen.resetToLoadingState();
        QVERIFY(everyValueLoading(screen));
        QVERIFY(!screen.snapshot());
        QCOMPARE(screen.rowValueLabels().value(QStringLiteral("2|Free space"))->textColor(),
                 QORColors::concreteColor(QORColors::zinc800()));
    }

    void valueStylesHaveTheirColours_data() {
        QTest::addColumn<qint64>("style");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("plain") << qint64(QORReportValueStylePlain) << QORColors::zinc800();
        QTest::newRow("good") << qint64(QORReportValueStyleGood) << QORColors::emerald500();
        QTest::newRow("warning") << qint64(QORReportValueStyleWarning) << QORColors::orange500();
        QTest::newRow("bad") << qint64(QORReportValueStyleBad) << QORColors::rose500();
        // 9 is none of the styles above and falls back to the plain colour.
        QTest::newRow("unknown") << qint64(9) << QORColors::zinc800();
    }
    void valueStylesHaveTheirColours() {
        QFETCH(qint64, style);
        QFETCH(QColor, colour);
        // Both sides go through concreteColor() so that resolved colours are compared.
        QCOMPARE(QORColors::concreteColor(QORReporterViewController::colorForValueStyle(style)),
                 QORColors::concreteColor(colour));
    }

    // First visit: the scanning text, values filling in stage by stage, then the final report,
    // which the service keeps; a later visit shows it again without a fetch.
    void aVisitFillsTheReportAndAReturnShowsTheCachedOne() {
        const QString marker = home_->beside(QStringLiteral("go"));
        installFakeTool(QStringLiteral("/usr/bin/sw_vers"), waitForMarker(marker, "echo 24B83"));
        QORReporterViewController screen;
        screen.view();
        screen.viewWillAppear();
        QVERIFY(screen.refreshInFlight());
        QCOMPARE(screen.subtitleLabel()->text(), kScanning);
        // sw_vers is still waiting for the marker here, so the snapshot that arrives can't contain
        // the build number and the card reads "Build —".
        QVERIFY(waitUntil([&] { return screen.snapshot().has_value(); }, QStringLiteral("the first stage")));
        QVERIFY(!screen.isShowingLoadingPlaceholder());
        QVERIFY(screen.subtitleLabel()->text().startsWith(QStringLiteral("Scanning…")));
        QCOMPARE(screen.summaryDetailLabels().at(0)->text(), QStringLiteral("Build —"));
        touch(marker);
        QVERIFY(waitForCompletion(screen));
        QCOMPARE(screen.summaryDetailLabels().at(0)->text(), QStringLiteral("Build 24B83"));
        QVERIFY(screen.subtitleLabel()->text().startsWith(QStringLiteral("Generated")));
        // Equal generation times show that the screen holds the same report the service cached,
        // not one from a second scan.
        QCOMPARE(screen.snapshot()->generatedAt, service().cachedReportSnapshotIfComplete()->generatedAt);
        QVERIFY(!everyValueLoading(screen));

        screen.viewWillDisappear();
        // Counted before the return visit and compared after settle(), by which time a scan
        // started by mistake would have called the tool again.
        const qsizetype calls = fakeToolCalls(QStringLiteral("/usr/bin/sw_vers")).size();
        // A new controller has no snapshot of its own, so what it shows must come from the
        // service's cache.
        QORReporterViewController another;
        another.view();
        another.viewWillAppear();
        QVERIFY(!another.refreshInFlight() && !service().scanInProgress());
        QCOMPARE(another.summaryDetailLabels().at(0)->text(), QStringLiteral("Build 24B83"));
        QCOMPARE(another.snapshot()->generatedAt, screen.snapshot()->generatedAt);
        settle();
        QCOMPARE(fakeToolCalls(QStringLiteral("/usr/bin/sw_vers")).size(), calls);
    }

    // Leaving before the first delivery cancels the fetch; coming back starts a new one.
    void leavingBeforeTheFirstDeliveryFetchesAgainOnReturn() {
        const QString marker = home_->beside(QStringLiteral("go"));
        installFakeTool(QStringLiteral("/usr/bin/sw_vers"), waitForMarker(marker, "echo 24B83"));
        QORReporterViewController screen;
        screen.view();
        screen.viewWillAppear();
        // No event loop runs between these two calls, so a stage posted to the main queue can't be
        // delivered before the fetch is cancelled.
        screen.viewWillDisappear(); // before any stage could reach the main queue
        QVERIFY(!screen.refreshInFlight());
        // The marker has to exist before settle(), which would otherwise wait on a scan whose tool
        // is still looping. After draining, the labels must still be untouched by the cancelled
        // fetch.
        touch(marker);
        settle();
        QVERIFY(!screen.snapshot());
        QVERIFY(everyValueLoading(screen));

        screen.viewWillAppear();
        QVERIFY(screen.refreshInFlight());
        // The marker still exists, so the tool answers at once and this fetch can complete.
        QVERIFY(waitForCompletion(screen));
        QVERIFY(screen.snapshot() && !screen.isShowingLoadingPlaceholder());
    }

    // Leaving after a partial delivery keeps it and starts nothing on return; Refresh resets every
    // value to "Loading…" and completes the report.
    void aPartialReportStaysUntilRefresh() {
        const QString marker = home_->beside(QStringLiteral("go"));
        installFakeTool(QStringLiteral("/usr/bin/sw_vers"), waitForMarker(marker, "echo 24B83"));
        QORReporterViewController screen;
        screen.view();
        screen.viewWillAppear();
        QVERIFY(waitUntil([&] { return screen.snapshot().has_value(); }, QStringLiteral("the first stage")));
        const QString shown = screen.summaryValueLabels().at(0)->text();
        screen.viewWillDisappear();
        touch(marker);
        settle();
        QVERIFY(!service().scanInProgress());

        // The screen already holds a snapshot, though an unfinished one, and that is enough for a
        // return visit to start no fetch; "Build —" stays on the card.
        screen.viewWillAppear();
        QVERIFY(!screen.refreshInFlight() && !service().scanInProgress());
        QCOMPARE(screen.summaryValueLabels().at(0)->text(), shown);
        QCOMPARE(screen.summaryDetailLabels().at(0)->text(), QStringLiteral("Build —"));

        // Refresh drops the snapshot and resets the labels within the click itself; the checks
        // below run before any delivery can arrive.
        screen.refreshClicked();
        QVERIFY(screen.refreshInFlight());
        QVERIFY(!screen.snapshot());
        QVERIFY(everyValueLoading(screen));
        QCOMPARE(screen.subtitleLabel()->text(), kScanning);
        QVERIFY(waitForCompletion(screen));
        QCOMPARE(screen.summaryDetailLabels().at(0)->text(), QStringLiteral("Build 24B83"));
    }

    // While another fetch runs the service refuses this screen's: nothing is in flight and the
    // status line keeps the scanning text.
    void aRefusedFetchLeavesTheScanningText() {
        const QString marker = home_->beside(QStringLiteral("go"));
        installFakeTool(QStringLiteral("/usr/bin/sw_vers"), waitForMarker(marker, "echo 24B83"));
        // Occupies the service with a fetch that has no callbacks; the true result means it was
        // accepted.
        QVERIFY(service().fetchReportProgressive({}, {}));
        QORReporterViewController screen;
        screen.view();
        screen.viewWillAppear();
        QVERIFY(!screen.refreshInFlight());
        QCOMPARE(screen.subtitleLabel()->text(), kScanning);
        touch(marker);
        QVERIFY(waitUntil([] { return !service().scanInProgress(); }, QStringLiteral("the other fetch")));
        // Drains whatever the other fetch posted, to show that its results don't reach this screen
        // and that the screen doesn't retry by itself.
        settle();
        QVERIFY(!screen.snapshot());
        QCOMPARE(screen.subtitleLabel()->text(), kScanning);
    }

    // A screen destroyed during a fetch cancels it, and no callback reaches it afterwards.
    void aScreenDestroyedMidFetchIsNeverCalled() {
        const QString marker = home_->beside(QStringLiteral("go"));
        installFakeTool(QStringLiteral("/usr/bin/sw_vers"), waitForMarker(marker, "echo 24B83"));
        auto screen = std::make_unique<QORReporterViewController>();
        screen->view();
        screen->viewWillAppear();
        QVERIFY(service().scanInProgress());
        // Destruction has to cancel synchronously: the scan flag is checked on the next line with
        // no event loop in between.
        screen.reset();
        QVERIFY(!service().scanInProgress());
        touch(marker);
        // A callback still bound to the destroyed screen would run here, while the queues are
        // drained.
        settle();
        // A further fetch is accepted and ends, so the cancelled one left the service usable.
        QVERIFY(service().fetchReportProgressive({}, {}));
        QVERIFY(waitUntil([] { return !service().scanInProgress(); }, QStringLiteral("a later fetch")));
    }

    void theDefaultNameCarriesTodayInTheUsersTimeZone() {
        // The clock stands at 23:30 UTC on 1 March. Auckland is 13 hours ahead in March, so the
        // same instant is 12:30 on 2 March there and the name carries the later date.
        QCOMPARE(QORReporterViewController::defaultExportName(QStringLiteral("txt")),
                 QStringLiteral("RirEdivazuze-SystemReport-2026-03-01.txt"));
        qputenv("TZ", "Pacific/Auckland");
        QCOMPARE(QORReporterViewController::defaultExportName(QStringLiteral("pdf")),
                 QStringLiteral("RirEdivazuze-SystemReport-2026-03-02.pdf"));
        qputenv("TZ", "UTC");
    }

    // Before the first delivery the exports do nothing; afterwards the panel asks for the format's
    // extension and the report is written; a failed write shows "Export Failed".
    void exportsWriteTheReportTheScreenHolds() {
        QORReporterViewController screen;
        screen.view();
        // With no snapshot there is nothing to write, so neither click may even open a save panel.
        screen.exportTXTClicked();
        screen.exportPDFClicked();
        QVERIFY(interaction_->savePanels.isEmpty());

        screen.viewWillAppear();
        QVERIFY(waitForCompletion(screen));
        const QString textPath = home_->inHome(QStringLiteral("report.txt"));
        // Answers are queued before the click, because the export asks for its path while the
        // click is being handled.
        interaction_->savePanelAnswers.enqueue(textPath);
        screen.exportTXTClicked();
        QCOMPARE(interaction_->savePanels.size(), 1);
        // This reference is good until the next export: adding to savePanels can move its
        // elements, so later checks fetch the entry again.
        const qor::SavePanelRequest& panel = interaction_->savePanels.first();
        QCOMPARE(panel.message, QStringLiteral("Export System Report"));
        QCOMPARE(panel.suggestedName, QStringLiteral("RirEdivazuze-SystemReport-2026-03-01.txt"));
        QCOMPARE(panel.allowedExtensions, QStringList{QStringLiteral("txt")});
        QFile text(textPath);
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(text.readAll()), screen.snapshot()->plainTextExport());

        const QString pdfPath = home_->inHome(QStringLiteral("report.pdf"));
        interaction_->savePanelAnswers.enqueue(pdfPath);
        screen.exportPDFClicked();
        QCOMPARE(interaction_->savePanels.last().allowedExtensions, QStringList{QStringLiteral("pdf")});
        QVERIFY(interaction_->alerts.isEmpty());
        const QString pdftotext = QStringLiteral("/usr/bin/pdftotext");
        // The PDF's text is checked where pdftotext is installed and skipped elsewhere. The "-"
        // argument sends the text to standard output.
        if (QFile::exists(pdftotext)) {
            QProcess process;
            process.start(pdftotext, {pdfPath, QStringLiteral("-")});
            QVERIFY(process.waitForFinished(30000));
            const QString pdfText = QString::fromUtf8(process.readAllStandardOutput());
            for (const QORReportSection& section : screen.snapshot()->sections) {
                QVERIFY2(pdfText.contains(section.title), qPrintable(section.title));
            }
        }

        // The parent folders don't exist, so the file can't be created and the write fails after
        // the panel was answered.
        interaction_->savePanelAnswers.enqueue(home_->inHome(QStringLiteral("missing/folder/report.txt")));
        screen.exportTXTClicked();
        QCOMPARE(interaction_->alerts.size(), 1);
        QCOMPARE(interaction_->alerts.first().messageText, QStringLiteral("Export Failed"));
        QVERIFY(!interaction_->alerts.first().informativeText.isEmpty());
        QCOMPARE(interaction_->alerts.first().buttonTitles, QStringList{QStringLiteral("OK")});

        interaction_->savePanelAnswers.enqueue(std::nullopt); // cancelled: nothing written
        screen.exportPDFClicked();
        // Still the one alert from the failed write: cancelling the panel isn't reported as an
        // error.
        QCOMPARE(interaction_->alerts.size(), 1);
    }
};

// Supplies main() for the test class. The .moc include below is needed because a class with
// Q_OBJECT is defined in this .cpp file.
QOR_TEST_GUI_MAIN(ReporterTest)
#include "Reporter_test.moc"
