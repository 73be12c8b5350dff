/*
 * Decides whether the desktop wants dark applications by finding a GTK settings file and scanning
 * its text. The configuration folder comes from the environment or else from the home directory,
 * and the first settings file that can be read goes to the parser. Nothing is kept between calls,
 * so each one reads the disk again.
 */
#include "platform/services/DesktopAppearance.h"

#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"

#include <QDir>
#include <QList>
#include <QString>

namespace qor {

namespace {

QString configHome() {
    const QString fromEnvironment = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // A relative path counts as unset, as the XDG base directory rules ask; the home's .config is
    // used instead.
    if (fromEnvironment.startsWith(QLatin1Char('/'))) {
        return QDir::cleanPath(fromEnvironment);
    }
    const QString home = Environment::processHomeDirectory();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.config");
}

bool isTrueValue(const QString& value) {
    return value == QStringLiteral("1") || value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

bool isDarkThemeName(const QString& value) {
    const QString name = value.trimmed().toLower();
    return name.endsWith(QStringLiteral("-dark")) || name.endsWith(QStringLiteral(":dark")) ||
           name.endsWith(QStringLiteral("_dark"));
}

} // namespace

bool settingsTextPrefersDark(const QByteArray& text) {
    bool inSettings = false;
    bool dark = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSettings = line == QStringLiteral("[Settings]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Drops keys outside [Settings], lines without "=" (-1) and lines with an empty key (0).
        if (!inSettings || equals <= 0 || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QStringLiteral("gtk-application-prefer-dark-theme")) {
            // Either key can turn the answer dark and no later line turns it back: a value of "0"
            // here with the theme name "Adwaita-dark" still gives true.
            dark = dark || isTrueValue(value);
        } else if (key == QStringLiteral("gtk-theme-name")) {
            dark = dark || isDarkThemeName(value);
        }
    }
    return dark;
}

bool desktopPrefersDarkAppearance() {
    const QString folder = configHome();
    if (folder.isEmpty()) {
        return false;
    }
    for (const QString& version : {QStringLiteral("gtk-4.0"), QStringLiteral("gtk-3.0")}) {
        const QString path = folder + QLatin1Char('/') + version + QStringLiteral("/settings.ini");
        if (const std::optional<QByteArray> text = files::readFile(path, {64 * 1024, true})) {
            // The first file read decides alone, so a GTK 4 file without either key gives false
            // even if the GTK 3 file asks for dark.
            return settingsTextPrefersDark(*text);
        }
    }
    return false;
}

} // namespace qor
