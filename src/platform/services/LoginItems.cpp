/*
 * Works on a test list when one is set; without it, opening gives an empty list and removal fails.
 * openSessionList turns the paths of the test list into items, and removeItem takes paths out of
 * the shared list itself. One mutex guards that list.
 */
#include "platform/services/LoginItems.h"

#include <QMutex>
#include <QMutexLocker>

namespace qor {

namespace {

QMutex& testListMutex() {
    static QMutex mutex;
    return mutex;
}

std::optional<LoginItems::TestList>& testList() {
    static std::optional<LoginItems::TestList> list;
    return list;
}

} // namespace

std::optional<LoginItems> LoginItems::openSessionList() {
    QMutexLocker locker(&testListMutex());
    LoginItems list;
    if (!testList()) {
        return list; // the desktop keeps no list: it opens and is empty
    }
    if (!testList()->opens) {
        return std::nullopt;
    }
    quint64 identifier = 0;
    for (const QString& path : testList()->resolvedPaths) {
        Item item;
        // An empty path leaves resolvedPath as nullopt, but the item still takes a number, so
        // identifiers match positions in the test list.
        if (!path.isEmpty()) {
            item.resolvedPath = path;
        }
        item.identifier = identifier++;
        list.items_.push_back(item);
    }
    return list;
}

std::vector<LoginItems::Item> LoginItems::snapshot() const {
    return items_;
}

int LoginItems::removeItem(const Item& item) {
    QMutexLocker locker(&testListMutex());
    if (!testList()) {
        return -1; // nothing to remove from a list that has no items
    }
    // A status set by the test comes back before the identifier is looked at, and the list stays
    // unchanged.
    if (testList()->removalStatus != 0) {
        return testList()->removalStatus;
    }
    QStringList& paths = testList()->resolvedPaths;
    // The identifier serves as an index, so one at or past the end gives -1: with two paths, 0 and
    // 1 are accepted.
    if (item.identifier >= static_cast<quint64>(paths.size())) {
        return -1;
    }
    paths.removeAt(static_cast<qsizetype>(item.identifier));
    return 0;
}

void LoginItems::setSessionListForTesting(std::optional<TestList> list) {
    QMutexLocker locker(&testListMutex());
    testList() = std::move(list);
}

QStringList LoginItems::sessionListPathsForTesting() {
    QMutexLocker locker(&testListMutex());
    return testList() ? testList()->resolvedPaths : QStringList();
}

} // namespace qor
