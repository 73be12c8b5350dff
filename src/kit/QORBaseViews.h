#pragma once

#include "kit/KitViews.h"

#include <QWidget>

#include <functional>

namespace qor {

// A view told of every change of the application's appearance: viewDidChangeEffectiveAppearance()
// runs after the appearance service's change signal. Main thread.
class AppearanceAwareView : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceAwareView(QWidget* parent = nullptr);

protected:
    virtual void viewDidChangeEffectiveAppearance() {}
};

} // namespace qor

// Calls its handler after every change of appearance.
class QORAppearanceObservingView : public qor::AppearanceAwareView {
    Q_OBJECT
public:
    explicit QORAppearanceObservingView(const QRect& frame = QRect(), QWidget* parent = nullptr);

    std::function<void()> appearanceChangeHandler() const { return appearanceChangeHandler_; }
    void setAppearanceChangeHandler(std::function<void()> handler) {
        appearanceChangeHandler_ = std::move(handler);
    }

protected:
    void viewDidChangeEffectiveAppearance() override;

private:
    std::function<void()> appearanceChangeHandler_;
};

// A card: rounded corners (12), a one-point border and a soft shadow in palette colours that it
// applies again by itself after every change of appearance. The views on it resolve their tracks,
// grid lines, tiles and fills against its background.
class QORCardContainerView : public qor::AppearanceAwareView, public qor::PaintedSurface {
    Q_OBJECT
public:
    explicit QORCardContainerView(QWidget* parent = nullptr);

    void refreshAppearance();

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    QColor backgroundColor() const { return background_; }
    QColor borderColor() const { return border_; }
    double borderWidth() const { return borderWidth_; }
    // A border of its own (a selection, say), kept as given across appearance changes, in place
    // of the palette's one-point border.
    void setBorder(const QColor& color, double width);
    double shadowOpacity() const { return shadowOpacity_; }
    QColor surfaceColor() const override { return background_; }

protected:
    void viewDidChangeEffectiveAppearance() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
    QColor border_;
    double borderWidth_ = 1.0;
    bool ownBorder_ = false;
    double shadowOpacity_ = 0;
    double cornerRadius_ = 12;
};

// The 44-point bar across the top of the content: its title 24 points from the leading edge,
// vertically centred, and a separator along the bottom edge.
class QORToolbarContainerView : public qor::AppearanceAwareView {
    Q_OBJECT
public:
    explicit QORToolbarContainerView(const QString& title, QWidget* parent = nullptr);

    void refreshAppearance();

    qor::Label* titleLabel() const { return titleLabel_; }
    QWidget* separator() const { return separator_; }
    QColor backgroundColor() const { return background_; }

protected:
    void viewDidChangeEffectiveAppearance() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qor::Label* titleLabel_ = nullptr;
    QWidget* separator_ = nullptr;
    QColor background_;
};
