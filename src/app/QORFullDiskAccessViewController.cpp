/*
 * Builds the screen that explains how to grant Full Disk Access and keeps its wording in step with
 * the current status. loadView() creates the widgets once and stores pointers to those whose text
 * changes; viewWillAppear() then rewrites their texts and replaces the step rows. The status is
 * asked for again on each refresh and not stored here, so a change made in the settings shows up
 * at the next appearance. Button clicks go straight to the delegate.
 */
#include "app/QORFullDiskAccessViewController.h"

#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "platform/host/Identity.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using qor::FontWeight;

// With the inset taken off both sides, the contents are 520 - 2 * 28 = 464 wide, the width at
// which the long texts wrap.
constexpr int kCardWidth = 520;
constexpr int kCardInset = 28;

} // namespace

QORFullDiskAccessViewController::QORFullDiskAccessViewController(QORSection targetSection, QObject* parent)
    : QORViewController(parent), targetSection_(targetSection) {}

QORFullDiskAccessViewController::~QORFullDiskAccessViewController() {
    // A screen that was never shown has no view to delete.
    if (isViewLoaded()) {
        delete view();
    }
}

void QORFullDiskAccessViewController::loadView() {
    setView(buildFullDiskAccessView());
}

void QORFullDiskAccessViewController::viewWillAppear() {
    refreshFullDiskAccessMessaging();
}

QStringList
QORFullDiskAccessViewController::fullDiskAccessStepsFor(QORFullDiskAccessStatus status,
                                                        const qor::host::OperatingSystemVersion& system,
                                                        const QString& displayName) {
    // macOS 12 gets the older names, macOS 13 the newer ones. A system that is not macOS also gets
    // the newer ones, whatever its major number is.
    const bool olderSettings = system.isMacOS && system.major < 13;
    QStringList steps = {
        olderSettings ? QStringLiteral("Open System Preferences → Security & Privacy → Full Disk Access")
                      : QStringLiteral("Open System Settings → Privacy & Security → Full Disk Access")};
    // In this state the application is already in the list, so finding it replaces the steps for
    // the lock and for adding it. Both branches end with four steps.
    if (status == QORFullDiskAccessStatusSwitchedOff) {
        steps << QStringLiteral("Find %1 in the list").arg(displayName)
              << QStringLiteral("Turn on the switch next to %1").arg(displayName)
              << QStringLiteral("Quit and reopen Rir Edivazuze to apply the change");
    } else {
        steps << QStringLiteral("Click the lock and enter your password")
              << QStringLiteral("Add %1 to the list if it is missing").arg(displayName)
              << QStringLiteral("Turn on the switch next to %1").arg(displayName)
              << QStringLiteral("Quit and reopen Rir Edivazuze when prompted");
    }
    return steps;
}

QStringList QORFullDiskAccessViewController::fullDiskAccessSteps() const {
    return fullDiskAccessStepsFor(QORPermissionChecker::fullDiskAccessStatus(),
                                  qor::host::operatingSystemVersion(),
                                  QORPermissionChecker::applicationDisplayName());
}

void QORFullDiskAccessViewController::refreshFullDiskAccessMessaging() {
    // The title label stands for the whole view: it is set while the view is built, and its
    // QPointer turns null when the view is deleted. Past this check the other labels, the button
    // and the plain stepsStack_ pointer are used without checks of their own.
    if (titleLabel_ == nullptr) {
        return;
    }
    // One status has its own wording; every other one, granted access included, shares the general
    // texts.
    const bool switchedOff =
        QORPermissionChecker::fullDiskAccessStatus() == QORFullDiskAccessStatusSwitchedOff;
    titleLabel_->setText(QORPermissionChecker::fullDiskAccessReminderTitle());
    bodyLabel_->setText(QORPermissionChecker::fullDiskAccessReminderMessage());
    stepsTitleLabel_->setText(switchedOff ? QStringLiteral("Enable the permission switch")
                                          : QStringLiteral("What you'll need to enable"));
    footerLabel_->setText(
        switchedOff
            ? QStringLiteral("macOS does not allow apps to turn on this permission automatically. You "
                             "must enable the switch yourself.")
            : QStringLiteral("You can skip this step, but some Mac information will remain unavailable."));
    openSettingsButton_->setText(switchedOff ? QStringLiteral("Open System Settings to Enable")
                                             : QStringLiteral("Open System Settings"));

    // takeAt(0) hands over the first item until none is left and returns null. A layout item does
    // not own its widget, so both are deleted; deleting the item alone would leave the old row on
    // screen beneath the new ones.
    while (QLayoutItem* item = stepsStack_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList steps = fullDiskAccessSteps();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // Rows are numbered from 1 while the list counts from 0, so the first step gets badge "1".
        stepsStack_->addWidget(stepRowWithIndex(i + 1, steps.at(i)));
    }
}

// Creates the widgets from top to bottom and keeps those that refreshFullDiskAccessMessaging()
// changes later. The button, footer and steps heading start with the general wording, which the
// refresh replaces if the permission is switched off.
QWidget* QORFullDiskAccessViewController::buildFullDiskAccessView() {
    auto* root = new QWidget;
    root->resize(956, 696);

    QORCardContainerView* card = QORMakeCard();
    card->setFixedWidth(kCardWidth);
    auto* content = new QVBoxLayout(card);
    content->setContentsMargins(kCardInset, 28, kCardInset, 24);
    // The layout's own spacing is zero because the gaps differ; each is added by hand between two
    // items.
    content->setSpacing(0);

    QORGradientView* tile = QORMakeGradientView(QORColors::orangeRedGradient(), 14);
    tile->setFixedSize(56, 56);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(QORMakeSymbolImageView(QStringLiteral("lock.open.fill"), Qt::white, 24), 0,
                          Qt::AlignCenter);
    content->addWidget(tile, 0, Qt::AlignHCenter);
    content->addSpacing(16);

    titleLabel_ =
        QORMakeWrappingLabel(QORPermissionChecker::fullDiskAccessReminderTitle(), QORColors::zinc800(), 24,
                             FontWeight::Bold, Qt::AlignHCenter | Qt::AlignTop, 2);
    content->addWidget(titleLabel_);
    content->addSpacing(10);
    bodyLabel_ =
        QORMakeWrappingLabel(QORPermissionChecker::fullDiskAccessReminderMessage(), QORColors::zinc600(), 13,
                             FontWeight::Regular, Qt::AlignHCenter | Qt::AlignTop);
    content->addWidget(bodyLabel_);
    content->addSpacing(18);
    // This call also sets stepsTitleLabel_ and stepsStack_, which the refresh relies on, so it
    // must stay part of building the view.
    content->addWidget(buildStepsBox());
    content->addSpacing(20);

    openSettingsButton_ =
        QORMakeFilledButton(QStringLiteral("Open System Settings"), QORColors::indigo600(), Qt::white, 13);
    openSettingsButton_->setSymbolName(QStringLiteral("gearshape.fill"));
    openSettingsButton_->setFixedHeight(38);
    connect(openSettingsButton_, &QPushButton::clicked, this,
            &QORFullDiskAccessViewController::openSettingsClicked);
    content->addWidget(openSettingsButton_);
    content->addSpacing(10);

    remindLaterButton_ = QORMakeFilledButton(QStringLiteral("Remind Me Later"),
                                             QORColors::concreteColor(QORColors::secondaryButtonBackground()),
                                             QORColors::concreteColor(QORColors::zinc700()), 13);
    remindLaterButton_->setBorderColor(QORColors::concreteColor(QORColors::secondaryButtonBorder()));
    remindLaterButton_->setFixedHeight(38);
    connect(remindLaterButton_, &QPushButton::clicked, this,
            &QORFullDiskAccessViewController::remindLaterClicked);
    content->addWidget(remindLaterButton_);
    content->addSpacing(14);

    footerLabel_ = QORMakeWrappingLabel(
        QStringLiteral("You can skip this step, but some Mac information will remain unavailable."),
        QORColors::zinc500(), 11, FontWeight::Regular, Qt::AlignHCenter | Qt::AlignTop);
    content->addWidget(footerLabel_);

    // The card keeps its width and the height of its contents, centred in the content area.
    auto* outer = new QGridLayout(root);
    outer->setContentsMargins(24, 24, 24, 24);
    // The alignment stops the grid cell from stretching the card when the window grows.
    outer->addWidget(card, 0, 0, Qt::AlignCenter);
    return root;
}

// Builds the shaded box with its heading and a first set of step rows. The rows sit in a layout of
// their own, so a refresh can empty it without touching the heading.
QWidget* QORFullDiskAccessViewController::buildStepsBox() {
    auto* box = new qor::LayerView;
    box->setCornerRadius(10);
    QORSetLayerBackgroundColor(box, QORColors::zinc100());
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    stepsTitleLabel_ = QORMakeLabel(QStringLiteral("What you'll need to enable"), QORColors::zinc800(), 12,
                                    FontWeight::Semibold);
    layout->addWidget(stepsTitleLabel_);
    stepsStack_ = new QVBoxLayout;
    stepsStack_->setContentsMargins(0, 0, 0, 0);
    stepsStack_->setSpacing(8);
    const QStringList steps = fullDiskAccessSteps();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        stepsStack_->addWidget(stepRowWithIndex(i + 1, steps.at(i)));
    }
    // The rows were added while stepsStack_ had no parent; attaching it here makes them children
    // of the box, and the box's layout takes ownership of it.
    layout->addLayout(stepsStack_);
    return box;
}

// Makes one step: a numbered badge on the left and wrapping text on the right. The row has no
// parent yet; the layout it is added to provides one.
QWidget* QORFullDiskAccessViewController::stepRowWithIndex(qint64 number, const QString& text) {
    auto* row = new QWidget;
    row->setMinimumHeight(22);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* badge = new qor::LayerView;
    badge->setObjectName(QStringLiteral("stepNumberBadge"));
    badge->setBackgroundColor(QORColors::concreteColor(QORColors::indigo600()));
    // Half of the 18 pixel side, which turns the square badge into a circle.
    badge->setCornerRadius(9);
    badge->setFixedSize(18, 18);
    auto* badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    qor::Label* numberLabel = QORMakeLabel(QString::number(number), Qt::white, 10, FontWeight::Bold);
    numberLabel->setAlignment(Qt::AlignCenter);
    badgeLayout->addWidget(numberLabel);
    // Aligned to the top, so the number stays beside the first line when the text wraps.
    layout->addWidget(badge, 0, Qt::AlignTop);

    QLabel* textLabel = QORMakeWrappingLabel(text, QORColors::zinc700(), 11.5, FontWeight::Regular,
                                             Qt::AlignLeft | Qt::AlignTop);
    textLabel->setObjectName(QStringLiteral("stepText"));
    // The stretch of 1 gives the text all the width the badge leaves.
    layout->addWidget(textLabel, 1);
    return row;
}

// The settings are not opened here. Without a delegate the click has no effect; otherwise the
// screen passes itself along, so the delegate knows which one was answered.
void QORFullDiskAccessViewController::openSettingsClicked() {
    if (delegate_ != nullptr) {
        delegate_->fullDiskAccessViewControllerDidChooseOpenSettings(this);
    }
}

// Works the same way for the other answer: the screen neither closes itself nor records the delay,
// and leaves both to the delegate.
void QORFullDiskAccessViewController::remindLaterClicked() {
    if (delegate_ != nullptr) {
        delegate_->fullDiskAccessViewControllerDidChooseRemindLater(this);
    }
}
