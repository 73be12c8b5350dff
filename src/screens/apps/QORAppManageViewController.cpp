/*
 * Assembles the App Manage screen's two columns and ties the scan for applications to the time the
 * screen is on view. loadView builds the tree and keeps in members the widgets that later
 * refreshes write to, so they are null until the view is loaded. viewDidLoad subscribes to the
 * inventory's metadata announcements and the destructor ends that subscription. Appearing asks for
 * a scan; disappearing cancels one still running. clearStack empties a stack of rows but keeps its
 * layout for the next ones.
 */
#include "screens/apps/QORAppManageViewController.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "platform/foundation/NotificationCenter.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QScrollArea>
#include <QVBoxLayout>

// The frame of the screen: the view tree of both columns, the lifecycle hooks and the stacks'
// shared clearing.

QORAppManageViewController::QORAppManageViewController(QObject* parent) : QORViewController(parent) {}

// The observer added in viewDidLoad captures this, so it has to be removed before the object goes;
// a later announcement would otherwise call into a destroyed screen.
QORAppManageViewController::~QORAppManageViewController() {
    qor::NotificationCenter::defaultCenter().removeObserver(this);
}

void QORAppManageViewController::loadView() {
    rootView_ = new QWidget;
    rootView_->resize(956, 696);
    rootView_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* content = new QHBoxLayout(rootView_);
    content->setContentsMargins(20, 8, 20, 16);
    content->setSpacing(12);
    content->addWidget(buildListColumn());
    content->addWidget(buildDetailColumn(), 1);
    setView(rootView_);
}

QWidget* QORAppManageViewController::buildListColumn() {
    listColumn_ = new QWidget;
    // A fixed width here sends all extra window width to the detail column, the only one with a
    // stretch.
    listColumn_->setFixedWidth(626);
    // The list's height follows the window, never the other way round.
    listColumn_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    auto* layout = new QVBoxLayout(listColumn_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* header = new QWidget;
    header->setFixedHeight(28);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    summaryLabel_ = QORMakeLabel(QStringLiteral("Scanning applications…"), QORColors::zinc800(), 13,
                                 qor::FontWeight::Semibold);
    summaryLabel_->setObjectName(QStringLiteral("summaryLabel"));
    headerLayout->addWidget(summaryLabel_, 1, Qt::AlignVCenter);
    filtersStack_ = new QWidget;
    auto* chips = new QHBoxLayout(filtersStack_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    const QStringList titles{QStringLiteral("All"), QStringLiteral("App Store"), QStringLiteral("Direct"),
                             QStringLiteral("System"), QStringLiteral("Unused")};
    // A chip's position becomes its tag, and the tag is a QORAppListFilter value: "Unused" is at
    // index 4, which is QORAppListFilterUnused. The titles must therefore keep the enum's order.
    // Tag 0 starts active to match activeFilter_, which starts as QORAppListFilterAll.
    for (qsizetype tag = 0; tag < titles.size(); ++tag) {
        qor::FilledButton* chip = filterChip(titles.at(tag), tag == 0);
        chip->setProperty("tag", qint64(tag));
        connect(chip, &QPushButton::clicked, this, [this, chip] { filterChipClicked(chip); });
        filterChips_.append(chip);
        chips->addWidget(chip);
    }
    headerLayout->addWidget(filtersStack_, 0, Qt::AlignVCenter);
    layout->addWidget(header);

    QORCardContainerView* card = QORMakeCard();
    card->setCornerRadius(8);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    // The column titles sit outside the scroll area, so they stay in place while the rows scroll.
    cardLayout->addWidget(tableHeaderRow());
    cardLayout->addWidget(QORMakeSeparator());

    appListScrollView_ = new QScrollArea;
    appListScrollView_->setFrameShape(QFrame::NoFrame);
    appListScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    appListScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    appListScrollView_->setWidgetResizable(true);
    appListScrollView_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    appListScrollView_->viewport()->setAutoFillBackground(false);
    auto* document = new QWidget;
    auto* documentLayout = new QVBoxLayout(document);
    documentLayout->setContentsMargins(0, 0, 0, 0);
    documentLayout->setSpacing(0);
    appRowsStack_ = makeAppRowsStack();
    documentLayout->addWidget(appRowsStack_);
    // The resizable document fills at least the viewport's height; this stretch takes the surplus,
    // so a short list stays at the top.
    documentLayout->addStretch(1);
    appListScrollView_->setWidget(document);
    cardLayout->addWidget(appListScrollView_, 1);
    layout->addWidget(card, 1);
    return listColumn_;
}

QWidget* QORAppManageViewController::buildDetailColumn() {
    auto* column = new qor::LayerView;
    column->setObjectName(QStringLiteral("detailColumn"));
    column->setBackgroundColor(QORColors::elevatedCardBackground());
    detailColumn_ = column;
    detailColumn_->setMinimumWidth(detailColumnMinWidth_);
    // Tall related lists are clipped by the column rather than growing the window.
    detailColumn_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* layout = new QHBoxLayout(detailColumn_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* line = new qor::LayerView;
    line->setFixedWidth(1);
    line->setBorder(QORColors::borderColor(), 1);
    layout->addWidget(line);
    layout->addSpacing(29);
    detailContent_ = new QWidget;
    detailContent_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    layout->addWidget(detailContent_, 1);
    buildDetailPanelInView(detailContent_);
    return detailColumn_;
}

void QORAppManageViewController::viewDidLoad() {
    qor::NotificationCenter::defaultCenter().addObserver(
        QORAppInventoryMetadataDidUpdateNotification, this, [this](const qor::Notification& notification) {
            appInventoryMetadataDidUpdate(notification.userInfo);
        });
}

void QORAppManageViewController::viewWillAppear() {
    startAppScanIfNeeded();
}

void QORAppManageViewController::viewWillDisappear() {
    // Only a scan still marked as running is cancelled. Clearing the flag keeps a second
    // disappearance from cancelling again.
    if (isScanning_) {
        QORSystemInfo::shared().cancelAppInventoryScan();
        isScanning_ = false;
    }
}

// The stack must have a layout. Going backwards keeps the lower indices valid after each removal:
// with widget, spacer, widget, index 2 goes, 1 is skipped, 0 goes, and the spacer stays.
void QORAppManageViewController::clearStack(QWidget* stack) {
    QLayout* layout = stack->layout();
    for (int i = layout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = layout->itemAt(i);
        QWidget* widget = item->widget();
        if (widget == nullptr) {
            continue;
        }
        // Hidden and deleted on the next turn (a click handler inside it may be running), but not
        // taken out of its window first, which would walk the window's whole focus chain.
        layout->takeAt(i);
        // Until its deferred deletion the widget is still a child of the stack, so it would be
        // drawn among the new rows if it were not hidden.
        widget->hide();
        widget->deleteLater();
        delete item;
    }
}
