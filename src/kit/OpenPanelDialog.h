#pragma once

#include "kit/SystemInteraction.h"

#include <QFileDialog>

class QPushButton;

namespace qor {

// The name filter of Qt's file dialog for the extensions ("*.pdf *.txt"); empty for any file.
QString fileDialogNameFilter(const QStringList& extensions);

// Qt's own (non-native) file dialog set up for an open-panel request: its message as the title,
// its prompt on the accepting button, its starting folder and extensions. A request for folders
// only shows folders only; one for several items lets the user pick several entries of the list
// at once. A request for files and folders together takes any
// mix of existing entries as they are chosen: the accepting button stays enabled for a file as
// for a folder, and accepting returns the chosen folders instead of opening them (a double
// click still opens a folder). Main thread.
class OpenPanelDialog : public QFileDialog {
    Q_OBJECT
public:
    OpenPanelDialog(const OpenPanelRequest& request, QWidget* window);

    bool choosesFilesAndFolders() const { return filesAndFolders_; }
    // The chosen paths once the dialog was accepted; empty otherwise.
    QStringList chosenPaths() const;
    QPushButton* acceptButton() const;

public slots:
    void accept() override;

private:
    // Whether every path of the choice exists (a link counts as itself).
    static bool allExist(const QStringList& paths);
    // The name field and the type list say files and folders, not the folder mode's "Directory".
    void nameFilesAndFolders();
    void updateAcceptButtonForFilesAndFolders();

    bool filesAndFolders_ = false;
};

} // namespace qor
