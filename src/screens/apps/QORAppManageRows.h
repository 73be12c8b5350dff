#pragma once

#include "engine/apps/QORAppInventoryRecords.h"
#include "kit/KitViews.h"

#include <QList>
#include <QPair>

#include <functional>

namespace qor {

// A row of the App Manage list or its column header: every cell sits at its column's offset
// from the leading edge, with the column's width (none for column 0), vertically centred. An
// application row also holds its record, its icon (16 from the leading edge), its name and
// version block (10 right of the icon, the name's top 9 below the row's top, ending at most 170
// from the leading edge), the more symbol 12 from the trailing edge and a separator along the
// bottom edge; a click anywhere on it that no child took calls its click handler. Main thread.
class AppListRow : public LayerView {
    Q_OBJECT
public:
    explicit AppListRow(std::function<void()> onClick = {}, QWidget* parent = nullptr);

    // Places a header label or a cell in its column (layoutColumnLabel:column:inRow:).
    void placeInColumn(Label* label, qint64 column);

    // The references the in-place refresh and the click use; null in a header row.
    QORInstalledAppRecordPtr record;
    AppIconView* iconView = nullptr;
    Label* sizeCell = nullptr;
    Label* lastOpenedCell = nullptr;
    // The name and version block, the more symbol and the bottom separator of an application row.
    Label* nameLabel = nullptr;
    Label* versionLabel = nullptr;
    QWidget* moreSymbol = nullptr;
    QWidget* separator = nullptr;

    // The cell of a column, or null.
    Label* cellInColumn(qint64 column) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutCells();

    std::function<void()> onClick_;
    QList<QPair<Label*, qint64>> columns_;
};

} // namespace qor
