/*
 * Works out which selected clean-up items would really be cleaned, and their total size, without
 * counting a path twice. rebuild turns the categories into entries in cleaning order, ties each
 * entry to the owner whose selection it follows and builds a tree of their paths. After that a
 * selection change only rereads the flags of the owners concerned through the two stored
 * callbacks, and tally makes one pass over the tree. selectedItems uses the coverage flags of the
 * last tally, so each change of the flags has to be followed by a tally, as the public methods do.
 */
#include "screens/cleanup/CleanUpSelectionTally.h"

#include "platform/files/FilePaths.h"

#include <algorithm>
#include <numeric>

namespace qor {

bool isCleanUpFailedDownload(const QORCleanUpItem& item) {
    return item.kind == QORCleanUpItem::Kind::Plain && item.bytes > 0 &&
           files::pathExtension(item.filePath).toLower() == QLatin1String("download");
}

QString cleanUpSelectionKey(const QORCleanUpItem& item) {
    if (!item.filePath.isEmpty()) {
        // One Latin-1 character per byte of the path: two names whose texts read alike (one of
        // them not UTF-8) stay two keys, and "/" still parts the components.
        return QString::fromLatin1(item.pathBytes());
    }
    return item.name + QLatin1Char('|') + item.displayPath;
}

bool cleanUpItemCoversItsPath(const QORCleanUpItem& item) {
    return item.kind == QORCleanUpItem::Kind::Plain;
}

// Entries first collect in walk with the index of their owner, then move to entries_ in sorted
// order; only then are positions final and handed to the owners. Both callbacks are kept and
// called again on later selection changes, so whatever they capture must live as long as they are
// in use here.
void CleanUpSelectionTally::rebuild(const QList<QORCleanUpCategory>& categories, KeySelected keySelected,
                                    PreviewSelected previewSelected) {
    keySelected_ = std::move(keySelected);
    previewSelected_ = std::move(previewSelected);
    owners_.clear();
    ownersByTypeAndKey_.clear();
    previewOwnersByType_.clear();
    std::vector<Entry> walk;
    for (qsizetype index = 0; index < categories.size(); ++index) {
        const QORCleanUpCategory& category = categories.at(index);
        const QList<QORCleanUpItem> reviewItems = category.reviewItems();
        for (const QORCleanUpItem& item : reviewItems) {
            if (item.bytes == 0) {
                continue;
            }
            if (item.kind != QORCleanUpItem::Kind::FailedDownloadsPreview) {
                // The owner is made even when addEntry drops a row without a path; it then has no
                // entries, and selecting its key changes no total.
                addEntry(item, ownerForKey(category.categoryType, cleanUpSelectionKey(item)), walk);
                continue;
            }
            const qsizetype preview = static_cast<qsizetype>(owners_.size());
            // The empty key and the category index of 0 or more mark a preview; readOwner picks
            // the callback by that index.
            owners_.push_back(Owner{category.categoryType, QString(), index, {}});
            previewOwnersByType_[category.categoryType].push_back(preview);
            // A failed download can get two entries, one under its own key and one under the
            // preview. They share a path and the row covers it, so with both selected it still
            // counts once.
            for (const QORCleanUpItem& failed : reviewItems) {
                if (isCleanUpFailedDownload(failed)) {
                    addEntry(failed, preview, walk);
                }
            }
        }
    }
    // Cleaning order: shortest path first; at one length a covering row first; then walk order.
    std::vector<qsizetype> order(walk.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indices, so the entries themselves are moved only once, below. A folder's path is
    // shorter than any path inside it, so "/a" (2) comes before "/a/b" (4).
    std::stable_sort(order.begin(), order.end(), [&walk](qsizetype a, qsizetype b) {
        const qsizetype lengthA = walk[a].path.size(), lengthB = walk[b].path.size();
        if (lengthA != lengthB) {
            return lengthA < lengthB;
        }
        // At one path, a selected covering row must be met before the rows it makes needless,
        // since tally looks only at earlier ones.
        return walk[a].covers && !walk[b].covers;
    });
    entries_.clear();
    entries_.reserve(walk.size());
    for (qsizetype position : order) {
        entries_.push_back(std::move(walk[position]));
    }
    for (Owner& owner : owners_) {
        owner.entries.clear();
    }
    for (qsizetype position = 0; position < static_cast<qsizetype>(entries_.size()); ++position) {
        owners_[entries_[position].owner].entries.push_back(position);
    }
    // The tree has to exist before reloadSelection, whose tally walks the nodes.
    buildPathTree();
    reloadSelection();
}

void CleanUpSelectionTally::addEntry(const QORCleanUpItem& item, qsizetype ownerIndex,
                                     std::vector<Entry>& walk) {
    if (item.filePath.isEmpty()) {
        return; // a row without a path is never cleaned
    }
    // Node 0 and the false selection are placeholders until buildPathTree and readOwner set them.
    walk.push_back(
        Entry{item, cleanUpSelectionKey(item), ownerIndex, 0, cleanUpItemCoversItsPath(item), false});
}

// Finds or creates the owner of a key. Categories of the same type share owners, since the lookup
// goes by type and not by position. It returns an index because owners_ may reallocate as it
// grows.
qsizetype CleanUpSelectionTally::ownerForKey(const QString& categoryType, const QString& key) {
    QHash<QString, qsizetype>& ofType = ownersByTypeAndKey_[categoryType];
    const auto found = ofType.constFind(key);
    if (found != ofType.cend()) {
        return found.value();
    }
    const qsizetype owner = static_cast<qsizetype>(owners_.size());
    owners_.push_back(Owner{categoryType, key, -1, {}});
    ofType.insert(key, owner);
    return owner;
}

// The distinct paths, each below the longest other one that it lies inside ("/a/b" inside "/a").
// Those folders of a path form one chain, so the nearest is its parent in the tree.
void CleanUpSelectionTally::buildPathTree() {
    QHash<QString, qsizetype> nodeOfPath;
    std::vector<QString> paths;
    // The entries are in length order, so the nodes are too.
    for (qsizetype position = 0; position < static_cast<qsizetype>(entries_.size()); ++position) {
        const QString& path = entries_[position].path;
        auto found = nodeOfPath.constFind(path);
        if (found == nodeOfPath.cend()) {
            // A node's number is its place in paths, so the first entry with a path creates the
            // node and later ones reuse it.
            found = nodeOfPath.insert(path, static_cast<qsizetype>(paths.size()));
            paths.push_back(path);
        }
        entries_[position].node = found.value();
    }
    nodes_.assign(paths.size(), Node{});
    entriesAtNode_.assign(paths.size(), {});
    for (qsizetype node = 0; node < static_cast<qsizetype>(paths.size()); ++node) {
        const QString& path = paths[node];
        // Cuts the path at its slashes from the right, so the first hit is the nearest folder. For
        // "/a/b/c" it tries "/a/b", then "/a". "/ab" never lands under "/a", as there is no slash
        // to cut at. A parent is shorter than its child and so has the lower number, which tally
        // relies on.
        for (qsizetype slash = path.size() - 1; slash > 0; --slash) {
            if (path.at(slash) != QLatin1Char('/')) {
                continue;
            }
            const auto parent = nodeOfPath.constFind(path.left(slash));
            if (parent != nodeOfPath.cend()) {
                nodes_[node].parent = parent.value();
                break;
            }
        }
    }
    for (qsizetype position = 0; position < static_cast<qsizetype>(entries_.size()); ++position) {
        entriesAtNode_[entries_[position].node].push_back(position);
    }
    coveredAbove_.assign(paths.size(), 0);
    coveredHere_.assign(paths.size(), 0);
}

// Asks once per owner and copies the answer to its entries; an unset callback counts as not
// selected. The totals stay as they were until the caller runs tally.
void CleanUpSelectionTally::readOwner(qsizetype owner) {
    const Owner& who = owners_[owner];
    bool selected = false;
    if (who.categoryIndex >= 0) {
        selected = previewSelected_ && previewSelected_(who.categoryIndex);
    } else {
        selected = keySelected_ && keySelected_(who.categoryType, who.key);
    }
    for (qsizetype position : who.entries) {
        entries_[position].selected = selected;
    }
}

void CleanUpSelectionTally::selectionChanged(const QString& categoryType, const QStringList& keys) {
    const auto ofType = ownersByTypeAndKey_.constFind(categoryType);
    if (ofType != ownersByTypeAndKey_.cend()) {
        // Keys without an owner, such as those of rows with 0 bytes, are skipped.
        for (const QString& key : keys) {
            const auto owner = ofType->constFind(key);
            if (owner != ofType->cend()) {
                readOwner(owner.value());
            }
        }
    }
    // The keys cannot name a preview, so every preview of the type is read again.
    const auto previews = previewOwnersByType_.constFind(categoryType);
    if (previews != previewOwnersByType_.cend()) {
        for (qsizetype owner : previews.value()) {
            readOwner(owner);
        }
    }
    tally();
}

void CleanUpSelectionTally::reloadSelection() {
    for (qsizetype owner = 0; owner < static_cast<qsizetype>(owners_.size()); ++owner) {
        readOwner(owner);
    }
    tally();
}

// One pass down the tree: an item counts unless a selected covering item lies at a folder of its
// path, or at its path before it.
void CleanUpSelectionTally::tally() {
    selectedBytes_ = 0;
    selectedCount_ = 0;
    for (qsizetype node = 0; node < static_cast<qsizetype>(nodes_.size()); ++node) {
        const qsizetype parent = nodes_[node].parent;
        // The parent's two flags already sum up everything higher in the chain, so one step up is
        // enough. They are final by now because parents have lower numbers.
        coveredAbove_[node] = parent >= 0 && (coveredAbove_[parent] || coveredHere_[parent]);
        bool coveredHere = false;
        for (qsizetype position : entriesAtNode_[node]) {
            const Entry& entry = entries_[position];
            if (!entry.selected) {
                continue;
            }
            if (!coveredAbove_[node] && !coveredHere) {
                selectedBytes_ += entry.item.bytes;
                ++selectedCount_;
            }
            // Set after the count, so a covering row counts itself and shuts out only the rows
            // after it at this path.
            coveredHere = coveredHere || entry.covers;
        }
        coveredHere_[node] = coveredHere;
    }
}

QList<QORCleanUpItem> CleanUpSelectionTally::selectedItems() const {
    QList<QORCleanUpItem> items;
    // coveredHere_ cannot serve here: it already holds the final state of each node and would drop
    // the covering row itself. One flag per node is needed because entries of different paths with
    // equal length can alternate in cleaning order.
    std::vector<char> coveredAtNode(nodes_.size(), 0);
    for (const Entry& entry : entries_) {
        if (!entry.selected) {
            continue;
        }
        if (!coveredAbove_[entry.node] && !coveredAtNode[entry.node]) {
            items << entry.item;
        }
        coveredAtNode[entry.node] = coveredAtNode[entry.node] || entry.covers;
    }
    return items;
}

} // namespace qor
