/*
 * Compares the running program's bundle information with fixed values and its paths with what Qt
 * reports for the executable.
 */
#include "platform/foundation/MainBundle.h"
#include "tests/support/TestMain.h"

#include <QCoreApplication>
#include <QFileInfo>

using qor::MainBundle;

class MainBundleTest : public QObject {
    Q_OBJECT

private slots:
    void infoComesFromTheCompiledInList() {
        QCOMPARE(MainBundle::bundleIdentifier(), QStringLiteral("rez.aderurivozad.RirEdivazuze"));
        QCOMPARE(MainBundle::stringForKey(QStringLiteral("CFBundleName")), QStringLiteral("Rir Edivazuze 3"));
        QCOMPARE(MainBundle::stringForKey(QStringLiteral("CFBundleShortVersionString")),
                 QStringLiteral("3.5.2"));
        // Only presence is checked, so a new value does not break the test.
        QVERIFY(!MainBundle::stringForKey(QStringLiteral("CFBundleVersion")).isEmpty());
        QVERIFY(MainBundle::stringForKey(QStringLiteral("NSHumanReadableCopyright")).contains(QChar(0x00A9)));
        // An unknown key gives an empty string, which looks the same as a key with an empty value.
        QVERIFY(MainBundle::stringForKey(QStringLiteral("NoSuchKey")).isEmpty());
        QCOMPARE(MainBundle::infoDictionary().value(QStringLiteral("CFBundleExecutable")),
                 QVariant(QStringLiteral("rir-edivazuze")));
    }

    void pathsAreThoseOfTheRunningExecutable() {
        const QFileInfo expected(QCoreApplication::applicationFilePath());
        // The canonical forms have symbolic links resolved, so a program started through a link
        // must still report its real file and folder.
        QCOMPARE(MainBundle::executablePath(), expected.canonicalFilePath());
        QCOMPARE(MainBundle::bundlePath(), expected.canonicalPath());
    }
};

QOR_TEST_MAIN(MainBundleTest)
#include "MainBundle_test.moc"
