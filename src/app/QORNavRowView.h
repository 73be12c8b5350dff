#pragma once

#include "kit/KitViews.h"
#include "kit/QORBaseViews.h"
#include "kit/QORSection.h"

class QHBoxLayout;

// One navigation row of the sidebar: the section's symbol, its title and a badge (hidden at
// first, reading "ON"), with a selected look and a hover tint. A press (not the release) emits
// activated() with the row; the press goes no further. Main thread.
class QORNavRowView : public qor::AppearanceAwareView {
    Q_OBJECT
public:
    explicit QORNavRowView(QWidget* parent = nullptr);

    qor::SymbolImageView* iconView() const { return iconView_; }
    qor::Label* titleLabel() const { return titleLabel_; }
    qor::LayerView* badgeView() const { return badgeView_; }
    qor::Label* badgeLabel() const { return badgeLabel_; }

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QString symbolName() const { return symbolName_; }
    void setSymbolName(const QString& symbolName);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QORSection sectionIndex() const { return sectionIndex_; }
    void setSectionIndex(QORSection section) { sectionIndex_ = section; }

    void setBadgeText(const QString& text, bool visible);
    // The symbol named symbolName, "circle" when the catalogue lacks it, at 12 points.
    void refreshIcon();
    // Background, title colour and icon tint for the selected state, in the current appearance.
    void refreshAppearance();
    // The row's background now (clear, hover or selected).
    QColor backgroundColor() const { return background_; }

signals:
    void activated(QORNavRowView* row);

protected:
    void viewDidChangeEffectiveAppearance() override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QHBoxLayout* layout_ = nullptr;
    qor::SymbolImageView* iconView_ = nullptr;
    qor::Label* titleLabel_ = nullptr;
    qor::LayerView* badgeView_ = nullptr;
    qor::Label* badgeLabel_ = nullptr;
    QString title_;
    QString symbolName_;
    bool selected_ = false;
    QORSection sectionIndex_ = 0;
    QColor background_ = Qt::transparent;
};
