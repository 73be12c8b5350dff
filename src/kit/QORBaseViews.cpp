/*
 * These widgets keep palette colours as plain resolved values, so they have to resolve them again
 * when the appearance changes. The base view turns the service's signal into a virtual call; the
 * card and the toolbar answer it with refreshAppearance(), which stores fresh colours and
 * schedules a repaint, and paintEvent() draws from what was stored. Both also call
 * refreshAppearance() at the end of construction, once the objects it touches exist.
 */
#include "kit/QORBaseViews.h"

#include "kit/Appearance.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace qor {

AppearanceAwareView::AppearanceAwareView(QWidget* parent) : QWidget(parent) {
    // With the view as context object, Qt drops the connection when the view is destroyed. The
    // virtual call is resolved when the signal arrives, so the subclass's override runs; it does
    // not run during construction.
    connect(&Appearance::shared(), &Appearance::changed, this,
            [this] { viewDidChangeEffectiveAppearance(); });
}

} // namespace qor

QORAppearanceObservingView::QORAppearanceObservingView(const QRect& frame, QWidget* parent)
    : qor::AppearanceAwareView(parent) {
    setGeometry(frame);
}

void QORAppearanceObservingView::viewDidChangeEffectiveAppearance() {
    // No handler may be set, and calling an empty std::function throws.
    if (appearanceChangeHandler_) {
        appearanceChangeHandler_();
    }
}

// Card

QORCardContainerView::QORCardContainerView(QWidget* parent) : qor::AppearanceAwareView(parent) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 1); // one point below: (0, -1) in bottom-up coordinates
    shadow->setBlurRadius(4);
    setGraphicsEffect(shadow);
    // Has to follow setGraphicsEffect(), because the shadow's colour is set through
    // graphicsEffect().
    refreshAppearance();
}

void QORCardContainerView::refreshAppearance() {
    QORColors::performWithAppearance(qor::Appearance::shared().current(), [this] {
        background_ = QORColors::concreteColor(QORColors::cardBackground());
        // A border given through setBorder() survives; background and shadow still follow the
        // palette.
        if (!ownBorder_) {
            border_ = QORColors::concreteColor(QORColors::borderColor());
        }
        shadowOpacity_ = QORColors::isDarkAppearance(qor::Appearance::shared().current()) ? 0.22 : 0.04;
    });
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect())) {
        QColor black(Qt::black);
        black.setAlphaF(float(shadowOpacity_));
        shadow->setColor(black);
    }
    update();
}

void QORCardContainerView::setBorder(const QColor& color, double width) {
    ownBorder_ = true;
    border_ = QORColors::concreteColor(color);
    borderWidth_ = width;
    update();
}

void QORCardContainerView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void QORCardContainerView::viewDidChangeEffectiveAppearance() {
    refreshAppearance();
}

void QORCardContainerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The pen is centred on the path, so half its width would fall outside the widget and be cut.
    // A 1-point border is inset by 0.5 and a 2-point one by 1.
    const double inset = borderWidth_ / 2;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius_, cornerRadius_);
    painter.fillPath(path, background_);
    painter.setPen(QPen(border_, borderWidth_));
    painter.drawPath(path);
}

// Toolbar

namespace {
constexpr int kToolbarHeight = 44;
constexpr int kToolbarTitleInset = 24;
} // namespace

QORToolbarContainerView::QORToolbarContainerView(const QString& title, QWidget* parent)
    : qor::AppearanceAwareView(parent) {
    setGeometry(0, 0, 800, kToolbarHeight);
    setFixedHeight(kToolbarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    separator_ = QORMakeSeparator();
    separator_->setParent(this);
    titleLabel_ = QORMakeLabel(title, QORColors::zinc800(), 13, qor::FontWeight::Semibold);
    titleLabel_->setParent(this);
    // Needs titleLabel_, whose text colour it sets.
    refreshAppearance();
}

void QORToolbarContainerView::refreshAppearance() {
    QORColors::performWithAppearance(qor::Appearance::shared().current(), [this] {
        background_ = QORColors::concreteColor(QORColors::toolbarBackground());
        titleLabel_->setTextColor(QORColors::zinc800());
    });
    update();
}

void QORToolbarContainerView::viewDidChangeEffectiveAppearance() {
    refreshAppearance();
}

void QORToolbarContainerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}

void QORToolbarContainerView::resizeEvent(QResizeEvent*) {
    // The title keeps its fitted width, but never runs past the bar's far edge.
    const QSize hint = titleLabel_->sizeHint();
    // The inset is kept on both sides: a bar 800 wide leaves 752 for the title, one 100 wide
    // leaves 52, and below 48 the width stops at 0 instead of going negative.
    const int width = qMin(hint.width(), qMax(0, this->width() - 2 * kToolbarTitleInset));
    titleLabel_->setGeometry(kToolbarTitleInset, (height() - hint.height()) / 2, width, hint.height());
    separator_->setGeometry(0, height() - 1, this->width(), 1);
}
