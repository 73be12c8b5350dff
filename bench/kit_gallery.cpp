// The interface kit's gallery: every kit view on a few pages, each shown in a content shell, in
// light and in dark, saved as PNG files so that a person can look at them.
//   kit_gallery <output folder>
// scripts/screenshots runs it under a virtual X server.

#include "kit/Appearance.h"
#include "kit/DashedBorder.h"
#include "kit/KitControls.h"
#include "kit/OpenPanelDialog.h"
#include "kit/QORColors.h"
#include "kit/QORContentShellViewController.h"
#include "kit/QORDashedDropZoneView.h"
#include "kit/QORSection.h"
#include "kit/QORViewFactories.h"
#include "kit/Symbols.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using qor::FontWeight;

// A card with a title and the given content below it.
QWidget* titledCard(const QString& title, QWidget* content) {
    // The card ends up owning both the label and the content, because its layout reparents what is
    // added to it, so callers pass a fresh widget and keep no duty to delete it.
    QORCardContainerView* card = QORMakeCard();
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(QORMakeLabel(title, QORColors::zinc800(), 13, FontWeight::Semibold));
    // Stretch 1 gives the content the spare height, so the title keeps its own height at the top
    // when a card is taller than it needs to be.
    layout->addWidget(content, 1);
    return card;
}

// Packs widgets side by side at the left, centred on one line. The layout makes the new holder
// their parent, so a widget can stand in only one row and is deleted with it.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 10) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    // The trailing stretch takes the spare width; without it the widgets would be spread or
    // widened when the row is wider than they are.
    layout->addStretch(1);
    return holder;
}

// The vertical counterpart of row(). No alignment is passed, so a child may fill the full width,
// which cards and bars need. The stretch stays the last layout item, and basicsPage() counts on
// that when it inserts a bar by index.
QWidget* column(std::initializer_list<QWidget*> widgets, int spacing = 8) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget);
    }
    layout->addStretch(1);
    return holder;
}

// Returns its argument so that it can be nested inside row() and column(). The result is a plain
// QWidget, so calls that need the subclass have to be made before wrapping.
QWidget* fixedSize(QWidget* widget, int width, int height) {
    widget->setFixedSize(width, height);
    return widget;
}

QWidget* disabled(QWidget* widget) {
    widget->setEnabled(false);
    return widget;
}

// A zinc100 tile with a grey symbol, as the screens place folder tiles on their cards.
QWidget* placeholderTile() {
    auto* tile = new qor::LayerView;
    tile->setBackgroundColor(QORColors::zinc100());
    tile->setCornerRadius(10);
    tile->setFixedSize(40, 40);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    // With the alignment the symbol keeps its own size in the middle; without it the layout would
    // stretch the view over the whole 40 by 40 tile.
    layout->addWidget(QORMakeSymbolImageView("folder.fill", QORColors::zinc500(), 18), 0, Qt::AlignCenter);
    return tile;
}

// Hands back the button type rather than QWidget, so it goes inside disabled() and not around it:
// disabled(withSymbol(...)) compiles, the reverse does not.
qor::FilledButton* withSymbol(qor::FilledButton* button, const char* symbolName) {
    button->setSymbolName(QString::fromUtf8(symbolName));
    return button;
}

// Labels, buttons, pills, tiles, icons, bars.
// An application icon as the App Manage detail header shows it: 56 points, radius 14, an image
// given after the view was made.
QWidget* squareAppIcon() {
    auto* icon = new qor::AppIconView(QImage(), 56);
    // 112 pixels is twice the 56 given to the view, so there are two pixels for each point. A
    // QImage made from a size starts with undefined pixels, so the fill has to come before it is
    // used.
    QImage image(112, 112, QImage::Format_ARGB32);
    image.fill(QORColors::violet600());
    icon->setImage(image);
    icon->setCornerRadius(14);
    return icon;
}

QWidget* basicsPage() {
    // The last two labels are the awkward inputs: one holds markup and a newline, the other a path
    // far too long for its card.
    QWidget* texts = column({
        QORMakeLabel("Storage almost full", QORColors::zinc800(), 22, FontWeight::Bold),
        QORMakeLabel("412.6 GB of 494.4 GB used", QORColors::zinc600(), 13, FontWeight::Medium),
        QORMakeLabel("Secondary text at 12 points, regular weight", QORColors::zinc500(), 12,
                     FontWeight::Regular),
        QORMakeLabel("<b>Outside text</b> stays plain\nand on one line", QORColors::zinc700(), 12,
                     FontWeight::Regular),
        QORMakeLabel(
            "A very long path that cannot fit: /Users/someone/Library/Application Support/Some Vendor/"
            "Some Product/Caches/com.example.product/fsCachedData/3F2504E0-4F89-11D3-9A0C-0305E82C3301",
            QORColors::zinc500(), 11.5, FontWeight::Regular),
    });
    // The first two rows pair enabled buttons with disabled ones in the same colours, so the two
    // states can be compared. The long pill text is there to show how a pill limits its width.
    QWidget* buttons = column({
        row({QORMakeFilledButton("Clean Now", QORColors::blue500(), Qt::white, 13),
             QORMakeFilledButton("Remove", QORColors::rose600(), Qt::white, 13),
             QORMakeFilledButton("Run Rules", QORColors::zinc900(), Qt::white, 12)}),
        row({disabled(withSymbol(QORMakeFilledButton("Scan", QORColors::blue500(), Qt::white, 13),
                                 "magnifyingglass")),
             disabled(QORMakeFilledButton("Remove", QORColors::rose600(), Qt::white, 13)),
             disabled(QORMakeFilledButton("Run Rules", QORColors::zinc900(), Qt::white, 12)),
             QORMakeLabel("disabled", QORColors::zinc500(), 11, FontWeight::Regular)}),
        row({QORMakeNavButton("Clean Up", "sparkles", true),
             QORMakeNavButton("Utilities", "wrench.and.screwdriver.fill", false),
             QORMakeSegmentButton("All", true), QORMakeSegmentButton("Images", false)}),
        row({QORMakePill("NEW", QORColors::emerald500(), Qt::white),
             QORMakePill("ON", QORColors::badgeSuccessBackground(), QORColors::emerald700()),
             QORMakePill("FREE", QORColors::filterChipBackground(), QORColors::blue600()),
             QORMakePill("A pill with a long text that is kept short", QORColors::zinc100(),
                         QORColors::zinc700())}),
    });
    // Two names here are not meant to exist: "no.such.symbol" shows what a tile draws for an
    // unknown symbol, and "no.such" comes first in a list whose next entry, "clock.fill", is the
    // one to fall back to.
    QWidget* tiles = row({
        QORMakeIconTile("trash.fill", QORColors::rose500(), 40, 10, 20),
        QORMakeIconTile("doc.on.doc.fill", QORColors::blue500(), 40, 10, 20),
        QORMakeIconTile("gearshape.2.fill", QORColors::violet600(), 40, 10, 20),
        QORMakeIconTile("lock.fill", QORColors::amber500(), 40, 10, 20),
        QORMakeIconTile("no.such.symbol", QORColors::sky500(), 40, 10, 20),
        placeholderTile(),
        QORMakeAppIconView(56),
        QORMakeAppIconView(28),
        QORMakeAppIconView(12),
        squareAppIcon(),
        QORMakeSymbolImageView("folder.fill", QORColors::zinc500(), 20),
        QORMakeFirstAvailableSymbolImageView({"no.such", "clock.fill"}, QORColors::orange500(), 20),
    });
    // The fractions include the edges: 0 for an empty bar and 1.7 for a value past the full width.
    QWidget* bars = column(
        {
            QORMakeProgressBar(QORColors::blue500(), 0.72),
            QORMakeProgressBar(QORColors::emerald500(), 0.35),
            QORMakeProgressBar(QORColors::rose500(), 1.7),
            QORMakeProgressBar(QORColors::blue500(), 0),
        },
        10);
    auto* gradientBar = QORMakeProgressBar(QORColors::blue500(), 0.6);
    gradientBar->setGradientColors(QORColors::indigoFuchsiaGradient());
    // The four bars hold indexes 0 to 3 and the stretch of column() holds 4, so inserting at 4
    // puts the gradient bar after the last bar and moves the stretch to 5. The cast relies on
    // column() using a QVBoxLayout; with another layout type it would give null.
    qobject_cast<QVBoxLayout*>(bars->layout())->insertWidget(4, gradientBar);

    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(16);
    grid->addWidget(titledCard("Labels", texts), 0, 0);
    grid->addWidget(titledCard("Buttons and pills", buttons), 0, 1);
    // Row 1, column 0, one row high and two columns wide, so this card runs under both cards of
    // the first row.
    grid->addWidget(titledCard("Icon tiles, application icons, symbols", tiles), 1, 0, 1, 2);
    grid->addWidget(titledCard("Progress bars", bars), 2, 0, 1, 2);
    return page;
}

// Gradients, donuts and the line chart.
QWidget* chartsPage() {
    auto* gradients = new QWidget;
    auto* gradientRow = new QHBoxLayout(gradients);
    gradientRow->setContentsMargins(0, 0, 0, 0);
    gradientRow->setSpacing(10);
    // Built by hand instead of with row(), since an initializer list is fixed where it is written
    // and cannot be filled from a loop.
    for (const QList<QColor>& colors :
         {QORColors::indigoFuchsiaGradient(), QORColors::indigoVioletFuchsiaGradient(),
          QORColors::emeraldTealGradient(), QORColors::orangeRedGradient(),
          QORColors::previewPlaceholderGradient()}) {
        gradientRow->addWidget(fixedSize(QORMakeGradientView(colors, 14), 120, 72));
    }
    gradientRow->addStretch(1);

    auto* segments = new QORDonutChartView;
    // Colours and fractions pair up by position. The fractions add up to 0.83, so 0.17 of the
    // circle belongs to no segment.
    segments->setSegments(
        {QORColors::blue500(), QORColors::orange500(), QORColors::emerald500(), QORColors::zinc400()},
        {0.38, 0.22, 0.14, 0.09});
    auto* ring = new QORDonutChartView;
    ring->setProgressRing(0.64, QORColors::indigoFuchsiaGradient());
    // Given neither segments nor a progress value, so the picture shows the chart as it is when
    // new.
    auto* empty = new QORDonutChartView;
    QWidget* donuts =
        row({fixedSize(segments, 200, 160), fixedSize(ring, 200, 160), fixedSize(empty, 160, 160)});

    // Left without data on purpose: the card's title calls this one the sample series, next to a
    // chart that is given its own values.
    auto* sample = new QORLineChartView;
    auto* live = new QORLineChartView;
    // Three series of eight points each, with values from 0.02 to 1.0, so both ends of the chart's
    // height are nearly or fully reached.
    live->setLineSeries({{0.2f, 0.35f, 0.3f, 0.62f, 0.58f, 0.8f, 1.0f, 0.92f},
                         {0.55f, 0.56f, 0.57f, 0.6f, 0.61f, 0.6f, 0.62f, 0.63f},
                         {0.05f, 0.1f, 0.02f, 0.3f, 0.12f, 0.08f, 0.15f, 0.04f}});
    QWidget* lines = row({fixedSize(sample, 400, 150), fixedSize(live, 400, 150)}, 16);

    return column({titledCard("Gradient views", gradients), titledCard("Donut charts", donuts),
                   titledCard("Line charts: sample series, and values growing upward", lines)},
                  16);
}

// Every symbol of the catalogue with its name.
QWidget* symbolsPage() {
    QStringList names = qor::SymbolCatalogue::symbolNames();
    // Sorting makes a symbol easy to find and keeps the page the same between runs, whatever order
    // the catalogue returns.
    std::sort(names.begin(), names.end());
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(6);
    const int columns = 4;
    for (int i = 0; i < names.size(); ++i) {
        QWidget* cell = row({QORMakeSymbolImageView(names[i], QORColors::zinc700(), 16),
                             QORMakeLabel(names[i], QORColors::zinc600(), 10.5, FontWeight::Regular)},
                            6);
        // Fills the grid row by row: with four columns, index 9 goes to row 9 / 4 = 2, column 9 %
        // 4 = 1.
        layout->addWidget(cell, i / columns, i % columns);
    }
    return titledCard(QStringLiteral("Symbols (%1)").arg(names.size()), grid);
}

// The drop zones, the sections and the sidebar groups.
QWidget* dropZonesPage() {
    // The three zones show three states: nothing dropped, one path, and several paths together
    // with an unknown symbol.
    auto* erase =
        new QORDashedDropZoneView("eraser.fill", "Drag files, folders, or a volume here to securely erase");
    auto* encrypt = new QORDashedDropZoneView("lock.fill", "Drag files or folders here to encrypt");
    encrypt->setDroppedPaths({"/home/someone/Documents/report.pdf"});
    // Comes after setDroppedPaths(), so that the label is refreshed with the new paths already in
    // place.
    encrypt->updateStatusLabel();
    auto* many = new QORDashedDropZoneView("no.such.symbol", "An unknown symbol shows the dashed square");
    many->setDroppedPaths({"/a", "/b", "/c"});
    many->updateStatusLabel();
    QWidget* zones = column({row({fixedSize(erase, 422, 140), fixedSize(encrypt, 422, 140)}, 16),
                             row({fixedSize(many, 422, 140)}, 16)},
                            16);

    auto* sections = new QWidget;
    auto* sectionRows = new QVBoxLayout(sections);
    sectionRows->setContentsMargins(0, 0, 0, 0);
    sectionRows->setSpacing(4);
    // Groups are walked as the plain numbers 0, 1 and 2. The bound is written here by hand, so a
    // further group would not appear until it is raised.
    for (QORSidebarGroup group = 0; group < 3; ++group) {
        sectionRows->addWidget(
            row({QORMakeSymbolImageView(QORSidebarGroupSymbolName(group), QORColors::zinc400(), 11),
                 QORMakeLabel(QORSidebarGroupTitle(group), QORColors::zinc400(), 10.5, FontWeight::Semibold)},
                6));
        for (QORSection section : QORSidebarGroupSections(group)) {
            // The last argument is true for QORSectionCleanUp alone, so a single button in the
            // list is drawn in that state, as in a sidebar with one section open.
            qor::FilledButton* nav = QORMakeNavButton(
                QORSectionSidebarTitle(section), QORSectionSymbolName(section), section == QORSectionCleanUp);
            // One width for all buttons makes the content titles to their right line up in a
            // column.
            nav->setFixedWidth(200);
            sectionRows->addWidget(row({nav, QORMakeLabel(QORSectionContentTitle(section),
                                                          QORColors::zinc500(), 12, FontWeight::Regular)},
                                       16));
        }
    }
    return column({titledCard("Drop zones", zones), titledCard("Sections and sidebar groups", sections)}, 16);
}

qor::ToggleSwitch* toggleSwitch(bool on, bool enabled = true) {
    auto* toggle = new qor::ToggleSwitch;
    toggle->setChecked(on);
    toggle->setEnabled(enabled);
    return toggle;
}

// The open panel for files and folders together, with a file and a folder chosen, as a picture.
QWidget* openPanelPicture() {
    // Declared before the dialog, and so destroyed after it: the folder is still on disk for as
    // long as the dialog may read it. The function returns a still picture, so nothing needs the
    // folder afterwards.
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("Projects");
    QDir(folder.path()).mkpath("Photos");
    for (const char* name : {"notes.txt", "invoice.pdf"}) {
        // The QFile goes out of scope at the end of each pass, which flushes and closes it before
        // the dialog lists the folder.
        QFile file(QDir(folder.path()).filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    qor::OpenPanelRequest request;
    request.message = "Choose files or folders that auto-clean should never touch";
    request.prompt = "Add";
    request.directory = folder.path();
    request.canChooseFiles = true;
    request.canChooseDirectories = true;
    request.allowsMultipleSelection = true;
    qor::OpenPanelDialog dialog(request, nullptr);
    dialog.resize(620, 280);
    // show() returns at once, where exec() would wait for a person to close the dialog; the code
    // below has to go on and drive it.
    dialog.show();
    // Found by object name, so the dialog must contain a QListView called "listView". The pointer
    // is used straight away, and a renamed child would make it null.
    auto* list = dialog.findChild<QListView*>("listView");
    QElapsedTimer waited;
    waited.start();
    // The rows arrive through the event loop, so events are processed until all four entries (two
    // folders, two files) are listed. After 5 seconds it goes on with whatever is there, so a slow
    // listing cannot hang the gallery.
    while (list->model()->rowCount(list->rootIndex()) < 4 && waited.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    for (int i = 0; i < list->model()->rowCount(list->rootIndex()); ++i) {
        const QModelIndex index = list->model()->index(i, 0, list->rootIndex());
        // Entries are matched by name because their row numbers depend on how the model sorts. One
        // folder and one file are chosen to show a mixed selection.
        if (index.data().toString() == "Projects" || index.data().toString() == "notes.txt") {
            // Select without a clear flag adds to the selection, so the second match does not drop
            // the first; Rows extends it over all columns of the row.
            list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Lets the dialog react to the new selection before it is pictured.
    QApplication::processEvents();
    auto* picture = new QLabel;
    // grab() renders into a pixmap that the label keeps, so the picture outlives the dialog, which
    // is destroyed on return.
    picture->setPixmap(dialog.grab());
    dialog.hide();
    return picture;
}

// Switches, symbol buttons, dashed borders and the open panel for files and folders.
QWidget* controlsPage() {
    QWidget* onCard = row(
        {toggleSwitch(false), toggleSwitch(true), toggleSwitch(false, false), toggleSwitch(true, false),
         QORMakeLabel("off, on, disabled off, disabled on", QORColors::zinc500(), 12, FontWeight::Regular)},
        16);
    QORGradientView* banner = QORMakeGradientView(QORColors::emeraldTealGradient(), 16);
    banner->setFixedHeight(64);
    // The layout sits directly on the gradient view, which makes the label and switches its
    // children, drawn over the gradient. That shows the switches on a coloured ground as well as
    // on a card.
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(20, 0, 20, 0);
    bannerRow->addWidget(QORMakeLabel("On a banner", Qt::white, 14, FontWeight::Bold));
    bannerRow->addStretch(1);
    bannerRow->addWidget(toggleSwitch(false));
    bannerRow->addSpacing(12);
    bannerRow->addWidget(toggleSwitch(true));

    auto symbolButton = [](const char* symbol, const QColor& tint, const char* name) {
        auto* button = new qor::SymbolButton(symbol, tint, 12, name);
        button->setFixedSize(18, 18);
        return button;
    };
    // Same symbol and tint as the first button, so the enabled state is the only difference
    // between the two in the picture.
    auto* disabledButton = symbolButton("xmark", QORColors::zinc400(), "Remove");
    disabledButton->setEnabled(false);
    QWidget* buttons =
        row({symbolButton("xmark", QORColors::zinc400(), "Remove"),
             symbolButton("trash.fill", QORColors::rose500(), "Delete"), disabledButton,
             QORMakeLabel("xmark, trash, disabled xmark", QORColors::zinc500(), 12, FontWeight::Regular)},
            16);

    // One radius goes to both the filled corners and the dashed line, so that the dashes follow
    // the edge of the fill.
    auto dashed = [](const QColor& background, const QColor& border, double radius, const char* text) {
        auto* view = new qor::DashedBorderView;
        QORSetLayerBackgroundColor(view, background);
        view->setCornerRadius(radius);
        view->setDashedBorder(border, radius);
        auto* layout = new QHBoxLayout(view);
        layout->addWidget(QORMakeLabel(text, QORColors::zinc500(), 12, FontWeight::Medium), 0,
                          Qt::AlignCenter);
        return view;
    };
    QWidget* borders =
        column({fixedSize(dashed(QORColors::cardBackground(), QORColors::colorWithHex(0xD4D4D8, 1), 10,
                                 "+ Add custom rule"),
                          560, 44),
                fixedSize(dashed(QORColors::zinc100(), QORColors::zinc400(), 16, "Radius 16"), 300, 80)},
               12);

    return column({titledCard("Switches", column({onCard, banner}, 12)),
                   titledCard("Symbol buttons", buttons), titledCard("Dashed borders", borders),
                   titledCard("Open panel: files and folders together", openPanelPicture())},
                  16);
}

// A screen that shows one gallery page in a scroll area, as the screens do.
class GalleryScreen : public QORViewController {
public:
    // Only stores the function. The page itself is built in loadView(), by which time savePage()
    // has already set the appearance.
    explicit GalleryScreen(std::function<QWidget*()> build) : build_(std::move(build)) {}

protected:
    void loadView() override {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        // build_() makes a new page on each call, so widgets are not shared between the light and
        // the dark picture.
        QORInstallScrollContent(scroll, build_(), QMargins(24, 24, 24, 20));
        setView(scroll);
    }

private:
    std::function<QWidget*()> build_;
};

// The name becomes part of the file name, so it must be unique among the pages and free of
// slashes; the title is UTF-8 text shown in the shell.
struct Page {
    const char* name;
    const char* title;
    std::function<QWidget*()> build;
};

// Renders one page in one appearance and returns whether the PNG was written. The appearance is
// set first, because the page functions pick their colours while they build the widgets.
bool savePage(const Page& page, qor::AppearanceKind kind, const QString& folder) {
    qor::Appearance::shared().setAppearance(kind);
    // Screen, shell and window are all locals and are destroyed in reverse order, window first.
    // The detach and release at the end undo the links between them before that happens.
    GalleryScreen screen(page.build);
    QORContentShellViewController shell(&screen, QString::fromUtf8(page.title));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kit gallery"));
    qor::embedViewController(&shell, &window);
    window.resize(956, 840);
    window.show();
    // Handling one event can post others, such as layout requests followed by paints, so several
    // passes are made to let the window settle before it is grabbed.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    // For example, the page "basics" in the dark appearance gives kit-basics-dark.png. Without the
    // appearance in the name the second picture would overwrite the first.
    const QString file = QDir(folder).filePath(
        QStringLiteral("kit-%1-%2.png")
            .arg(QString::fromUtf8(page.name),
                 kind == qor::AppearanceKind::Dark ? QStringLiteral("dark") : QStringLiteral("light")));
    const bool saved = window.grab().save(file);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
    // Takes the shell out of the window while both still exist; a window deletes the child widgets
    // it still has when it is destroyed.
    qor::detachViewController(&shell);
    // The screen is a local here, so the shell has to let go of it before the two are destroyed.
    shell.releaseChild();
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    // Must exist before any widget is made. It also removes the options Qt itself understands from
    // argc and argv, so the check below counts only what is left.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kit_gallery <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Makes missing parent folders too and accepts one that exists. If it cannot, the saves fail
    // and the exit code tells.
    QDir().mkpath(folder);
    qor::Appearance::shared().apply();
    const Page pages[] = {
        {"basics", "Interface Kit · Basics", basicsPage},
        {"charts", "Interface Kit · Charts", chartsPage},
        {"symbols", "Interface Kit · Symbols", symbolsPage},
        {"dropzones", "Interface Kit · Drop Zones and Sections", dropZonesPage},
        {"controls", "Interface Kit · Controls", controlsPage},
    };
    bool ok = true;
    for (const Page& page : pages) {
        for (qor::AppearanceKind kind : {qor::AppearanceKind::Light, qor::AppearanceKind::Dark}) {
            // savePage() stands on the left of && so that it runs even after a failure. With ok on
            // the left, one bad page would skip the rest of the ten pictures (five pages, two
            // appearances).
            ok = savePage(page, kind, folder) && ok;
        }
    }
    return ok ? 0 : 1;
}
