/*
 * Configures Qt's own file dialog from a request and adds a mode in which files and folders can be
 * chosen together. That mode browses in Qt's folder mode, but the accept button and accept() both
 * go by whether every selected path exists. Callers read the outcome from chosenPaths once the
 * dialog has finished.
 */
#include "kit/OpenPanelDialog.h"

#include "platform/files/FileStatus.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <algorithm>

namespace qor {

// Extensions come without their dot: "png" and "jpg" give "*.png *.jpg", a single filter with two
// patterns.
QString fileDialogNameFilter(const QStringList& extensions) {
    if (extensions.isEmpty()) {
        return QString();
    }
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns.append(QStringLiteral("*.") + extension);
    }
    return patterns.join(u' ');
}

OpenPanelDialog::OpenPanelDialog(const OpenPanelRequest& request, QWidget* window)
    : QFileDialog(window, request.message, request.directory,
                  fileDialogNameFilter(request.allowedExtensions)) {
    // Set first, because the child widgets looked up below exist only when Qt draws the dialog
    // itself.
    setOption(QFileDialog::DontUseNativeDialog, true);
    const bool several = request.allowsMultipleSelection;
    if (request.canChooseDirectories) {
        // Qt's folder mode lists files too: shown only where they may be chosen with the folders.
        setFileMode(QFileDialog::Directory);
        filesAndFolders_ = request.canChooseFiles;
        setOption(QFileDialog::ShowDirsOnly, !filesAndFolders_);
    } else {
        setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (several) {
        // Comes after setFileMode, which sets the views' selection mode itself and would undo
        // this.
        for (auto* view : findChildren<QAbstractItemView*>()) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    if (!request.prompt.isEmpty()) {
        setLabelText(QFileDialog::Accept, request.prompt);
    }
    if (filesAndFolders_) {
        nameFilesAndFolders();
        // Connected after the dialog's own handlers, so these run after it has judged the choice.
        if (auto* list = findChild<QListView*>(QStringLiteral("listView")); list && list->selectionModel()) {
            connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    [this] { updateAcceptButtonForFilesAndFolders(); });
        }
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            connect(edit, &QLineEdit::textChanged, this, [this] { updateAcceptButtonForFilesAndFolders(); });
        }
        connect(this, &QFileDialog::directoryEntered, this,
                [this] { updateAcceptButtonForFilesAndFolders(); });
    }
}

// Null when the button box or its Open button is not found, so callers have to check.
QPushButton* OpenPanelDialog::acceptButton() const {
    auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box ? box->button(QDialogButtonBox::Open) : nullptr;
}

QStringList OpenPanelDialog::chosenPaths() const {
    // A cancelled dialog can still have files selected, so the result decides.
    return result() == QDialog::Accepted ? selectedFiles() : QStringList();
}

bool OpenPanelDialog::allExist(const QStringList& paths) {
    // An empty choice counts as not existing, since std::all_of alone would be true for it. Links
    // are checked as themselves, not by their targets.
    return !paths.isEmpty() && std::all_of(paths.cbegin(), paths.cend(), [](const QString& path) {
        return files::status(path, /*followLinks=*/false).has_value();
    });
}

void OpenPanelDialog::nameFilesAndFolders() {
    setLabelText(QFileDialog::FileName, tr("Name:"));
    if (auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo")); types && types->count() > 0) {
        types->setItemText(0, tr("Files and folders"));
    }
}

void OpenPanelDialog::updateAcceptButtonForFilesAndFolders() {
    if (QPushButton* button = acceptButton()) {
        button->setEnabled(allExist(selectedFiles()));
    }
}

void OpenPanelDialog::accept() {
    if (!filesAndFolders_) {
        QFileDialog::accept();
        return;
    }
    // Qt's folder mode would refuse a file, and its file mode would open a folder.
    if (!allExist(selectedFiles())) {
        return;
    }
    // Goes straight to QDialog, past the checks of QFileDialog::accept.
    QDialog::accept();
}

} // namespace qor
