/*
 * Pins down the fixed tables that give each sidebar section its titles and symbol and each group
 * its title, symbol and sections. The lookups are free functions over plain numbers, so every test
 * simply calls them and compares the results. Values outside the known range must still get an
 * answer: empty titles, the "circle" symbol or an empty list.
 */
#include "kit/QORSection.h"
#include "tests/support/TestMain.h"

class SectionsTest : public QObject {
    Q_OBJECT
private slots:
    void sectionsHaveTheirTitlesAndSymbols_data() {
        // The column types have to match what the rows stream in and what QFETCH asks for, as Qt
        // Test checks them when it runs.
        QTest::addColumn<QORSection>("section");
        QTest::addColumn<QString>("sidebar");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("0") << QORSectionOverview << "Mac Overview"
                           << "Mac Overview"
                           << "gauge.with.dots.needle.67percent";
        QTest::newRow("1") << QORSectionReporter << "Mac Reporter"
                           << "Mac Reporter"
                           << "chart.line.uptrend.xyaxis";
        // The two titles are separate texts and may differ, as here, so a change to one must not
        // be copied blindly to the other.
        QTest::newRow("2") << QORSectionCleanUp << "Clean Up"
                           << "Clean Up Storage"
                           << "sparkles";
        QTest::newRow("3") << QORSectionDuplicates << "Duplicate Files"
                           << "Duplicate Files Finder"
                           << "doc.on.doc.fill";
        QTest::newRow("4") << QORSectionAutoClean << "Auto Clean"
                           << "Automatic Clean Up"
                           << "gearshape.2.fill";
        QTest::newRow("5") << QORSectionAppManage << "App Manage"
                           << "App Manage"
                           << "square.grid.2x2.fill";
        QTest::newRow("6") << QORSectionUtilities << "Utilities"
                           << "Utilities Tools"
                           << "wrench.and.screwdriver.fill";
        // Sections run from 0 to 6, so 7 and -1 are the nearest values outside on either side.
        // Both keep a symbol to draw but have no title.
        QTest::newRow("7") << QORSection(7) << ""
                           << ""
                           << "circle";
        QTest::newRow("-1") << QORSection(-1) << ""
                            << ""
                            << "circle";
    }
    void sectionsHaveTheirTitlesAndSymbols() {
        QFETCH(QORSection, section);
        QFETCH(QString, sidebar);
        QFETCH(QString, content);
        QFETCH(QString, symbol);
        QCOMPARE(QORSectionSidebarTitle(section), sidebar);
        QCOMPARE(QORSectionContentTitle(section), content);
        QCOMPARE(QORSectionSymbolName(section), symbol);
    }

    void groupsListTheirSections() {
        QCOMPARE(QORSidebarGroupTitle(0), QStringLiteral("MONITOR"));
        QCOMPARE(QORSidebarGroupTitle(1), QStringLiteral("CLEAN"));
        QCOMPARE(QORSidebarGroupTitle(2), QStringLiteral("MANAGE"));
        QCOMPARE(QORSidebarGroupSymbolName(0), QStringLiteral("waveform.path.ecg"));
        QCOMPARE(QORSidebarGroupSymbolName(1), QStringLiteral("sparkles"));
        QCOMPARE(QORSidebarGroupSymbolName(2), QStringLiteral("line.3.horizontal"));
        // Plain integers convert to QORSection here, so the numbers are the sections' positions:
        // Clean Up, Duplicate Files and Auto Clean.
        QCOMPARE(QORSidebarGroupSections(1), (QList<QORSection>{2, 3, 4}));
        // Groups run from 0 to 2 and, like sections, fall back quietly outside that range.
        QCOMPARE(QORSidebarGroupTitle(3), QString());
        QCOMPARE(QORSidebarGroupSymbolName(-1), QStringLiteral("circle"));
        QVERIFY(QORSidebarGroupSections(3).isEmpty());
    }

    void theGroupsHoldEachSectionOnceInOrder() {
        QList<QORSection> all;
        for (QORSidebarGroup group = 0; group < 3; ++group) {
            all += QORSidebarGroupSections(group);
        }
        // Joining the groups in turn must give 0 to 6 exactly. A section left out, listed twice or
        // put in the wrong group changes the list, so a new section also has to be added to a
        // group and to this line.
        QCOMPARE(all, (QList<QORSection>{0, 1, 2, 3, 4, 5, 6}));
    }
};

// Nothing here creates a widget, so the plain main is used in place of the GUI one.
QOR_TEST_MAIN(SectionsTest)
#include "Sections_test.moc"
