/*
 * Checks which path ToolLocator::locate() gives for a tool, with and without a tool folder set.
 * With the folder, a row puts one kind of entry at the fake's place and asks for a path; a hit has
 * to be the path inside the folder. Without it, the same call has to return the machine's own tool
 * under the path that was asked. Both tests rely on cleanup() to undo their fakes and environment
 * changes before the next row.
 */
#include "platform/environment/Environment.h"
#include "platform/process/ToolLocator.h"
#include "tests/support/FakeTools.h"
#include "tests/support/TestMain.h"

#include <QFile>

using qor::Environment;
using qor::ToolLocator;
using qor::test::session;

namespace {

// What the test puts at the fake's path before it asks for the tool.
enum class Fake { None, Executable, NotExecutable, Folder };

} // namespace

// QTest::addColumn and QFETCH carry Fake through QVariant, which needs this declaration. It
// specializes a template of Qt's, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Fake)

class ToolLocatorTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        qor::test::removeFakeTools();
        qor::test::restoreSessionEnvironment();
    }

    // With the tool folder set, only a fake that can run is ever found; /bin/sh exists on the
    // machine, so a miss there proves the real tool is never used.
    void locatesOnlyRunnableFakesInTheToolFolder_data() {
        QTest::addColumn<Fake>("fake");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        QTest::newRow("executable fake") << Fake::Executable << "/bin/sh" << true;
        QTest::newRow("missing fake, real tool exists") << Fake::None << "/bin/sh" << false;
        QTest::newRow("fake without execute bit") << Fake::NotExecutable << "/bin/sh" << false;
        QTest::newRow("folder at the fake's path") << Fake::Folder << "/bin/sh" << false;
        // Cleaned up, this path would name the installed fake, yet it must still be refused: a
        // path with dot-dot is not resolved to a hit.
        QTest::newRow("dot-dot steps out of the folder") << Fake::Executable << "/usr/../bin/sh" << false;
    }
    void locatesOnlyRunnableFakesInTheToolFolder() {
        QFETCH(Fake, fake);
        QFETCH(QString, asked);
        QFETCH(bool, found);
        // A fake lives at the tool folder plus the tool's full absolute path, so /bin/sh becomes
        // bin/sh below that folder.
        const QString fakePath = session().tools + QStringLiteral("/bin/sh");
        switch (fake) {
        case Fake::None:
            break;
        case Fake::Executable:
            qor::test::installFakeTool(QStringLiteral("/bin/sh"), "exit 0");
            break;
        case Fake::NotExecutable:
            qor::test::writeFile(fakePath, "#!/bin/sh\n");
            break;
        case Fake::Folder:
            qor::test::makeFolder(fakePath);
            break;
        }
        const std::optional<QString> located = ToolLocator::locate(asked);
        QCOMPARE(located.has_value(), found);
        if (found) {
            QCOMPARE(*located, fakePath);
        }
    }

    void locatesTheMachinesToolWithoutAToolFolder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("found");
        // Qt Test runs the data function once before its rows, so the file is made here and its
        // path handed to the row.
        const QString plain = qor::test::writeFile(session().base + QStringLiteral("/plain-file"), "data");
        QTest::newRow("real shell") << "/bin/sh" << true;
        QTest::newRow("missing") << "/no/such/tool" << false;
        QTest::newRow("not executable") << plain << false;
        // Folders normally carry execute bits too, so a check of permissions alone would accept
        // this one.
        QTest::newRow("folder") << "/bin" << false;
    }
    void locatesTheMachinesToolWithoutAToolFolder() {
        QFETCH(QString, path);
        QFETCH(bool, found);
        // Takes away the tool folder for this row, so that locate() looks at the machine itself.
        Environment::setToolFolderForTesting(std::nullopt);
        const std::optional<QString> located = ToolLocator::locate(path);
        QCOMPARE(located.has_value(), found);
        if (found) {
            QCOMPARE(*located, path);
        }
    }
};

QOR_TEST_MAIN(ToolLocatorTest)
#include "ToolLocator_test.moc"
