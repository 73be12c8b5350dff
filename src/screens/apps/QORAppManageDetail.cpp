/*
 * Builds the detail panel once, then refills its labels, buttons and two row lists whenever the
 * selection or its data changes. updateDetailPanelWithApp is the entry point for filling: it sets
 * the values, rebuilds the related and version lists and starts the loads that are still due.
 * Results of a related-path load come back through a callback that first checks that they still
 * belong to the current selection. Each rebuild of the related list also recomputes the column's
 * minimum width and may widen the window. The widgets are made in buildDetailPanelInView, which
 * therefore has to run before any of the filling methods.
 */
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "screens/apps/QORAppManageViewController.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

// The right half: the detail panel of the selected application (header, action buttons,
// information lines, related files and the version list) and the widening of the window for long
// related paths.

namespace {

// The width the list column and the window's sidebar and margins take beside the detail column.
constexpr int kListColumnShare = 638;
// Together with the list share this makes 914, which is added to the detail column's width to get
// the content width the window needs: a column of 327 needs 1241.
constexpr int kWindowChromeShare = 276;
// Floor for the measured path width, so a list with no paths or just short ones asks for 160 + 167
// = 327.
constexpr double kRelatedPathMinimumWidth = 160;
// Added to the width of the path text alone; the margins, the folder symbol and the size cell of a
// row have to fit into it.
constexpr int kRelatedPathExtraWidth = 167;
// Lower bound that holds even where the screen would leave the column less room.
constexpr int kDetailColumnMinimumWidth = 300;

const QString kNoValue = QStringLiteral("—");

// Takes the family from the platform's fixed-pitch font but the point size from QORSystemFont, so
// monospaced text keeps the same scale as the labels around it.
QFont monospacedFont(double size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(QORSystemFont(size, qor::FontWeight::Regular).pointSizeF());
    return font;
}

// The layout installs itself on the stack and is owned by it, so the stack must not have a layout
// yet. Margins are zeroed because Qt otherwise applies the style's own; callers that want margins
// set them afterwards.
QVBoxLayout* stackLayout(QWidget* stack, int spacing) {
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The line of a row of the related or version list: 10 from either edge, 8 between its parts.
QHBoxLayout* listRowLine() {
    // Has no parent at first. listRow hands it to the row's layout, which then owns it and the
    // widgets in it.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(10, 0, 10, 0);
    line->setSpacing(8);
    return line;
}

// A row of the related or version list, 30 high, with a separator along its bottom edge unless
// it is the last.
QWidget* listRow(const QString& name, QHBoxLayout* line, bool last) {
    auto* row = new QWidget;
    row->setObjectName(name);
    row->setFixedHeight(30);
    auto* outer = stackLayout(row, 0);
    // The stretch gives the line all the height that the separator leaves of the 30.
    outer->addLayout(line, 1);
    if (!last) {
        outer->addWidget(QORMakeSeparator());
    }
    return row;
}

// The window's content: the central widget of a main window, else the window itself.
QWidget* contentViewOfWindow(QWidget* window) {
    // The central widget may be narrower than the window, for instance beside a docked panel, so
    // width sums have to be made against it and not against the window.
    if (auto* main = qobject_cast<QMainWindow*>(window);
        main != nullptr && main->centralWidget() != nullptr) {
        return main->centralWidget();
    }
    return window;
}

// A widened window that now reaches past its screen's available area moves back into it.
void keepWindowOnScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // QRect::right() is left + width - 1, hence the + 1. With an available area of 0 to 1439 and a
    // frame 1200 wide at x 400, the right edge is 1599, so the window moves to 1440 - 1200 = 240.
    // A frame wider than the area is put at its left edge, which keeps the start of the window
    // visible.
    if (frame.right() > available.right()) {
        window->move(std::max(available.left(), available.right() + 1 - frame.width()), frame.top());
    }
}

} // namespace

// ----- Building -----

void QORAppManageViewController::buildDetailPanelInView(QWidget* view) {
    // The view must come without a layout. The order of the calls here is the order of the
    // sections from top to bottom.
    auto* layout = stackLayout(view, 0);
    layout->setContentsMargins(16, 0, 16, 6);
    layout->addWidget(detailHeader());
    layout->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    openButton_ = actionButton(QStringLiteral("Open"), 0);
    connect(openButton_, &QPushButton::clicked, this, [this] { openSelectedApp(); });
    updateButton_ = actionButton(QStringLiteral("Update"), 1);
    connect(updateButton_, &QPushButton::clicked, this, [this] { updateSelectedApp(); });
    uninstallButton_ = actionButton(QStringLiteral("Uninstall"), 2);
    connect(uninstallButton_, &QPushButton::clicked, this, [this] { uninstallSelectedApp(); });
    // Equal stretch, along with the ignored width hint set in actionButton, makes the buttons
    // equally wide. When the Update button is hidden the other two share its space.
    for (qor::FilledButton* button : {openButton_, updateButton_, uninstallButton_}) {
        buttons->addWidget(button, 1);
    }
    layout->addLayout(buttons);
    layout->addSpacing(8);

    QORCardContainerView* info = QORMakeCard();
    info->setCornerRadius(8);
    auto* lines = stackLayout(info, 8);
    lines->setContentsMargins(14, 12, 14, 12);
    // The keys are the contract with the filling methods, which look up the value labels by the
    // same strings and use the result without a null check. Renaming a key here means renaming it
    // there too.
    const struct {
        const char* title;
        const char* key;
        bool mono;
    } kLines[] = {{"Version", "version", false},        {"Installed", "installed", false},
                  {"Last Opened", "lastOpened", false}, {"Total Size", "totalSize", false},
                  {"Source", "source", false},          {"Bundle ID", "bundleId", true}};
    for (const auto& line : kLines) {
        lines->addWidget(infoLine(QLatin1String(line.title), QLatin1String(line.key), line.mono));
    }
    layout->addWidget(info);
    layout->addSpacing(8);

    layout->addWidget(QORMakeLabel(QStringLiteral("Related Files & Folders"), QORColors::zinc700(), 11,
                                   qor::FontWeight::Semibold));
    layout->addSpacing(4);
    qor::LayerView* relatedCard = listCard();
    // The rows live in an inner widget, so they can be cleared and refilled while the card and its
    // border stay in place.
    relatedStack_ = new QWidget;
    relatedStack_->setObjectName(QStringLiteral("relatedStack"));
    stackLayout(relatedStack_, 0);
    stackLayout(relatedCard, 0)->addWidget(relatedStack_);
    layout->addWidget(relatedCard);
    layout->addSpacing(8);

    auto* versionHeader = new QWidget;
    versionHeader->setFixedHeight(18);
    auto* versionHeaderLayout = new QHBoxLayout(versionHeader);
    versionHeaderLayout->setContentsMargins(0, 0, 0, 0);
    versionHeaderLayout->addWidget(QORMakeLabel(QStringLiteral("Version History · download old IPA"),
                                                QORColors::zinc700(), 11, qor::FontWeight::Semibold),
                                   1, Qt::AlignVCenter);
    layout->addWidget(versionHeader);
    layout->addSpacing(4);
    qor::LayerView* versionCard = listCard();
    versionStack_ = new QWidget;
    versionStack_->setObjectName(QStringLiteral("versionStack"));
    stackLayout(versionStack_, 0);
    auto* versionCardLayout = stackLayout(versionCard, 0);
    versionCardLayout->addWidget(versionStack_);
    // The card takes the panel's spare height, and this stretch keeps the version rows at its top
    // instead of spreading them over it.
    versionCardLayout->addStretch(1);
    layout->addWidget(versionCard, 1);
}

QWidget* QORAppManageViewController::detailHeader() {
    auto* header = new QWidget;
    // The 56-point icon fits the header whole (on the platform the header is 52 high and the icon
    // overhangs it).
    header->setFixedHeight(56);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    detailIconView_ = new qor::AppIconView(QImage(), 56);
    detailIconView_->setCornerRadius(14);
    layout->addWidget(detailIconView_, 0, Qt::AlignVCenter);
    // The plain widget made here is not kept in a variable; it is reached again below as the
    // layout's parentWidget().
    auto* texts = stackLayout(new QWidget, 2);
    texts->setContentsMargins(0, 4, 0, 0);
    detailTitleLabel_ = QORMakeLabel(kNoValue, QORColors::zinc800(), 15, qor::FontWeight::Bold);
    detailSubLabel_ = QORMakeLabel(kNoValue, QORColors::zinc500(), 11, qor::FontWeight::Regular);
    texts->addWidget(detailTitleLabel_);
    texts->addWidget(detailSubLabel_);
    texts->addStretch(1);
    layout->addWidget(texts->parentWidget(), 1);
    return header;
}

qor::FilledButton* QORAppManageViewController::actionButton(const QString& title, qint64 style) {
    auto* button = new qor::FilledButton(title);
    button->setCornerRadius(6);
    button->setFont(QORSystemFont(11, qor::FontWeight::Semibold));
    button->setFixedHeight(30);
    button->setMinimumWidth(0);
    // With the width hint ignored and no minimum, the title's length has no effect on the button's
    // width, so the buttons cannot force the column wider.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Style 1 is the light, bordered look and 2 the red one. Any other value, including the 0
    // passed for Open, gets the dark default.
    switch (style) {
    case 1:
        button->setFillColor(QORColors::secondaryButtonBackground());
        button->setBorderColor(QORColors::secondaryButtonBorder());
        button->setContentTintColor(QORColors::zinc800());
        break;
    case 2:
        button->setFillColor(QORColors::rose500());
        button->setContentTintColor(Qt::white);
        break;
    default:
        button->setFillColor(QORColors::zinc900());
        button->setContentTintColor(Qt::white);
        break;
    }
    return button;
}

QWidget* QORAppManageViewController::infoLine(const QString& title, const QString& key, bool mono) {
    auto* line = new QWidget;
    line->setFixedHeight(20);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    qor::Label* titleLabel = QORMakeLabel(title, QORColors::zinc500(), 11.5, qor::FontWeight::Regular);
    // The title keeps its full width, while the value beside it ignores its own hint and takes
    // what is left. A long value is therefore shortened and does not push the title away.
    titleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(titleLabel, 0, Qt::AlignVCenter);
    qor::Label* value = QORMakeLabel(kNoValue, QORColors::zinc800(), 11.5, qor::FontWeight::Semibold);
    if (mono) {
        value->setFont(monospacedFont(10.5));
    }
    value->setObjectName(key);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Cutting in the middle keeps both ends of a long bundle identifier readable.
    value->setElideMode(Qt::ElideMiddle);
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(value, 1, Qt::AlignVCenter);
    // Registers the label under its key; from here on the filling methods reach it through this
    // map.
    detailInfoValues_.insert(key, value);
    return line;
}

// Comes without a layout, since the caller installs one with stackLayout.
qor::LayerView* QORAppManageViewController::listCard() {
    auto* card = new qor::LayerView;
    card->setBackgroundColor(QORColors::cardBackground());
    card->setCornerRadius(8);
    card->setBorder(QORColors::borderColor(), 1);
    return card;
}

// Serves for real paths and for the notices of an empty list, which arrive as the path with an
// empty size.
QWidget* QORAppManageViewController::folderRow(const QString& path, const QString& size, bool last) {
    auto* line = listRowLine();
    line->addWidget(QORMakeFirstAvailableSymbolImageView(
                        {QStringLiteral("folder"), QStringLiteral("folder.fill")}, QORColors::zinc400(), 11),
                    0, Qt::AlignVCenter);
    qor::Label* pathLabel = QORMakeLabel(path, QORColors::zinc700(), 11, qor::FontWeight::Regular);
    pathLabel->setObjectName(QStringLiteral("relatedPath"));
    pathLabel->setElideMode(Qt::ElideNone); // clipped, never shortened
    // The label does not ask for the width of its text. That width is requested for the whole
    // column by updateLayoutForRelatedPaths, which can limit it to the screen.
    pathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    line->addWidget(pathLabel, 1, Qt::AlignVCenter);
    qor::Label* sizeLabel = QORMakeLabel(size, QORColors::zinc500(), 11, qor::FontWeight::Regular);
    sizeLabel->setObjectName(QStringLiteral("relatedSize"));
    sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Sizes up to 48 wide share one cell width, so the paths end at the same place in each such
    // row; a wider size enlarges its own cell and is not cut.
    sizeLabel->setMinimumWidth(std::max(48, sizeLabel->sizeHint().width()));
    line->addWidget(sizeLabel, 0, Qt::AlignVCenter);
    return listRow(QStringLiteral("folderRow"), line, last);
}

QWidget* QORAppManageViewController::versionRow(const QString& version, const QString& date, bool current,
                                                bool last) {
    auto* line = listRowLine();
    qor::Label* versionLabel = QORMakeLabel(QStringLiteral("v%1").arg(version), QORColors::zinc700(), 10.5,
                                            qor::FontWeight::Regular);
    versionLabel->setFont(monospacedFont(10.5));
    // A fixed width lets the dates of all rows start at the same x, whatever the version's length.
    versionLabel->setFixedWidth(52);
    line->addWidget(versionLabel, 0, Qt::AlignVCenter);
    qor::Label* dateLabel = QORMakeLabel(date, QORColors::zinc500(), 11, qor::FontWeight::Regular);
    dateLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    line->addWidget(dateLabel, 1, Qt::AlignVCenter);
    if (current) {
        line->addSpacing(8);
        line->addWidget(QORMakePill(QStringLiteral("Current"), QORColors::colorWithHex(0xDCFCE7, 1),
                                    QORColors::emerald700()),
                        0, Qt::AlignVCenter);
    } else {
        // Without the pill, 62 plus the line's right margin of 10 ends the date 72 from the row's
        // edge.
        line->addSpacing(72 - 10);
    }
    return listRow(QStringLiteral("versionRow"), line, last);
}

// ----- Filling -----

QString QORAppManageViewController::totalSizeText(const QORInstalledAppRecord& app) const {
    // Zero stands for a size not known yet. The total wins when there is one; until then the
    // bundle's size is shown, and the dash appears if both are zero.
    const quint64 total = app.totalSizeBytes();
    const quint64 bundle = app.bundleSizeBytes();
    if (total == 0 && bundle == 0) {
        return kNoValue;
    }
    return QORSystemInfo::formatBytesShort(total != 0 ? total : bundle);
}

void QORAppManageViewController::updateDetailPanelWithApp(const QORInstalledAppRecordPtr& app) {
    // With no selection every value returns to the dash and both lists are reset, so nothing of
    // the previously shown app remains.
    if (!app) {
        detailIconView_->setImage(QImage());
        detailTitleLabel_->setText(QStringLiteral("No app selected"));
        detailSubLabel_->setText(QStringLiteral("Scanning installed applications…"));
        for (qor::Label* value : std::as_const(detailInfoValues_)) {
            value->setText(kNoValue);
        }
        // An empty list also takes the column's minimum width back from that of the last app's
        // paths.
        rebuildRelatedStackWithPaths({}, false, false);
        clearStack(versionStack_);
        setButtonsForApp(nullptr);
        return;
    }
    detailIconView_->setImage(app->icon());
    detailTitleLabel_->setText(app->name());
    detailSubLabel_->setText(QStringLiteral("%1 · %2").arg(app->developer(), app->category()));
    const QString build = app->buildVersion();
    // The build number is appended if there is one: version 2.1 with build 345 reads "2.1 (345)",
    // and without a build just "2.1".
    detailInfoValues_.value(QStringLiteral("version"))
        ->setText(build.isEmpty() ? app->version() : QStringLiteral("%1 (%2)").arg(app->version(), build));
    detailInfoValues_.value(QStringLiteral("installed"))
        ->setText(QORSystemInfo::formatAppManageInstalledDate(app->installedDate()));
    detailInfoValues_.value(QStringLiteral("lastOpened"))
        ->setText(QORSystemInfo::formatAppManageLastOpened(app->lastOpenedDate()));
    detailInfoValues_.value(QStringLiteral("totalSize"))->setText(totalSizeText(*app));
    detailInfoValues_.value(QStringLiteral("source"))
        ->setText(QORSystemInfo::detailSourceLabelForInstalledAppSource(app->source()));
    detailInfoValues_.value(QStringLiteral("bundleId"))->setText(app->bundleIdentifier());

    // The list shows its loaded paths or the progress notice before a load is started, so that the
    // load's result replaces the notice and not the other way round.
    rebuildRelatedStackForApp(app);
    if (app->source() != QORInstalledAppSourceSystem) {
        loadRelatedPathsIfNeededForApp(app);
    }
    // Does nothing if the bundle's size is known; otherwise the size arrives later and is written
    // into the existing labels.
    loadBundleSizeIfNeededForApp(app);
    rebuildVersionStackForApp(app);
    setButtonsForApp(app);
}

void QORAppManageViewController::setButtonsForApp(const QORInstalledAppRecordPtr& app) {
    if (!app) {
        // Visibility is left as it was, so the Update button may stay hidden while nothing is
        // selected.
        for (qor::FilledButton* button : {openButton_, updateButton_, uninstallButton_}) {
            button->setEnabled(false);
        }
        return;
    }
    const bool hasBundle = !app->bundlePath().isEmpty();
    const QORInstalledAppSource source = app->source();
    openButton_->setEnabled(hasBundle);
    // Update is both disabled and hidden for other sources, which lets the remaining buttons
    // widen.
    updateButton_->setEnabled(source == QORInstalledAppSourceAppStore);
    updateButton_->setVisible(source == QORInstalledAppSourceAppStore);
    // Uninstalling needs a bundle path and a source other than system; Open needs just the path.
    uninstallButton_->setEnabled(source != QORInstalledAppSourceSystem && hasBundle);
}

// ----- Related files -----

void QORAppManageViewController::rebuildRelatedStackForApp(const QORInstalledAppRecordPtr& app) {
    if (!app) {
        rebuildRelatedStackWithPaths({}, false, false);
    } else if (app->source() == QORInstalledAppSourceSystem) {
        // Tested before the loaded flag, so a system app gets its fixed notice whatever paths its
        // record holds.
        rebuildRelatedStackWithPaths({}, false, true);
    } else if (app->relatedPathsLoaded()) {
        rebuildRelatedStackWithPaths(app->relatedPaths(), false, false);
    } else {
        rebuildRelatedStackWithPaths({}, true, false);
    }
}

void QORAppManageViewController::loadRelatedPathsIfNeededForApp(const QORInstalledAppRecordPtr& app) {
    if (!app || app->relatedPathsLoaded() || app->source() == QORInstalledAppSourceSystem) {
        return;
    }
    const QString identifier = app->bundleIdentifier();
    // selectAppRecord raises this number at each selection. After choosing A, then B, then A
    // again, the first answer for A has a matching identifier but an old number and is dropped.
    const quint64 generation = relatedPathsGeneration_;
    // Becomes null when the screen is destroyed, so a late answer finds nothing to update. The
    // record itself is kept alive by the copy of its pointer in the callback.
    QPointer<QORAppManageViewController> screen(this);
    QORSystemInfo::shared().loadRelatedPathsForApp(
        app, [screen, app, identifier, generation](const QList<QORInstalledAppRelatedPath>& paths) {
            // The identifier is compared as well, because a filter change can move the selection
            // without raising the number.
            if (!screen || screen->relatedPathsGeneration_ != generation || !screen->selectedApp_ ||
                screen->selectedApp_->bundleIdentifier() != identifier) {
                return;
            }
            screen->rebuildRelatedStackWithPaths(paths, false, false);
            // The engine has added the related bytes to the total size.
            screen->refreshDetailPanelValuesForApp(app);
            screen->refreshExistingAppRows();
        });
}

void QORAppManageViewController::rebuildRelatedStackWithPaths(const QList<QORInstalledAppRelatedPath>& paths,
                                                              bool loadingRelatedPaths, bool systemApp) {
    clearStack(relatedStack_);
    // The two flags matter just for an empty list, and the system notice takes precedence over the
    // progress one.
    if (paths.isEmpty()) {
        const QString text = systemApp ? QStringLiteral("System app-related files cannot be removed")
                             : loadingRelatedPaths ? QStringLiteral("Related file scan is still in progress")
                                                   : QStringLiteral("No related support files found");
        // A notice is the sole row and so counts as the last, without a separator.
        addRelatedRowToStack(folderRow(text, QString(), true));
    } else {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QORInstalledAppRelatedPath& path = paths.at(i);
            addRelatedRowToStack(folderRow(path.displayPath, QORSystemInfo::formatBytesShort(path.bytes),
                                           i == paths.size() - 1));
        }
    }
    // Runs for empty lists too, so the column's minimum falls back to 327 after an app with long
    // paths.
    updateLayoutForRelatedPaths(paths);
}

void QORAppManageViewController::addRelatedRowToStack(QWidget* row) {
    relatedStack_->layout()->addWidget(row);
}

// The widest the detail column may ask for: the screen's available width less the window's frame,
// the list column and the sidebar, so no related path makes the window wider than its screen.
int QORAppManageViewController::widestDetailColumnMinWidth() const {
    // Before the root view is placed in a window, window() returns the root view itself.
    QWidget* window = rootView_->window();
    QScreen* screen = window != nullptr ? window->screen() : nullptr;
    // Without a screen there is nothing to measure against, so no limit applies.
    if (screen == nullptr) {
        return std::numeric_limits<int>::max();
    }
    QWidget* content = contentViewOfWindow(window);
    // Everything in the framed window that is not content: the frame's borders and any widgets
    // beside the central one.
    const int frame = std::max(0, window->frameGeometry().width() - content->width());
    // On a screen 1440 wide with no frame this gives 1440 - 638 - 276 = 526. On one 1200 wide the
    // sum is 286, and the minimum of 300 is used.
    return std::max(kDetailColumnMinimumWidth,
                    screen->availableGeometry().width() - frame - kListColumnShare - kWindowChromeShare);
}

void QORAppManageViewController::updateLayoutForRelatedPaths(const QList<QORInstalledAppRelatedPath>& paths) {
    // Must be the same font as that of the path label in folderRow, or the measured width will not
    // match the drawn text.
    const QFontMetricsF metrics(QORSystemFont(11, qor::FontWeight::Regular));
    double widest = kRelatedPathMinimumWidth;
    for (const QORInstalledAppRelatedPath& path : paths) {
        if (!path.displayPath.isEmpty()) {
            widest = std::max(widest, metrics.horizontalAdvance(qor::singleLineText(path.displayPath)));
        }
    }
    // Rounded up so that no fraction of a pixel is lost: a path 300.4 wide gives 301 + 167 = 468.
    const int wanted = std::max(qCeil(widest) + kRelatedPathExtraWidth, kDetailColumnMinimumWidth);
    // Where the screen allows less than wanted, the column gets the smaller width and the path
    // label clips its text.
    detailColumnMinWidth_ = std::min(wanted, widestDetailColumnMinWidth());
    detailColumn_->setMinimumWidth(detailColumnMinWidth_);

    QWidget* window = rootView_->window();
    // A root view that is not yet in a window, or a window not yet shown, keeps its size; just the
    // column's minimum is set.
    if (window != rootView_ && window->isVisible()) {
        QWidget* content = contentViewOfWindow(window);
        const int needed = detailColumnMinWidth_ + kListColumnShare + kWindowChromeShare;
        if (needed > content->width()) {
            // Adds the missing width to the window and so preserves the difference between window
            // and content. A column of 468 needs 1382; with content 1200 wide the window grows by
            // 182.
            int width = window->width() + needed - content->width();
            if (QScreen* screen = window->screen()) {
                const int frame = std::max(0, window->frameGeometry().width() - window->width());
                width = std::min(width, screen->availableGeometry().width() - frame);
            }
            // The limit above can fall below the present width, so this test keeps the step from
            // narrowing the window. Shorter paths do not shrink it again either.
            if (width > window->width()) {
                window->resize(width, window->height());
                keepWindowOnScreen(window);
            }
        }
    }
    // Applies the new minimum at once instead of on the next pass of the event loop.
    if (QLayout* layout = rootView_->layout()) {
        layout->activate();
    }
}

// ----- Versions -----

void QORAppManageViewController::rebuildVersionStackForApp(const QORInstalledAppRecordPtr& app) {
    // Without an app the list stays empty. Otherwise it has one row, the installed version, which
    // is both the current and the last one.
    clearStack(versionStack_);
    if (app) {
        versionStack_->layout()->addWidget(versionRow(
            app->version(), QORSystemInfo::formatAppManageInstalledDate(app->installedDate()), true, true));
    }
}
