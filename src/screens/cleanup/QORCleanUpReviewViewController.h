#pragma once

#include "engine/cleanup/QORCleanUpRecords.h"
#include "kit/QORViewController.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class QTableView;

namespace qor {
class Label;
class CleanUpReviewTableModel;
} // namespace qor

// The review list of one Clean Up category: a table of its items (a checkbox, the name, the size
// and the path of each), tens of thousands of rows drawn from a model, only the visible ones at a
// time. It keeps no selection of its own: it reads and writes the screen's through the callbacks
// the screen gives it, and keeps only the count and bytes of the summary, read again for the rows
// a click can change. The screen makes a new one at every opening and deletes it at closing; the
// list deletes its view with itself. Main thread.
class QORCleanUpReviewViewController : public QORViewController {
    Q_OBJECT
public:
    // Keeps the items of more than 0 bytes, in their order.
    QORCleanUpReviewViewController(const QString& categoryName, const QList<QORCleanUpItem>& items,
                                   QObject* parent = nullptr);
    ~QORCleanUpReviewViewController() override;

    const QString& categoryName() const { return categoryName_; }
    const QList<QORCleanUpItem>& items() const { return items_; }

    // Whether the item is selected; unset, every item counts as selected.
    std::function<bool(const QORCleanUpItem&)> isItemSelected;
    std::function<void(const QORCleanUpItem&, bool)> setItemSelected;
    std::function<void()> onBack;

    bool itemIsSelected(const QORCleanUpItem& item) const;
    void updateSummary();
    QString pathTextForItem(const QORCleanUpItem& item) const;
    void goBack();
    // The action of the checkbox of a row: selects or deselects its item and updates the summary.
    void toggleRowSelection(int row, bool selected);
    // The screen replaced its whole selection (a new snapshot): reads every row again.
    void selectionDidReset();

    QTableView* tableView() const { return tableView_; }
    qor::Label* summaryLabel() const { return summaryLabel_; }
    QWidget* backButton() const { return backButton_; }

protected:
    void loadView() override;

private:
    void recountSelection();
    void rereadRow(int row);

    QString categoryName_;
    QList<QORCleanUpItem> items_;
    QTableView* tableView_ = nullptr;
    qor::CleanUpReviewTableModel* model_ = nullptr;
    qor::Label* summaryLabel_ = nullptr;
    QWidget* backButton_ = nullptr;
    // The summary's figures and what they were made of.
    std::vector<char> rowSelected_;
    qsizetype selectedCount_ = 0;
    quint64 selectedBytes_ = 0;
    QHash<QString, std::vector<int>> rowsByKey_; // rows that one selection key selects together
    std::vector<int> previewRows_;               // failed-downloads previews: follow other rows
};
