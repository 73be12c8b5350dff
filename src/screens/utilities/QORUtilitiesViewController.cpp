/*
 * Builds the frame of the Utilities screen: a two-column grid of tool cards above one detail card
 * whose panel is replaced when the selection changes or the screen appears. loadView makes the
 * cards in the order of toolDescriptors, so a card's position in toolCards_ is also the tool
 * number that selectedTool_ holds and detailViewForTool switches on. A mouse release on a card
 * goes through eventFilter to toolCardClicked, which stores the index, redraws the borders and
 * rebuilds the panel. The last functions are small helpers for alerts, table headings and empty
 * lists.
 */
#include "screens/utilities/QORUtilitiesViewController.h"

#include "kit/KitViews.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "kit/SystemInteraction.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using qor::FontWeight;

struct ToolDescriptor {
    QList<QColor> gradient;
    QString symbol;
    QString title;
    QString subtitle;
};

// The order has to match the QORUtilityTool values, because loadView numbers the cards by
// position: the third entry gets index 2, which is QORUtilityToolEncrypt. Moving an entry without
// changing the enum would make a card open another tool's panel.
QList<ToolDescriptor> toolDescriptors() {
    return {
        {QORColors::orangeRedGradient(), QStringLiteral("power"), QStringLiteral("Startup Items"),
         QStringLiteral("Manage apps & agents that launch at login.")},
        {{QORColors::rose500(), QORColors::colorWithHex(0xDB2777, 1)},
         QStringLiteral("eraser.fill"),
         QStringLiteral("Eraser · Disk & File"),
         QStringLiteral("Securely erase files or whole volumes.")},
        {{QORColors::indigo600(), QORColors::violet600()},
         QStringLiteral("lock.fill"),
         QStringLiteral("Encrypt Files & Folders"),
         QStringLiteral("Password-protect files and folders as encrypted ZIP archives.")},
        {{QORColors::sky500(), QORColors::blue600()},
         QStringLiteral("arrow.triangle.2.circlepath"),
         QStringLiteral("Default Open Apps"),
         QStringLiteral("Choose which app opens each file type.")},
    };
}

} // namespace

QORUtilitiesViewController::QORUtilitiesViewController(QObject* parent) : QORViewController(parent) {}

QORUtilitiesViewController::~QORUtilitiesViewController() {
    // Only a view that has been loaded is deleted, so a controller that was never shown has
    // nothing to free here.
    if (isViewLoaded()) {
        delete view();
    }
}

// ----- Building and visiting -----

void QORUtilitiesViewController::loadView() {
    auto* scrollView = new QScrollArea;
    scrollView->resize(956, 696);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // With the Ignored policy a surrounding layout disregards the height hint and gives the area
    // whatever height there is; content that is taller scrolls.
    scrollView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* content = new QWidget;
    content->resize(920, 900);
    content->setMinimumHeight(640);

    selectedTool_ = QORUtilityToolStartupItems;
    // The list has to start empty, since the loop below appends and a card's index is its tool
    // number; cards left in it would shift every new index.
    toolCards_.clear();
    eraserPaths_.clear();
    encryptPaths_.clear();

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    const QList<ToolDescriptor> descriptors = toolDescriptors();
    for (int i = 0; i < descriptors.size(); ++i) {
        const ToolDescriptor& tool = descriptors.at(i);
        QWidget* card = toolCard(tool.gradient, tool.symbol, tool.title, tool.subtitle);
        // Fills the grid row by row: index 2 goes to row 1, column 0 and index 3 to row 1, column
        // 1.
        grid->addWidget(card, i / 2, i % 2);
        toolCards_.append(card);
    }
    // Equal stretch, together with the cards' Ignored horizontal policy, keeps both columns
    // equally wide whatever the length of the texts.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addSpacing(16);

    detailContainer_ = QORMakeCard();
    detailContainer_->setCornerRadius(12);
    detailContainer_->setMinimumHeight(320);
    // reloadDetailForCurrentTool reaches this layout through detailContainer_->layout(), so it
    // must exist before the first panel is built at the end of this method.
    auto* holder = new QVBoxLayout(detailContainer_);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);
    column->addWidget(detailContainer_, 1);

    QORInstallScrollContent(scrollView, content, QMargins(20, 8, 20, 16));
    setView(scrollView);
    // These two calls read toolCards_ and detailContainer_, so they come after both are filled.
    updateToolSelection();
    reloadDetailForCurrentTool();
}

void QORUtilitiesViewController::viewWillAppear() {
    QORViewController::viewWillAppear();
    // The result is dropped; the call is there to have the view loaded, since without a detail
    // container the reload below returns at once.
    view();
    reloadDetailForCurrentTool();
}

// ----- Tool cards and selection -----

QWidget* QORUtilitiesViewController::toolCard(const QList<QColor>& gradient, const QString& symbol,
                                              const QString& title, const QString& subtitle) {
    QORCardContainerView* card = QORMakeCard();
    card->setCornerRadius(12);
    card->setFixedHeight(118);
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    card->setCursor(Qt::PointingHandCursor);
    // The card has no click signal connected here; its mouse events are caught in this
    // controller's eventFilter instead.
    card->installEventFilter(this);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 8);
    layout->setSpacing(0);
    QORGradientView* tile = QORMakeGradientView(gradient, 14);
    tile->setFixedSize(40, 40);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(
        QORMakeFirstAvailableSymbolImageView({symbol, QStringLiteral("square.fill")}, Qt::white, 18), 0,
        Qt::AlignCenter);
    layout->addWidget(tile, 0, Qt::AlignLeft);
    layout->addSpacing(10);
    layout->addWidget(QORMakeLabel(title, QORColors::zinc800(), 14, FontWeight::Bold));
    layout->addSpacing(4);
    layout->addWidget(QORMakeWrappingLabel(subtitle, QORColors::zinc500(), 11.5, FontWeight::Regular,
                                           Qt::AlignLeft | Qt::AlignTop, 3));
    layout->addStretch(1);
    return card;
}

// A left click acts on release. The press is consumed as well, so it does not travel on to the
// card's parents; other buttons and other widgets take the base class's path.
bool QORUtilitiesViewController::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    // The type is tested before the cast: only mouse events may be read as QMouseEvent, and this
    // filter sees every kind of event the cards receive.
    if ((press || event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (auto* card = qobject_cast<QWidget*>(watched); card && toolCards_.contains(card)) {
            if (!press) {
                toolCardClicked(card);
            }
            return true;
        }
    }
    return QORViewController::eventFilter(watched, event);
}

void QORUtilitiesViewController::toolCardClicked(QWidget* card) {
    const qsizetype index = toolCards_.indexOf(card);
    // indexOf gives -1 for a widget that is no card, and this must be caught before the conversion
    // to quint64 turns it into a huge number. A click on the card already selected returns too, so
    // its panel keeps what it holds.
    if (index < 0 || quint64(index) == selectedTool_) {
        return;
    }
    selectedTool_ = quint64(index);
    updateToolSelection();
    reloadDetailForCurrentTool();
}

void QORUtilitiesViewController::updateToolSelection() {
    for (qsizetype i = 0; i < toolCards_.size(); ++i) {
        // The cast holds because the list is filled with the results of toolCard, which makes each
        // card a QORCardContainerView.
        auto* card = static_cast<QORCardContainerView*>(toolCards_.at(i));
        if (quint64(i) == selectedTool_) {
            card->setBorder(QORColors::emerald500(), 2);
        } else {
            card->setBorder(QORColors::secondaryButtonBorder(), 1);
        }
    }
}

void QORUtilitiesViewController::reloadDetailForCurrentTool() {
    if (detailContainer_ == nullptr) {
        return;
    }
    // The old panel leaves the layout before the new one enters, so the container holds one panel
    // at a time. Members that point into a panel are QPointers and turn null once its widgets are
    // destroyed.
    qor::removeAllViews(detailContainer_->layout());
    detailContainer_->layout()->addWidget(detailViewForTool(selectedTool_));
}

QWidget* QORUtilitiesViewController::detailViewForTool(quint64 tool) {
    switch (tool) {
    case QORUtilityToolStartupItems:
        return startupItemsDetailView();
    case QORUtilityToolEraser:
        return eraserDetailView();
    case QORUtilityToolEncrypt:
        return encryptDetailView();
    case QORUtilityToolDefaultApps:
        return defaultAppsDetailView();
    default:
        // An unknown tool number yields an empty widget rather than null, so the caller still has
        // something to add to its layout.
        return new QWidget;
    }
}

// ----- Shared pieces of the panels -----

void QORUtilitiesViewController::showErrorAlert(const QString& text) {
    qor::AlertRequest alert;
    alert.style = qor::AlertRequest::Style::Warning;
    alert.messageText = text;
    qor::SystemInteraction::shared().runAlert(alert, view() ? view()->window() : nullptr);
}

// Pairs titles with offsets up to the end of the shorter list. An empty title makes no label but
// still uses up its offset: titles "A", "", "B" with offsets 16, 200, 400 put B at 400.
QWidget* QORUtilitiesViewController::tableColumnHeaderRow(const QStringList& titles,
                                                          const QList<int>& offsets) {
    auto* row = new QWidget;
    for (qsizetype i = 0; i < titles.size() && i < offsets.size(); ++i) {
        if (titles.at(i).isEmpty()) {
            continue;
        }
        qor::Label* label =
            QORMakeLabel(titles.at(i).toUpper(), QORColors::zinc500(), 10.5, FontWeight::Medium);
        label->setParent(row);
        label->setObjectName(QStringLiteral("columnTitle"));
        // The placer knows only the row, so each label carries its own offset and is found again
        // by its object name.
        label->setProperty("offset", offsets.at(i));
    }
    // Each title stands at its offset, centred on the row's height.
    class Placer : public QObject {
    public:
        using QObject::QObject;
        // Reads the size hints afresh at each event: in a row 32 high, a label 14 high is put at y
        // 9. Returning false lets the row handle the event as well.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
                auto* row = static_cast<QWidget*>(watched);
                for (auto* label : row->findChildren<qor::Label*>(QStringLiteral("columnTitle"))) {
                    const QSize size = label->sizeHint();
                    label->setGeometry(label->property("offset").toInt(), (row->height() - size.height()) / 2,
                                       size.width(), size.height());
                }
            }
            return false;
        }
    };
    // The row is the placer's parent, so the placer is deleted together with it.
    row->installEventFilter(new Placer(row));
    return row;
}

QWidget* QORUtilitiesViewController::emptyStateRow(const QString& text) {
    auto* row = new QWidget;
    row->setFixedHeight(48);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(QORMakeLabel(text, QORColors::zinc500(), 12, FontWeight::Regular), 1, Qt::AlignVCenter);
    return row;
}
