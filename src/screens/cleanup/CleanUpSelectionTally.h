#pragma once

#include "engine/cleanup/QORCleanUpRecords.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qor {

// The key the Clean Up screen selects an item by: the bytes of its path (pathBytes, one Latin-1
// character each, so that names which are not UTF-8 keep their own keys), or
// "name|display path" for a row without one (a placeholder).
QString cleanUpSelectionKey(const QORCleanUpItem& item);

// Whether removing the row moves its whole path as one item, so that nothing inside that path
// (or at it) needs to be removed besides. The Trash row empties the Trash entry by entry, the
// installer-packages row moves only the packages in its folder and the failed-downloads preview
// moves nothing: they cover no other row.
bool cleanUpItemCoversItsPath(const QORCleanUpItem& item);

// A failed download among a category's review items: a plain row of more than 0 bytes whose
// path has the extension "download" in any case.
bool isCleanUpFailedDownload(const QORCleanUpItem& item);

// The items a Clean Up selection would clean, and their bytes, kept ready for every change of the
// selection. Built once per set of categories: every selectable item (more than 0 bytes, a path)
// in the order the cleaning takes them — shortest path first; among equally long paths a row
// that covers its path before one that does not, then the order of the categories and their
// review items — with the tree of their paths (their bytes, never their texts). A change of the
// selection then costs one pass over plain arrays, never a comparison of paths. An item is left
// out when a selected item before it covers its path (the same path, or one of its folders);
// rows that share a path are so cleaned and counted once. Main thread.
class CleanUpSelectionTally {
public:
    // Whether the item of that category type is selected (its key is in the type's set).
    using KeySelected = std::function<bool(const QString& categoryType, const QString& key)>;
    // Whether the failed-downloads preview of the category (by its position) is selected.
    using PreviewSelected = std::function<bool(qsizetype categoryIndex)>;

    CleanUpSelectionTally() = default;

    // Takes every selectable item of the categories, reads their selection and tallies it. A
    // failed-downloads preview among the review items stands for the category's failed
    // downloads, selected together.
    void rebuild(const QList<QORCleanUpCategory>& categories, KeySelected keySelected,
                 PreviewSelected previewSelected);
    // Reads again the selection of the items with those keys in that category type, and of the
    // type's failed-downloads previews, then tallies again.
    void selectionChanged(const QString& categoryType, const QStringList& keys);
    // Reads every item's selection again (the sets were replaced) and tallies again.
    void reloadSelection();

    // The items to clean, in cleaning order.
    QList<QORCleanUpItem> selectedItems() const;
    quint64 selectedBytes() const { return selectedBytes_; }
    qsizetype selectedCount() const { return selectedCount_; }

private:
    struct Entry {
        QORCleanUpItem item;
        QString path;        // its path's bytes as its key spells them: what the tree is made of
        qsizetype owner = 0; // whose selection it follows
        qsizetype node = 0;  // its path in the tree
        bool covers = false; // cleaning it covers its path
        bool selected = false;
    };
    // The items that are selected together: those of one key in one category type, or the
    // failed downloads behind one preview.
    struct Owner {
        QString categoryType;
        QString key;                  // empty for a preview
        qsizetype categoryIndex = -1; // the preview's category
        std::vector<qsizetype> entries;
    };
    // One path of the items, below the nearest other path of the items that is one of its
    // folders (-1 when there is none). Parents come before their children.
    struct Node {
        qsizetype parent = -1;
    };

    void readOwner(qsizetype owner);
    void tally();
    void addEntry(const QORCleanUpItem& item, qsizetype ownerIndex, std::vector<Entry>& walk);
    qsizetype ownerForKey(const QString& categoryType, const QString& key);
    void buildPathTree();

    KeySelected keySelected_;
    PreviewSelected previewSelected_;
    std::vector<Entry> entries_; // in cleaning order
    std::vector<Owner> owners_;
    QHash<QString, QHash<QString, qsizetype>> ownersByTypeAndKey_;
    QHash<QString, std::vector<qsizetype>> previewOwnersByType_;
    std::vector<Node> nodes_;                           // in order of path length
    std::vector<std::vector<qsizetype>> entriesAtNode_; // in cleaning order
    // Per node, scratch of one tally: a selected covering item lies at a folder above it / at it.
    std::vector<char> coveredAbove_;
    std::vector<char> coveredHere_;
    quint64 selectedBytes_ = 0;
    qsizetype selectedCount_ = 0;
};

} // namespace qor
