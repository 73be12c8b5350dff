/*
 * Builds the setup page of the duplicate scan and keeps the list of folders offered on it.
 * folderOptions_ holds shared records, and the checkbox of a row writes the user's choice straight
 * into the record it shares with that list. buildDefaultFolderOptions,
 * syncFolderSelectionsFromScanPaths and addChosenFolders change the list only;
 * rebuildFolderSelectionUI then turns it into rows and updates the scan button.
 * buildSetupScreenInContainer has to run before any rebuild, because it creates both the row
 * container and the button.
 */
#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "kit/SystemInteraction.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "screens/duplicates/QORDuplicatesViewController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

// The setup screen: the folder choices, "+ Add custom folder" and the scan button.

namespace {

// Holds plain character pointers so that the table below can be constexpr. The full path is put
// together at run time, when the home folder is known.
struct DefaultFolder {
    const char* name;
    const char* relativePath; // "" for the home folder itself
    const char* displayPath;
    bool selected;
};

// The order here is the order of the rows on screen. Entries whose folder does not exist are left
// out by buildDefaultFolderOptions.
constexpr DefaultFolder kDefaultFolders[] = {
    {"Home", "", "~/", true},
    {"Pictures", "Pictures", "~/Pictures", true},
    {"Downloads", "Downloads", "~/Downloads", true},
    {"Documents", "Documents", "~/Documents", false},
    {"Desktop", "Desktop", "~/Desktop", false},
};

// The record is shared because both the options list and a row's click handler hold it. A copy in
// the handler would leave the list unaware of the user's ticks.
QORDuplicateFolderOptionPtr makeOption(const QString& name, const QString& path, const QString& displayPath,
                                       bool selected, bool isCustom) {
    auto option = std::make_shared<QORDuplicateFolderOption>();
    option->name = name;
    option->path = path;
    option->displayPath = displayPath;
    option->selected = selected;
    option->isCustom = isCustom;
    return option;
}

qor::LayerView* iconWell(const QColor& background, double edge, double radius, const QString& first,
                         const QString& second, const QColor& tint, double pointSize) {
    auto* well = new qor::LayerView;
    QORSetLayerBackgroundColor(well, background);
    well->setCornerRadius(radius);
    well->setFixedSize(int(edge), int(edge));
    auto* layout = new QVBoxLayout(well);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(QORMakeFirstAvailableSymbolImageView({first, second}, tint, pointSize), 0,
                      Qt::AlignCenter);
    return well;
}

} // namespace

// Creates the fixed parts and leaves folderSelectionStack_ without rows. The first
// rebuildFolderSelectionUI adds them and also decides whether the scan button is enabled. The
// container must not have a layout yet, since one is installed on it here.
void QORDuplicatesViewController::buildSetupScreenInContainer(QWidget* container) {
    auto* outer = new QVBoxLayout(container);
    outer->setContentsMargins(0, 4, 0, 16);
    outer->setSpacing(10);

    auto* column = new QWidget;
    column->setFixedWidth(520);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(10);
    columnLayout->addWidget(
        QORMakeLabel(QStringLiteral("Select one or more locations to scan for duplicate files."),
                     QORColors::zinc500(), 13, qor::FontWeight::Regular));

    auto* card = QORMakeCard();
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 20, 0, 20);
    cardLayout->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 20, 0);
    header->setSpacing(12);
    header->addWidget(iconWell(QORColors::iconWellOrangeBackground(), 44, 10, QStringLiteral("folder.fill"),
                               QStringLiteral("folder"), QORColors::orange500(), 20),
                      0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(0, 2, 0, 0);
    titles->setSpacing(4);
    titles->addWidget(QORMakeLabel(QStringLiteral("Scan for Duplicate Files"), QORColors::zinc800(), 18,
                                   qor::FontWeight::Bold));
    titles->addWidget(QORMakeLabel(QStringLiteral("Choose folders to compare and find duplicate content."),
                                   QORColors::zinc500(), 13, qor::FontWeight::Regular));
    header->addLayout(titles, 1);
    cardLayout->addLayout(header);

    // The rows get a container widget of their own, so a rebuild can empty it without touching the
    // header and the footer of the card.
    folderSelectionStack_ = new QWidget;
    auto* stack = new QVBoxLayout(folderSelectionStack_);
    stack->setContentsMargins(8, 0, 8, 0);
    stack->setSpacing(0);
    cardLayout->addWidget(folderSelectionStack_);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 0, 20, 0);
    addCustomFolderButton_ =
        QORMakeFilledButton(QStringLiteral("+ Add custom folder"), Qt::transparent, QORColors::blue600(), 12);
    connect(addCustomFolderButton_, &QPushButton::clicked, this, [this] { addCustomFolder(); });
    footer->addWidget(addCustomFolderButton_, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    scanForDuplicatesButton_ =
        QORMakeFilledButton(QStringLiteral("Scan for Duplicates"), QORColors::blue500(), Qt::white, 13);
    scanForDuplicatesButton_->setSymbolName(QStringLiteral("magnifyingglass"));
    scanForDuplicatesButton_->setFixedHeight(36);
    scanForDuplicatesButton_->setMinimumWidth(180);
    connect(scanForDuplicatesButton_, &QPushButton::clicked, this, [this] { beginScanFromSetup(); });
    footer->addWidget(scanForDuplicatesButton_, 0, Qt::AlignVCenter);
    cardLayout->addLayout(footer);

    columnLayout->addWidget(card);
    outer->addWidget(column, 0, Qt::AlignHCenter | Qt::AlignTop);
    outer->addStretch(1);
}

// The checkbox shows the option's state at the time the row is built. If code changes
// option->selected later, the mark follows only when the rows are rebuilt.
QWidget* QORDuplicatesViewController::folderSelectionRowForOption(const QORDuplicateFolderOptionPtr& option) {
    auto* row = new QWidget;
    row->setFixedHeight(56);
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(8, 0, 16, 0);
    line->setSpacing(0);
    auto* checkbox = new QCheckBox;
    checkbox->setChecked(option->selected);
    // The checkbox's handler holds the option.
    connect(checkbox, &QCheckBox::clicked, this,
            [this, checkbox, option] { toggleFolderSelection(checkbox, option); });
    line->addWidget(checkbox, 0, Qt::AlignVCenter);
    line->addSpacing(8);
    line->addWidget(iconWell(QORColors::zinc100(), 32, 8, QStringLiteral("folder.fill"),
                             QStringLiteral("folder"), QORColors::zinc500(), 14),
                    0, Qt::AlignVCenter);
    line->addSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(QORMakeLabel(option->name, QORColors::zinc800(), 14, qor::FontWeight::Semibold));
    texts->addWidget(QORMakeLabel(option->displayPath, QORColors::zinc500(), 11.5, qor::FontWeight::Regular));
    line->addLayout(texts, 1);
    rowLayout->addLayout(line, 1);

    auto* separator = new QHBoxLayout;
    separator->setContentsMargins(12, 0, 12, 0);
    separator->addWidget(QORMakeSeparator());
    rowLayout->addLayout(separator);
    return row;
}

// Links are followed, so a link to a folder counts as a folder. An empty path, a path whose status
// cannot be read and a plain file all give false.
bool QORDuplicatesViewController::folderExistsAtPath(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const std::optional<qor::FileStatus> status = qor::files::status(path, /*followLinks=*/true);
    return status && status->isDirectory();
}

// Starts the list afresh but carries the custom options over as the same shared records, so their
// selected state survives. The built-in ones are created anew and return to the defaults of the
// table. The resulting order is table, volumes, custom folders.
void QORDuplicatesViewController::buildDefaultFolderOptions() {
    QList<QORDuplicateFolderOptionPtr> custom;
    for (const QORDuplicateFolderOptionPtr& option : std::as_const(folderOptions_)) {
        if (option->isCustom) {
            custom.append(option);
        }
    }
    folderOptions_.clear();
    const QString home = QORPermissionChecker::accessibleUserHomeDirectoryPath();
    for (const DefaultFolder& folder : kDefaultFolders) {
        const QString relative = QString::fromLatin1(folder.relativePath);
        // An empty relative path means the home folder itself. With a home of /Users/me,
        // "Pictures" gives /Users/me/Pictures. If the home path is empty, the Home entry is
        // dropped by the check below.
        const QString path = relative.isEmpty() ? home : qor::files::appendingPathComponent(home, relative);
        if (folderExistsAtPath(path)) {
            folderOptions_.append(makeOption(QString::fromLatin1(folder.name), path,
                                             QString::fromLatin1(folder.displayPath), folder.selected,
                                             false));
        }
    }
    addVolumeOptions();
    folderOptions_.append(custom);
}

// The entries of the volumes folder, in listing order. "Macintosh HD" and hidden entries are
// never offered, nor the boot volume under any other name: a default scan must not take in the
// whole disk.
void QORDuplicatesViewController::addVolumeOptions() {
    const QString volumes = qor::Environment::systemPath(QStringLiteral("/Volumes"));
    const std::optional<QStringList> names = qor::files::listDirectory(volumes, /*skipHidden=*/true);
    // If the folder cannot be listed, no volumes are added and the options collected so far stay
    // as they are.
    if (!names) {
        return;
    }
    for (const QString& name : *names) {
        if (name == QStringLiteral("Macintosh HD") || !qor::files::isSingleNameComponent(name)) {
            continue;
        }
        const QString path = qor::files::appendingPathComponent(volumes, name);
        if (folderExistsAtPath(path) && !isBootVolume(path)) {
            // A volume starts out selected, and its full path doubles as the text shown under its
            // name. It is not marked as custom, so the next buildDefaultFolderOptions looks for it
            // again instead of carrying it over.
            folderOptions_.append(makeOption(name, path, path, true, false));
        }
    }
}

// Compares the items behind the two paths, not their names. Because links are followed, an entry
// that is a link to the root folder is recognised as the boot volume too.
bool QORDuplicatesViewController::isBootVolume(const QString& path) {
    const std::optional<qor::FileStatus> entry = qor::files::status(path, /*followLinks=*/true);
    const std::optional<qor::FileStatus> boot =
        qor::files::status(qor::Environment::systemPath(QStringLiteral("/")), /*followLinks=*/true);
    return qor::files::isSameItem(entry, boot);
}

// Overwrites the state of every option: it is selected exactly if its path string occurs in
// scanPaths_. A scan path without an option adds none. The checkboxes and the scan button are not
// updated here, so a rebuild has to follow.
void QORDuplicatesViewController::syncFolderSelectionsFromScanPaths() {
    for (const QORDuplicateFolderOptionPtr& option : std::as_const(folderOptions_)) {
        option->selected = scanPaths_.contains(option->path);
    }
}

// The button is updated at the end because the options may have changed without a click on any
// checkbox.
void QORDuplicatesViewController::rebuildFolderSelectionUI() {
    clearStack(folderSelectionStack_);
    for (const QORDuplicateFolderOptionPtr& option : std::as_const(folderOptions_)) {
        folderSelectionStack_->layout()->addWidget(folderSelectionRowForOption(option));
    }
    updateScanButtonState();
}

// any_of gives false for an empty list, so the button is also disabled when there are no folders
// to offer.
void QORDuplicatesViewController::updateScanButtonState() {
    const bool any = std::any_of(folderOptions_.cbegin(), folderOptions_.cend(),
                                 [](const QORDuplicateFolderOptionPtr& option) { return option->selected; });
    scanForDuplicatesButton_->setEnabled(any);
}

void QORDuplicatesViewController::toggleFolderSelection(QCheckBox* checkbox,
                                                        const QORDuplicateFolderOptionPtr& option) {
    if (checkbox == nullptr || !option) {
        return;
    }
    // The choice must be stored before the button is updated, since updateScanButtonState reads
    // the records and not the checkboxes.
    option->selected = checkbox->isChecked();
    updateScanButtonState();
}

void QORDuplicatesViewController::addCustomFolder() {
    qor::OpenPanelRequest request;
    request.message = QStringLiteral("Choose folders to include in duplicate scan");
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.allowsMultipleSelection = true;
    const QString home = QORPermissionChecker::accessibleUserHomeDirectoryPath();
    if (!home.isEmpty()) {
        request.directory = home;
    }
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    const QStringList chosen = qor::SystemInteraction::shared().runOpenPanel(request, window);
    // Without a chosen folder, as after a cancelled panel, the list and the rows stay untouched.
    if (chosen.isEmpty()) {
        return;
    }
    addChosenFolders(chosen);
    rebuildFolderSelectionUI();
}

// Changes the list but not the rows; addCustomFolder rebuilds them afterwards.
void QORDuplicatesViewController::addChosenFolders(const QStringList& paths) {
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            continue;
        }
        // Choosing a folder that is already listed selects the existing option instead of adding a
        // second row. The search includes options added earlier in this loop, so the same path
        // given twice yields one row. Paths are compared as exact strings, so another spelling of
        // the same folder counts as new.
        const auto existing =
            std::find_if(folderOptions_.cbegin(), folderOptions_.cend(),
                         [&path](const QORDuplicateFolderOptionPtr& option) { return option->path == path; });
        if (existing != folderOptions_.cend()) {
            (*existing)->selected = true;
            continue;
        }
        QString name = qor::files::lastPathComponent(path);
        // A path may have no last component to serve as a name, and the row would then have an
        // empty title.
        if (name.isEmpty()) {
            name = QStringLiteral("Custom folder");
        }
        // The last argument marks the option as custom, which is what lets it survive a later
        // buildDefaultFolderOptions. It starts out selected, as the user has just picked it.
        folderOptions_.append(
            makeOption(name, path, QORSystemInfo::shared().shortenHomePath(path), true, true));
    }
}
