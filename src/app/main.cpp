#include "app/AppDelegate.h"
#include "kit/Appearance.h"
#include "platform/services/DesktopAppearance.h"

#include <QApplication>

// The program: the application object in the Fusion style with our palette (light or dark as the
// desktop prefers), the delegate installed before the event loop starts, then the event loop. The
// delegate goes before the application object, taking the window with it.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    qor::Appearance::shared().setAppearance(qor::desktopPrefersDarkAppearance() ? qor::AppearanceKind::Dark
                                                                                : qor::AppearanceKind::Light);
    qor::Appearance::shared().apply();
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
