/*
 * Checks how GTK settings become a yes or no to a dark appearance. A table of texts goes straight
 * to the parsing function, and then a fixture home drives the whole lookup through files on disk.
 * That lookup depends on XDG_CONFIG_HOME, so cleanup clears the variable again after each test.
 */
#include "platform/services/DesktopAppearance.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"

class DesktopAppearanceTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        qunsetenv("XDG_CONFIG_HOME");
        qor::test::restoreSessionEnvironment();
    }

    void theSettingsText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("dark");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("prefer dark") << QByteArray("[Settings]\ngtk-application-prefer-dark-theme=1\n")
                                     << true;
        QTest::newRow("prefer dark, spaced")
            << QByteArray("[Settings]\n gtk-application-prefer-dark-theme = true \n") << true;
        QTest::newRow("prefer light")
            << QByteArray("[Settings]\ngtk-application-prefer-dark-theme=0\n") << false;
        QTest::newRow("dark theme name") << QByteArray("[Settings]\ngtk-theme-name=Adwaita-dark\n") << true;
        // "Darkling" holds the word but counts as light, while "Adwaita-dark" above counts as
        // dark, so finding "dark" somewhere in the name is not enough.
        QTest::newRow("light theme name") << QByteArray("[Settings]\ngtk-theme-name=Darkling\n") << false;
        QTest::newRow("other group") << QByteArray("[Other]\ngtk-application-prefer-dark-theme=1\n") << false;
        QTest::newRow("commented") << QByteArray("[Settings]\n#gtk-application-prefer-dark-theme=1\n")
                                   << false;
        QTest::newRow("CRLF") << QByteArray("[Settings]\r\ngtk-application-prefer-dark-theme=1\r\n") << true;
    }

    void theSettingsText() {
        QFETCH(QByteArray, text);
        QFETCH(bool, dark);
        QCOMPARE(qor::settingsTextPrefersDark(text), dark);
    }

    void theFileOfTheUsersDesktop() {
        qor::test::FixtureHome home;
        // With the variable unset the lookup falls back to .config below the home folder, where
        // the next files are written.
        qunsetenv("XDG_CONFIG_HOME");
        QVERIFY(!qor::desktopPrefersDarkAppearance());
        qor::test::writeFile(home.inHome(".config/gtk-3.0/settings.ini"),
                             "[Settings]\ngtk-application-prefer-dark-theme=1\n");
        QVERIFY(qor::desktopPrefersDarkAppearance());
        // GTK 4's file speaks first.
        qor::test::writeFile(home.inHome(".config/gtk-4.0/settings.ini"),
                             "[Settings]\ngtk-theme-name=Adwaita\n");
        // The GTK 3 file still asks for dark, so a light answer shows that the GTK 4 file settles
        // the matter, even with nothing but a theme name in it.
        QVERIFY(!qor::desktopPrefersDarkAppearance());
        // A folder in the file's place reads as no file.
        const QString config = home.beside("config");
        qor::test::makeFolder(config + "/gtk-4.0/settings.ini");
        qor::test::writeFile(config + "/gtk-3.0/settings.ini", "[Settings]\ngtk-theme-name=Yaru-dark\n");
        // The GTK 4 file in the home folder still says light, so the dark answer below can come
        // just from the GTK 3 file of this new folder.
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        QVERIFY(qor::desktopPrefersDarkAppearance());
    }
};

QOR_TEST_MAIN(DesktopAppearanceTest)
#include "DesktopAppearance_test.moc"
