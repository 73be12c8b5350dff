/*
 * Builds report snapshots in memory, exports them as plain text and as PDF, and checks both
 * results. The text is compared piece by piece or as a whole, while a PDF goes to a fixture folder
 * and is read back with the poppler tools pdfinfo, pdftotext and pdffonts, which must be installed
 * for these tests to pass. The line count of the text ties the two halves together, since it
 * decides where the PDF's pages break. Failure cases check the reported error and that the target
 * folder holds nothing new.
 */
#include "platform/dispatch/DispatchQueue.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileErrors.h"
#include "platform/formatting/Formatting.h"
#include "platform/foundation/QORError.h"
#include "report/QORSystemReportSnapshot.h"
#include "report/ReportPdf.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

using qor::Environment;
using qor::ReportPdf;
using qor::test::FixtureHome;

namespace {

// A fixed UTC instant keeps the expected text independent of the day the tests run.
const QDateTime kGenerated(QDate(2024, 1, 15), QTime(9, 0), Qt::UTC);

// Value and detail stay optional so that a test can tell an absent text, exported as a dash, from
// an empty one, exported as nothing. The symbol and colour are filler that the plain text does not
// show.
QORReportSummaryCard card(const QString& title, std::optional<QString> value, std::optional<QString> detail) {
    QORReportSummaryCard result;
    result.title = title;
    result.symbolName = QStringLiteral("display");
    result.iconColor = QStringLiteral("blue500");
    result.value = std::move(value);
    result.detail = std::move(detail);
    return result;
}

QORReportSection section(const QString& title, std::optional<QString> subtitle, QList<QORReportRow> rows) {
    QORReportSection result;
    result.title = title;
    result.symbolName = QStringLiteral("memorychip");
    result.iconColor = QStringLiteral("violet500");
    result.subtitle = std::move(subtitle);
    result.rows = std::move(rows);
    return result;
}

// The expected line goes through the same formatter as the export, so comparing against it checks
// where the line stands and not how a date is written.
QString generatedLine(const QDateTime& instant) {
    return "Generated " +
           qor::format::dateStyle(instant, qor::format::DateStyle::Medium, qor::format::DateStyle::Short) +
           "\n";
}

// A snapshot with every kind of line: cards with absent values, a section with a subtitle, one
// with an empty subtitle, one without rows, and a row made from nil.
QORSystemReportSnapshot typicalSnapshot() {
    QORSystemReportSnapshot snapshot;
    snapshot.generatedAt = kGenerated;
    snapshot.machineTitle = "Mac14,2";
    snapshot.generatedSubtitle = "Generated Jan 15 · Mac14,2 · Apple M2";
    snapshot.summaryCards = {card("macOS", "Sonoma 14.2", "Build 23C64"),
                             card("Chip", "Apple M2", std::nullopt),
                             card("Storage", std::nullopt, std::nullopt), card("Security", "", "")};
    // Only the "42 applications" subtitle adds a line under its heading: an absent subtitle and an
    // empty one both export none.
    snapshot.sections = {
        section("Memory Information", std::nullopt,
                {QORReportRow::rowWithLabel("Pressure", "Normal", QORReportValueStyleGood),
                 QORReportRow::rowWithLabel("Swap", std::nullopt)}),
        section("Installed Applications", "42 applications", {QORReportRow::rowWithLabel(std::nullopt, "x")}),
        section("Network", "", {QORReportRow::rowWithLabel("Download", "1.2 GB")}),
        section("Launch Time", std::nullopt, {}),
    };
    return snapshot;
}

// A snapshot whose plain text has exactly the given number of lines once split at "\n" (the
// piece after the final newline counts): header, "Generated", blank, blank, then one section.
QORSystemReportSnapshot snapshotWithLines(int lineCount) {
    // The machine title, subtitle and cards stay unset, which is what leaves the two blank lines
    // after "Generated".
    QORSystemReportSnapshot snapshot;
    snapshot.generatedAt = kGenerated;
    QList<QORReportRow> rows;
    // Fixed lines: header, Generated, blank, blank, heading, blank after the section, final piece.
    for (int i = 0; i < lineCount - 7; ++i) {
        // For 49 lines this adds 42 rows, for 60 it adds 53. Below 7 the loop adds nothing, and
        // the text still has its 7 fixed pieces, so callers must ask for at least 7.
        rows.append(QORReportRow::rowWithLabel(QStringLiteral("Row %1").arg(i + 1), QStringLiteral("value")));
    }
    snapshot.sections = {section("Long Section", std::nullopt, rows)};
    return snapshot;
}

struct ToolRun {
    // Stays -1 when the tool did not start or did not finish, so a missing tool cannot pass for a
    // successful run.
    int exitCode = -1;
    QString output;
};

ToolRun runPoppler(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // False both when the program cannot be started and when it runs longer than 60 seconds. The
    // caller then gets the default result with empty output, and the QProcess destructor ends a
    // tool that is still running.
    if (!process.waitForFinished(60000)) {
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

int pageCount(const QString& pdf) {
    const ToolRun info = runPoppler("pdfinfo", {pdf});
    // The multiline option lets ^ and $ match at each line of pdfinfo's output. Without a "Pages:"
    // line the result is -1, which no expected page count equals.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
            .match(info.output);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The text lines of one page as pdftotext reads them, blank lines dropped.
QStringList pageText(const QString& pdf, int page) {
    // Equal -f and -l values limit the output to one page, -layout keeps a row's label and value
    // on one line, and the final "-" sends the text to standard output.
    const ToolRun text = runPoppler(
        "pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-"});
    QStringList lines;
    for (const QString& line : text.output.split('\n')) {
        if (!line.trimmed().isEmpty() && line != QStringLiteral("\f")) {
            // Trimming also drops the two-space indent of rows, so "  Row 45: value" is compared
            // as "Row 45: value".
            lines.append(line.trimmed());
        }
    }
    return lines;
}

// The font names pdffonts lists (the first column after its two header lines).
QStringList fontNames(const QString& pdf) {
    // If the tool fails there are no lines, mid(2) is empty and so is the result. A test for the
    // absence of a font must therefore first check that the list is not empty.
    const QStringList lines = runPoppler("pdffonts", {pdf}).output.split('\n', Qt::SkipEmptyParts);
    QStringList names;
    for (const QString& line : lines.mid(2)) {
        names.append(line.section(' ', 0, 0));
    }
    return names;
}

bool anyBold(const QStringList& fonts) {
    // Searches the whole name because an embedded subset carries a prefix, as in
    // "ABCDEF+Name-Bold".
    return std::any_of(fonts.begin(), fonts.end(), [](const QString& name) { return name.contains("Bold"); });
}

} // namespace

class QORSystemReportSnapshotTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after each test function and each data row, also after a failed one, so a
    // test may replace parts of the environment without undoing it itself.
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    // An absent label becomes empty text but an absent value becomes a dash, and an empty value
    // must not be mistaken for an absent one.
    void rowsReplaceNilLabelAndValue_data() {
        QTest::addColumn<std::optional<QString>>("label");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QString>("shownLabel");
        QTest::addColumn<QString>("shownValue");
        QTest::newRow("both given") << std::optional<QString>("Swap") << std::optional<QString>("0 B")
                                    << "Swap"
                                    << "0 B";
        QTest::newRow("nil value") << std::optional<QString>("Swap") << std::optional<QString>() << "Swap"
                                   << "—";
        QTest::newRow("nil label") << std::optional<QString>() << std::optional<QString>("x") << ""
                                   << "x";
        QTest::newRow("empty value stays empty")
            << std::optional<QString>("Swap") << std::optional<QString>("") << "Swap"
            << "";
    }
    void rowsReplaceNilLabelAndValue() {
        QFETCH(std::optional<QString>, label);
        QFETCH(std::optional<QString>, value);
        QFETCH(QString, shownLabel);
        QFETCH(QString, shownValue);
        const QORReportRow row = QORReportRow::rowWithLabel(label, value, QORReportValueStyleWarning);
        QCOMPARE(row.label, shownLabel);
        QCOMPARE(row.value, shownValue);
        QCOMPARE(row.valueStyle, qint64(QORReportValueStyleWarning));
        // Leaving out the style argument must give the plain style.
        QCOMPARE(QORReportRow::rowWithLabel(label, value).valueStyle, qint64(QORReportValueStylePlain));
    }

    void plainTextIsExactlyTheReport() {
        const QString expected = "Rir Edivazuze 3 — System Report\n" + generatedLine(kGenerated) +
                                 "Mac14,2\n"
                                 "Generated Jan 15 · Mac14,2 · Apple M2\n"
                                 "\n"
                                 "macOS: Sonoma 14.2 (Build 23C64)\n"
                                 "Chip: Apple M2 (—)\n"
                                 "Storage: — (—)\n"
                                 "Security:  ()\n"
                                 "\n"
                                 "=== Memory Information ===\n"
                                 "  Pressure: Normal\n"
                                 "  Swap: —\n"
                                 "\n"
                                 "=== Installed Applications ===\n"
                                 "42 applications\n"
                                 "  : x\n"
                                 "\n"
                                 "=== Network ===\n"
                                 "  Download: 1.2 GB\n"
                                 "\n"
                                 "=== Launch Time ===\n"
                                 "\n";
        // An exact comparison, so spaces count too: the card with two empty strings gives
        // "Security:  ()" with two spaces.
        QCOMPARE(typicalSnapshot().plainTextExport(), expected);
        // These literal checks guard the date format itself, which the comparison above cannot do
        // because both of its sides use the same formatter.
        QVERIFY(generatedLine(kGenerated).startsWith("Generated Jan 15, 2024"));
        QVERIFY(generatedLine(kGenerated).contains("9:00"));
    }

    // No machine title, no subtitle, no cards, no sections: the header, the "Generated" line with
    // the time of the export, and the two blank lines.
    void emptyReportExportsHeaderAndTheExportTime() {
        const QDateTime exportTime(QDate(2025, 3, 2), QTime(17, 45), Qt::UTC);
        // The snapshot has no generatedAt, so its time comes from the clock, which must be
        // replaced before the export. The date differs from kGenerated so that the two cannot be
        // confused.
        Environment::setClockForTesting(std::make_shared<qor::test::ManualClock>(exportTime));
        const QORSystemReportSnapshot snapshot;
        QCOMPARE(snapshot.plainTextExport(),
                 "Rir Edivazuze 3 — System Report\n" + generatedLine(exportTime) + "\n\n");
    }

    // Boldness is decided from the text of a line alone. The indent of rows is what keeps a row
    // reading "=== x ===" from being taken for a heading.
    void onlyHeaderAndSectionHeadingsAreBold_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("bold");
        QTest::newRow("header") << "Rir Edivazuze 3 — System Report" << true;
        QTest::newRow("section heading") << "=== Network ===" << true;
        QTest::newRow("generated") << "Generated Jan 15, 2024" << false;
        QTest::newRow("card") << "macOS: Sonoma (Build)" << false;
        QTest::newRow("row") << "  Download: 1.2 GB" << false;
        QTest::newRow("row that looks like a heading") << "  === x ===" << false;
        QTest::newRow("blank") << "" << false;
    }
    void onlyHeaderAndSectionHeadingsAreBold() {
        QFETCH(QString, line);
        QFETCH(bool, bold);
        QCOMPARE(ReportPdf::isBoldLine(line), bold);
    }

    // 49 lines fill the first page; the 50th starts the second at the top.
    void pagesHoldFortyNineLines_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pages");
        QTest::newRow("49 lines") << 49 << 1;
        // The 50th line here is the empty piece after the last newline, so a page is started even
        // for a line that shows nothing. The same holds for 99, after two full pages of 49.
        QTest::newRow("50 lines") << 50 << 2;
        QTest::newRow("98 lines") << 98 << 2;
        QTest::newRow("99 lines") << 99 << 3;
    }
    void pagesHoldFortyNineLines() {
        QFETCH(int, lines);
        QFETCH(int, pages);
        const FixtureHome home;
        const QORSystemReportSnapshot snapshot = snapshotWithLines(lines);
        // Guards the helper: the page counts below mean something only if the text really has this
        // many lines.
        QCOMPARE(snapshot.plainTextExport().split('\n').size(), lines);
        const QString pdf = home.beside("report.pdf");
        QORError error;
        QVERIFY(snapshot.writePDFToURL(pdf, &error));
        QCOMPARE(pageCount(pdf), pages);
    }

    void pdfIsLetterSizedWithTheReportTextAndABoldFont() {
        const FixtureHome home;
        const QString pdf = home.beside("report.pdf");
        QVERIFY(snapshotWithLines(60).writePDFToURL(pdf));

        const ToolRun info = runPoppler("pdfinfo", {pdf});
        // Checked first so that a tool that did not run is told apart from a PDF with the wrong
        // page size.
        QCOMPARE(info.exitCode, 0);
        // US Letter is 8.5 by 11 inches, which is 612 by 792 at 72 points to the inch.
        QVERIFY2(info.output.contains(QRegularExpression("Page size:\\s+612 x 792 pts")),
                 qPrintable(info.output));
        // Page 1 holds lines 1 to 49: the five fixed ones, then rows 1 to 44.
        const QStringList first = pageText(pdf, 1);
        QCOMPARE(first.first(), "Rir Edivazuze 3 — System Report");
        QCOMPARE(first.last(), "Row 44: value");
        // 60 lines make 53 rows. Page 1 takes 5 fixed lines and 44 rows, which leaves rows 45 to
        // 53 and two blank lines that pageText drops.
        QCOMPARE(pageText(pdf, 2), QStringList({"Row 45: value", "Row 46: value", "Row 47: value",
                                                "Row 48: value", "Row 49: value", "Row 50: value",
                                                "Row 51: value", "Row 52: value", "Row 53: value"}));
        QVERIFY2(anyBold(fontNames(pdf)), qPrintable(fontNames(pdf).join(',')));
    }

    // The second page starts at the top: its first baseline is the first page's.
    void everyPageStartsAtTheSameBaseline() {
        const FixtureHome home;
        const QString pdf = home.beside("report.pdf");
        QVERIFY(snapshotWithLines(60).writePDFToURL(pdf));
        // With -bbox pdftotext writes a box for each word, measured from the top left corner. The
        // first match is the page's first word, and (-1, -1) stands for a page without words.
        const auto firstWordTop = [&](int page) {
            const ToolRun boxes = runPoppler(
                "pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
            const QRegularExpressionMatch match =
                QRegularExpression("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"").match(boxes.output);
            return match.hasMatch() ? QPointF(match.captured(1).toDouble(), match.captured(2).toDouble())
                                    : QPointF(-1, -1);
        };
        const QPointF first = firstWordTop(1);
        const QPointF second = firstWordTop(2);
        // Only the first page's x is checked, because the second page opens with an indented row.
        QVERIFY(first.x() >= 47 && first.x() <= 50);
        // The glyph tops lie within a line above the baseline at 792 − 744 = 48 from the top.
        QVERIFY2(first.y() > 48 - 14 && first.y() < 48, qPrintable(QString::number(first.y())));
        // The first page opens with a bold line and the second with a plain one, so the glyph tops
        // may differ slightly although the baselines agree.
        QVERIFY(qAbs(second.y() - first.y()) < 0.5);
    }

    void pdfWithoutHeadingLinesHasNoBoldFont() {
        // Calls the renderer directly, because a snapshot's export begins with the header line,
        // which is bold.
        const std::optional<QByteArray> document = ReportPdf::render({"Generated today", "  Row: value", ""});
        QVERIFY(document.has_value());
        const FixtureHome home;
        const QString pdf = home.beside("plain.pdf");
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*document);
        // Closing flushes the bytes to disk before pdffonts, a separate process, opens the file.
        file.close();
        const QStringList fonts = fontNames(pdf);
        // Without this check a failed pdffonts run would look like a PDF without bold fonts.
        QVERIFY(!fonts.isEmpty());
        QVERIFY2(!anyBold(fonts), qPrintable(fonts.join(',')));
    }

    // A folder that is missing or is a file: the write's own error, and nothing left behind.
    void unwritablePlaceFailsWithoutLeavingFiles_data() {
        QTest::addColumn<bool>("parentIsFile");
        QTest::newRow("missing folder") << false;
        QTest::newRow("file where the folder should be") << true;
    }
    void unwritablePlaceFailsWithoutLeavingFiles() {
        QFETCH(bool, parentIsFile);
        const FixtureHome home;
        // The scratch folder starts empty, so whatever is listed in it afterwards came from this
        // test.
        const QString scratch = qor::test::makeFolder(home.beside("scratch"));
        const QString parent = scratch + "/exports";
        if (parentIsFile) {
            qor::test::writeFile(parent, "not a folder");
        }
        const QString target = parent + "/report.pdf";
        QORError error;
        QVERIFY(!typicalSnapshot().writePDFToURL(target, &error));
        QCOMPARE(error.domain, QStringLiteral("NSPOSIXErrorDomain"));
        // A path that leads through a regular file gives ENOTDIR, one through a missing folder
        // ENOENT.
        QCOMPARE(error.code, qint64(parentIsFile ? ENOTDIR : ENOENT));
        QVERIFY(!QFile::exists(target));
        // Hidden entries are listed too, so that a leftover temporary file with a leading dot
        // would be found.
        const QStringList left =
            QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(left, parentIsFile ? QStringList{"exports"} : QStringList{});
    }

    void rewritingReplacesTheWholeFile() {
        const FixtureHome home;
        const QString pdf = home.beside("report.pdf");
        // The old content is 2 MiB, larger than the new PDF. Overwriting only its beginning would
        // keep the old length and fail the size check below.
        qor::test::writeFile(pdf, QByteArray(2 * 1024 * 1024, 'x'));
        QVERIFY(snapshotWithLines(10).writePDFToURL(pdf));
        QCOMPARE(pageCount(pdf), 1);
        QVERIFY(QFileInfo(pdf).size() < 1024 * 1024);
    }

    // Both exports on a queue's own thread: the same text, and the PDF written before the call
    // returns to that thread.
    void exportsRunOnTheCallersThread() {
        const FixtureHome home;
        const QString pdf = home.beside("report.pdf");
        const QORSystemReportSnapshot snapshot = snapshotWithLines(60);
        QString text;
        bool written = false;
        // sync() returns only after the block has run, so capturing locals by reference is sound
        // here. The file's existence is tested inside the block, which shows that the write did
        // not finish later on another thread.
        qor::makeSerialQueue(QStringLiteral("rez.aderurivozad.test.export"))->sync([&] {
            text = snapshot.plainTextExport();
            written = snapshot.writePDFToURL(pdf) && QFile::exists(pdf);
        });
        QCOMPARE(text, snapshot.plainTextExport());
        QVERIFY(written);
        QCOMPARE(pageText(pdf, 2).first(), QStringLiteral("Row 45: value"));
    }
};

// Making the PDF needs fonts and so a GUI application. The .moc include is needed because the
// Q_OBJECT class is defined in a source file.
QOR_TEST_GUI_MAIN(QORSystemReportSnapshotTest)
#include "QORSystemReportSnapshot_test.moc"
