/*
 * Takes the application from launch to exit and answers its menu commands. The launch steps run in
 * order: stored folder access is restored first, then the clean-up schedule, the icon, the menu
 * bar and the window, which receives the finished menu bar. The menus are built once, except for
 * the list of open windows, which is made anew each time the Window menu is about to show. The
 * About and support commands read their texts from the main bundle when chosen, so nothing is
 * cached between uses.
 */
#include "app/AppDelegate.h"

#include "app/QORMainWindowController.h"
#include "engine/access/QORPermissionChecker.h"
#include "engine/autoclean/QORAutoCleanManager.h"
#include "kit/KitViews.h"
#include "kit/QORViewFactories.h"
#include "kit/SystemInteraction.h"
#include "platform/files/EncryptedZip.h"
#include "platform/foundation/MainBundle.h"
#include "platform/services/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QUrlQuery>
#include <QWindow>

namespace {

const QString kFallbackDisplayName = QStringLiteral("Rir Edivazuze 3");
const QString kSupportAddressKey = QStringLiteral("QORSupportEmailAddress");

// A name shown in a menu: on one line, and with "&" kept as the character rather than taken for
// a keyboard mnemonic.
QString menuText(const QString& text) {
    // Doubling comes after the text is put on one line: "Salt & Pepper" becomes "Salt && Pepper",
    // which the menu draws with a single "&".
    return qor::singleLineText(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

AppDelegate::AppDelegate() {
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

// The window goes first because it may own the menu bar by then. If the menu bar is deleted with
// it, the QPointer turns null and the delete below does nothing; a menu bar that was never handed
// over is deleted here.
AppDelegate::~AppDelegate() {
    mainWindowController_.reset();
    delete mainMenu_;
}

QString AppDelegate::applicationDisplayName() {
    const QString name = qor::MainBundle::stringForKey(QStringLiteral("CFBundleName"));
    return name.isEmpty() ? kFallbackDisplayName : name;
}

QString AppDelegate::aboutInformativeText() {
    // The three values go in through one arg() call, so a "%1" inside a bundle value is not taken
    // for a placeholder, as it would be with chained calls.
    return QStringLiteral("Version %1 (%2)\n\n%3")
        .arg(qor::MainBundle::stringForKey(QStringLiteral("CFBundleShortVersionString")),
             qor::MainBundle::stringForKey(QStringLiteral("CFBundleVersion")),
             qor::MainBundle::stringForKey(QStringLiteral("NSHumanReadableCopyright")));
}

// The address is trimmed first, so one made of spaces counts as missing and gives no URL.
std::optional<QUrl> AppDelegate::supportMailURL() {
    const QString address = qor::MainBundle::stringForKey(kSupportAddressKey).trimmed();
    if (address.isEmpty()) {
        return std::nullopt;
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The address is the whole path; a character that would end the path is encoded in it.
    url.setPath(address, QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Rir Edivazuze Support"));
    query.addQueryItem(QStringLiteral("body"), QStringLiteral("Describe your issue here."));
    url.setQuery(query);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

void AppDelegate::applicationWillFinishLaunching() {
    QORPermissionChecker::restoreStoredHomeFolderAccess();
}

void AppDelegate::applicationDidFinishLaunching() {
    // A regular application already has its window list entry and its menus here; there is no
    // activation policy to set.
    QORAutoCleanManager::shared().applyAutomationConfiguration();
    const QImage icon = QORApplicationIconImage();
    // Without an icon image the default window icon stays, rather than being replaced by an empty
    // one.
    if (!icon.isNull()) {
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
    // The menu bar has to exist before the window is set up, since it is handed over just before
    // the window is shown.
    buildMenu();
    mainWindowController_ = std::make_unique<QORMainWindowController>();
    // The platform draws the main menu in the window; it is the window's from now on.
    if (mainMenu_ != nullptr) {
        mainWindowController_->window()->setMenuBar(mainMenu_);
    }
    mainWindowController_->showWindow();
}

void AppDelegate::applicationWillTerminate() {
    qor::files::stopEncryptedZipWrites();
}

void AppDelegate::buildMenu() {
    // A second call keeps the existing menus. The QPointer is null again if the menu bar was
    // deleted, and then a new one is built.
    if (mainMenu_ != nullptr) {
        return;
    }
    mainMenu_ = new QMenuBar;
    mainMenu_->setObjectName(QStringLiteral("MainMenu"));
    const QString displayName = applicationDisplayName();
    mainMenu_->addMenu(buildApplicationMenu(displayName));
    mainMenu_->addMenu(buildWindowMenu());
}

// The menu is a child of mainMenu_ and is deleted with it, so buildMenu() creates the menu bar
// before calling this.
QMenu* AppDelegate::buildApplicationMenu(const QString& displayName) {
    auto* menu = new QMenu(menuText(displayName), mainMenu_);
    menu->setObjectName(QStringLiteral("applicationMenu"));
    QAction* about = menu->addAction(QStringLiteral("About %1").arg(menuText(displayName)));
    connect(about, &QAction::triggered, this, &AppDelegate::showAbout);
    menu->addSeparator();
    QAction* support = menu->addAction(QStringLiteral("App Support"));
    connect(support, &QAction::triggered, this, &AppDelegate::showAppSupport);
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit %1").arg(menuText(displayName)));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    // Queued, so quitting starts from the event loop after the menu has finished handling the
    // click.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return menu;
}

QMenu* AppDelegate::buildWindowMenu() {
    auto* menu = new QMenu(QStringLiteral("Window"), mainMenu_);
    menu->setObjectName(QStringLiteral("windowMenu"));
    // These act on the window in front, as the first responder would.
    QAction* minimize = menu->addAction(QStringLiteral("Minimize"));
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(minimize, &QAction::triggered, this, [] {
        // activeWindow() is null while no window of the application has the focus; the command
        // then does nothing.
        if (QWidget* window = QApplication::activeWindow()) {
            window->showMinimized();
        }
    });
    QAction* zoom = menu->addAction(QStringLiteral("Zoom"));
    connect(zoom, &QAction::triggered, this, [] {
        if (QWidget* window = QApplication::activeWindow()) {
            window->isMaximized() ? window->showNormal() : window->showMaximized();
        }
    });
    menu->addSeparator();
    QAction* front = menu->addAction(QStringLiteral("Bring All to Front"));
    connect(front, &QAction::triggered, this, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Hidden and minimized windows are passed over, so the command does not bring back
            // what the user put away.
            if (window->isVisible() && !window->isMinimized()) {
                window->raise();
            }
        }
    });
    // The windows menu lists the open windows below its own items.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { listWindows(menu); });
    return menu;
}

void AppDelegate::listWindows(QMenu* windowMenu) {
    // Entries from the last showing are known by their property; the fixed items lack it, which
    // reads as false, and they stay. actions() returns a list of its own, so removing from the
    // menu does not disturb the loop.
    for (QAction* action : windowMenu->actions()) {
        if (action->property("qorWindowEntry").toBool()) {
            windowMenu->removeAction(action);
            action->deleteLater();
        }
    }
    bool first = true;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Open menus are top-level widgets too, this one included, and must not be listed as
        // windows. A window without a title would give a blank entry.
        if (!window->isVisible() || window->windowTitle().isEmpty() ||
            qobject_cast<QMenu*>(window) != nullptr) {
            continue;
        }
        // The separator is added with the first window found and marked like an entry, so an empty
        // list leaves no stray line and the next showing removes it.
        if (first) {
            QAction* separator = windowMenu->addSeparator();
            separator->setProperty("qorWindowEntry", true);
            first = false;
        }
        QAction* entry = windowMenu->addAction(menuText(window->windowTitle()));
        entry->setProperty("qorWindowEntry", true);
        entry->setCheckable(true);
        entry->setChecked(window == QApplication::activeWindow());
        // The window can be destroyed while its entry still exists; the QPointer is then null and
        // the click is ignored.
        QPointer<QWidget> target(window);
        connect(entry, &QAction::triggered, this, [target] {
            if (target != nullptr) {
                // A minimized window has to be restored first, as raising alone would not show it.
                target->showNormal();
                target->raise();
                target->activateWindow();
            }
        });
    }
}

void AppDelegate::showAbout() {
    qor::AlertRequest request;
    request.style = qor::AlertRequest::Style::Informational;
    request.messageText = applicationDisplayName();
    request.informativeText = aboutInformativeText();
    request.buttonTitles = {QStringLiteral("OK")};
    request.icon = QORApplicationIconImage();
    // Before launching has finished there is no window controller, and the alert is run without a
    // parent window.
    QWidget* window = mainWindowController_ != nullptr ? mainWindowController_->window() : nullptr;
    qor::SystemInteraction::shared().runAlert(request, window);
}

void AppDelegate::showAppSupport() {
    if (const std::optional<QUrl> url = supportMailURL()) {
        qor::Workspace::openURL(*url);
    }
}
