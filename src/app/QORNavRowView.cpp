/*
 * Draws one sidebar row and restyles it as its state changes. refreshAppearance() works out the
 * background, title colour and icon tint from the selected flag, and paintEvent() draws only the
 * background it finds stored. Hover writes that stored background directly and leaves text and
 * icon alone, so leaving the row need only clear it.
 */
#include "app/QORNavRowView.h"

#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "kit/Symbols.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kCornerRadius = 6;

} // namespace

QORNavRowView::QORNavRowView(QWidget* parent) : qor::AppearanceAwareView(parent) {
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(10, 0, 8, 0);
    layout_->setSpacing(10);

    iconView_ = new qor::SymbolImageView(QString(), QColor(), 12);
    iconView_->setFixedSize(16, 16);
    layout_->addWidget(iconView_, 0, Qt::AlignVCenter);

    titleLabel_ = QORMakeLabel(QStringLiteral(""), QORColors::zinc700(), 12.5, qor::FontWeight::Medium);
    layout_->addWidget(titleLabel_, 1, Qt::AlignVCenter);

    badgeView_ = new qor::LayerView;
    badgeView_->setCornerRadius(4);
    auto* badgeLayout = new QHBoxLayout(badgeView_);
    badgeLayout->setContentsMargins(6, 2, 6, 2);
    badgeLabel_ = QORMakeLabel(QStringLiteral("ON"), QORColors::emerald700(), 9, qor::FontWeight::Bold);
    badgeLayout->addWidget(badgeLabel_);
    badgeView_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    badgeView_->hide();
    layout_->addWidget(badgeView_, 0, Qt::AlignVCenter);

    // Comes last because it touches the title, icon and badge, which must all exist.
    refreshAppearance();
}

void QORNavRowView::setTitle(const QString& title) {
    title_ = title;
    titleLabel_->setText(title.isNull() ? QStringLiteral("") : title);
}

void QORNavRowView::setSymbolName(const QString& symbolName) {
    symbolName_ = symbolName;
    refreshIcon();
}

void QORNavRowView::setSelected(bool selected) {
    selected_ = selected;
    refreshAppearance();
}

void QORNavRowView::setBadgeText(const QString& text, bool visible) {
    badgeLabel_->setText(text.isNull() ? QStringLiteral("") : text);
    badgeView_->setVisible(visible);
}

void QORNavRowView::refreshIcon() {
    const QString name =
        qor::SymbolCatalogue::hasSymbol(symbolName_) ? symbolName_ : QStringLiteral("circle");
    // A new view is made for each symbol. It starts with the old view's tint, so that has to be
    // read before the old one is deleted.
    auto* icon = new qor::SymbolImageView(name, iconView_->tint(), 12);
    icon->setFixedSize(16, 16);
    // replaceWidget() hands back the old layout item, which the caller must delete; the old widget
    // is not deleted with it and goes separately.
    delete layout_->replaceWidget(iconView_, icon);
    delete iconView_;
    iconView_ = icon;
    refreshAppearance();
}

void QORNavRowView::refreshAppearance() {
    // Palette colours are turned into concrete ones inside this call, so they match the current
    // appearance; they are stored as fixed values, hence the rerun on every appearance change.
    QORColors::performWithAppearance(qor::Appearance::shared().current(), [this] {
        background_ = selected_ ? QORColors::concreteColor(QORColors::selectedNavBackground())
                                : QColor(Qt::transparent);
        titleLabel_->setTextColor(selected_ ? QColor(Qt::white)
                                            : QORColors::concreteColor(QORColors::zinc700()));
        iconView_->setTint(selected_ ? QColor(Qt::white) : QORColors::concreteColor(QORColors::zinc500()));
        badgeView_->setBackgroundColor(QORColors::concreteColor(QORColors::badgeSuccessBackground()));
    });
    update();
}

void QORNavRowView::viewDidChangeEffectiveAppearance() {
    refreshAppearance();
}

void QORNavRowView::paintEvent(QPaintEvent*) {
    // A fully clear background needs no painting, which is the usual state of an unselected row.
    if (background_.alpha() == 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, background_);
}

void QORNavRowView::enterEvent(QEnterEvent* event) {
    qor::AppearanceAwareView::enterEvent(event);
    // Tracked only in the key window, as the pointer's tint would be.
    if (selected_ || !window()->isActiveWindow()) {
        return;
    }
    QORColors::performWithAppearance(qor::Appearance::shared().current(), [this] {
        background_ = QORColors::concreteColor(QORColors::hoverOverlay());
    });
    update();
}

void QORNavRowView::leaveEvent(QEvent* event) {
    qor::AppearanceAwareView::leaveEvent(event);
    // Clearing here would wipe the selected background, for instance after a press selected the
    // row under the pointer.
    if (selected_) {
        return;
    }
    background_ = Qt::transparent;
    update();
}

void QORNavRowView::mousePressEvent(QMouseEvent* event) {
    // Accepted before the signal, since handlers connected directly run inside the emit and may
    // switch the whole section.
    event->accept();
    emit activated(this);
}
