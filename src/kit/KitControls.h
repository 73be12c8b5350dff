#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace qor {

// A two-state switch in the kit's look: a capsule track, blue when on and grey when off, with a
// white knob at the on or the off end; dimmed while disabled. A click or the space bar toggles
// it and then emits clicked(); setChecked() from code changes the state and repaints without
// emitting clicked(), so an owner that acts on clicked() acts on the user's changes only. It is
// 38 × 22 points; the colours are asked for at every paint, so it follows the appearance. Main
// thread.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(38, 22); }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The track's colour in the current appearance for each state.
    static QColor onTrackColor();
    static QColor offTrackColor();
    // Where the knob sits in the switch's own coordinates.
    QRectF knobRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A button that shows one symbol of the catalogue, centred and tinted, with no title, fill or
// border of its own (darker while pressed, dimmed while disabled). Its accessible name says what
// it does. Main thread.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbolName, const QColor& tint, double pointSize,
                 const QString& accessibleName, QWidget* parent = nullptr);

    QString symbolName() const { return symbolName_; }
    QColor contentTintColor() const { return tint_; }
    void setContentTintColor(const QColor& color);
    double pointSize() const { return pointSize_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    QColor tint_;
    double pointSize_ = 0;
};

} // namespace qor
