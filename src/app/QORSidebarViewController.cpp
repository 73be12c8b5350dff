/*
 * Builds the sidebar column and keeps its two changing parts current: the marked row and the Auto
 * Clean badge. loadView() assembles the views and then listens for automation changes. A press
 * goes from the row's activated() signal to navClicked(), which marks the row through
 * selectSection() and then tells the delegate. Code that switches sections by itself calls
 * selectSection() directly, which keeps the delegate from being told of a change it made.
 */
#include "app/QORSidebarViewController.h"

#include "app/QORNavRowView.h"
#include "engine/autoclean/QORAutoCleanManager.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "platform/foundation/MainBundle.h"
#include "platform/foundation/NotificationCenter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using qor::FontWeight;

constexpr int kSidebarWidth = 224;
// The sidebar's 224 less the margins of 8 on either side in navigationStack().
constexpr int kRowWidth = 208;

// The column's backdrop: the palette's sidebar colour, asked for at every paint, so it follows
// the appearance as the platform's sidebar material would.
class SidebarBackdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QORColors::concreteColor(QORColors::sidebarBackground()));
    }
};

// The one-point line along the trailing edge, in the border colour of the moment it was built.
class EdgeLine : public QWidget {
public:
    explicit EdgeLine(const QColor& color) : color_(color) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    // Already a concrete colour when passed in, so painting needs no palette lookup.
    QColor color_;
};

} // namespace

QORSidebarViewController::QORSidebarViewController(QObject* parent) : QORViewController(parent) {}

QORSidebarViewController::~QORSidebarViewController() {
    // The observer's callback captures this, so it must not outlive the controller.
    qor::NotificationCenter::defaultCenter().removeObserver(this);
}

void QORSidebarViewController::loadView() {
    // The cards restyle themselves on an appearance change; the rows do too.
    QORAppearanceObservingView* root = QORMakeAppearanceObservingView({}, QRect(0, 0, kSidebarWidth, 740));
    root->setFixedWidth(kSidebarWidth);
    setView(root);

    // All three layers share grid cell 0,0 and so lie on top of one another. Later widgets are
    // drawn above earlier ones: backdrop first, then the column, then the edge line.
    auto* stack = new QGridLayout(root);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new SidebarBackdrop, 0, 0);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(brandHeader());
    layout->addSpacing(14);
    layout->addWidget(navigationStack());
    // Takes up the spare height, which pushes the health card to the bottom.
    layout->addStretch(1);
    auto* cardHolder = new QHBoxLayout;
    // With 12 on each side the card is 224 - 24 = 200 wide.
    cardHolder->setContentsMargins(12, 0, 12, 12);
    cardHolder->addWidget(buildHealthCard());
    layout->addLayout(cardHolder);
    stack->addWidget(column, 0, 0);
    // Right alignment keeps the line at the trailing edge, while it still fills the cell's height.
    stack->addWidget(new EdgeLine(QORColors::concreteColor(QORColors::borderColor())), 0, 0, Qt::AlignRight);

    selectedSection_ = 0;
    qor::NotificationCenter::defaultCenter().addObserver(
        QORAutoCleanStateDidChangeNotification, this,
        [this](const qor::Notification&) { updateAutoCleanBadge(); });
    // The notification reports only changes, so the state at load is read once here. It must
    // follow navigationStack(), which sets autoCleanRow_.
    updateAutoCleanBadge();
}

QWidget* QORSidebarViewController::brandHeader() {
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(16, 52, 8, 0);
    layout->setSpacing(8);
    qor::AppIconView* icon = QORMakeAppIconView(28);
    icon->setFixedSize(28, 28);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(
        QORMakeLabel(QStringLiteral("Rir Edivazuze 3"), QORColors::zinc800(), 12, FontWeight::Bold));
    // The version the About box shows as well, from the one place it is kept.
    qor::Label* version = QORMakeLabel(
        QStringLiteral("v") + qor::MainBundle::stringForKey(QStringLiteral("CFBundleShortVersionString")),
        QORColors::zinc500(), 10, FontWeight::Regular);
    version->setObjectName(QStringLiteral("versionLabel"));
    texts->addWidget(version);
    // Holds the name and version at the top of the header, level with the icon.
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    // The top margin of 52 plus the icon's 28 gives 80; change it together with either of them.
    header->setFixedHeight(52 + 28);
    return header;
}

QWidget* QORSidebarViewController::navigationStack() {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(2);
    // Starts from an empty list, so building the rows again would not leave old ones in it.
    navRows_.clear();
    for (QORSidebarGroup group = 0; group < 3; ++group) {
        // The extra gap goes between groups only, not above the first.
        if (group > 0) {
            layout->addSpacing(12);
        }
        layout->addWidget(sectionHeaderForGroup(group));
        for (QORSection section : QORSidebarGroupSections(group)) {
            auto* row = new QORNavRowView;
            row->resize(kRowWidth, 30);
            row->setTitle(QORSectionSidebarTitle(section));
            row->setSymbolName(QORSectionSymbolName(section));
            // Marks section 0 from the start, in step with the selectedSection_ that loadView()
            // sets.
            row->setSelected(section == 0);
            // Ties the row to its section. navClicked() and selectSection() both go by this number
            // and not by the row's place in the list, so groups can be reordered freely.
            row->setSectionIndex(section);
            connect(row, &QORNavRowView::activated, this, &QORSidebarViewController::navClicked);
            row->setFixedHeight(30);
            // Kept aside because the badge is updated on this row alone; the others leave theirs
            // hidden.
            if (section == QORSectionAutoClean) {
                autoCleanRow_ = row;
            }
            layout->addWidget(row);
            navRows_.append(row);
        }
    }
    return holder;
}

QWidget* QORSidebarViewController::sectionHeaderForGroup(QORSidebarGroup group) {
    auto* header = new QWidget;
    header->resize(kRowWidth, 22);
    header->setFixedHeight(22);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(0);
    layout->addWidget(
        QORMakeLabel(QORSidebarGroupTitle(group), QORColors::zinc400(), 10, FontWeight::Semibold), 0,
        Qt::AlignVCenter);
    layout->addStretch(1);
    // The symbols are tried in order, with "circle" standing in when the group's own is not
    // available.
    layout->addWidget(
        QORMakeFirstAvailableSymbolImageView({QORSidebarGroupSymbolName(group), QStringLiteral("circle")},
                                             QORColors::zinc400(), 10),
        0, Qt::AlignVCenter);
    return header;
}

QWidget* QORSidebarViewController::buildHealthCard() {
    QORCardContainerView* card = QORMakeCard();
    healthCard_ = card;
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(QORMakeSymbolImageView(QStringLiteral("shield.fill"), QORColors::emerald500(), 12), 0,
                   Qt::AlignVCenter);
    // The stretch of 1 gives the label all the spare width, so the shield stays at the left edge.
    top->addWidget(
        QORMakeLabel(QStringLiteral("System Healthy"), QORColors::zinc700(), 11, FontWeight::Semibold), 1,
        Qt::AlignVCenter);
    layout->addLayout(top);
    layout->addWidget(QORMakeLabel(QStringLiteral("Last scan · 12 min ago"), QORColors::zinc500(), 10,
                                   FontWeight::Regular));
    return card;
}

void QORSidebarViewController::viewWillAppear() {
    updateAutoCleanBadge();
}

void QORSidebarViewController::updateAutoCleanBadge() {
    // Null until the rows are built, and again once the row is destroyed, since the pointer is a
    // QPointer.
    if (autoCleanRow_ == nullptr) {
        return;
    }
    // The state is read from the manager on every call and not from the notification, so repeated
    // or late calls still give the right badge.
    autoCleanRow_->setBadgeText(QStringLiteral("ON"), QORAutoCleanManager::shared().isAutomationActive());
}

void QORSidebarViewController::navClicked(QORNavRowView* row) {
    if (row == nullptr) {
        return;
    }
    const QORSection section = row->sectionIndex();
    // Marked first, so the delegate already finds the new selection in place when it switches the
    // content.
    selectSection(section);
    if (delegate_ != nullptr) {
        delegate_->sidebarDidSelectSection(section);
    }
}

void QORSidebarViewController::selectSection(QORSection section) {
    selectedSection_ = section;
    // Goes through all rows, so the old mark is cleared without having to remember it: from
    // section 0 to 2, row 0 turns off and row 2 turns on. A number no row has clears every mark
    // but is still stored.
    for (QORNavRowView* row : navRows_) {
        row->setSelected(row->sectionIndex() == section);
    }
}
