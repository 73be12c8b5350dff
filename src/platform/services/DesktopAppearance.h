#pragma once

#include <QByteArray>

namespace qor {

// Whether the desktop asks applications for their dark appearance: the toolkit settings file of
// the user's desktop (settings.ini of GTK 4, else of GTK 3, in $XDG_CONFIG_HOME or ~/.config)
// says so with "gtk-application-prefer-dark-theme" or with a theme name that ends in "dark".
// Read once at start-up; false when there is no such file. Any thread.
bool desktopPrefersDarkAppearance();

// The same answer from the text of one settings file (keys of its [Settings] group).
bool settingsTextPrefersDark(const QByteArray& text);

} // namespace qor
