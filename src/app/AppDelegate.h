#pragma once

#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

class QMenu;
class QORMainWindowController;

// The application's delegate: restores stored folder access before launching finishes; then
// brings the automatic clean-up schedule up, sets the application icon, builds the main menu
// (About and App Support, Quit, and the Window menu) and opens the one main window, which it
// keeps for the life of the process. Closing that window ends the program; when the program
// ends (the application's aboutToQuit) it stops what must not outlive it. Main thread.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    QORMainWindowController* mainWindowController() const { return mainWindowController_.get(); }
    QMenuBar* mainMenu() const { return mainMenu_; }

    // The main bundle's "CFBundleName" when it is not empty, else "Rir Edivazuze 3".
    static QString applicationDisplayName();
    // The About alert's informative text: "Version %@ (%@)\n\n%@" from the main bundle.
    static QString aboutInformativeText();
    // "mailto:<support address>?subject=…&body=…"; nothing when no URL can be formed.
    static std::optional<QUrl> supportMailURL();

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // The program is ending: the archive being written is stopped and its partial file removed,
    // without waiting for the job.
    void applicationWillTerminate();
    void buildMenu();
    void showAbout();
    void showAppSupport();

private:
    QMenu* buildApplicationMenu(const QString& displayName);
    QMenu* buildWindowMenu();
    void listWindows(QMenu* windowMenu);

    std::unique_ptr<QORMainWindowController> mainWindowController_;
    QPointer<QMenuBar> mainMenu_;
};
