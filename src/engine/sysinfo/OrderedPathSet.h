#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace qor {

// Paths in the order they were first added, each once: a path added again keeps its first
// place. Not thread-safe; one walk owns one set.
class OrderedPathSet {
public:
    // Adds the path at the end unless it is present; returns whether it was added.
    bool add(const QString& path) {
        if (members_.contains(path)) {
            return false;
        }
        members_.insert(path);
        order_.append(path);
        return true;
    }
    bool contains(const QString& path) const { return members_.contains(path); }
    qsizetype size() const { return order_.size(); }
    bool isEmpty() const { return order_.isEmpty(); }
    // The paths in insertion order.
    const QStringList& paths() const { return order_; }

private:
    QStringList order_;
    QSet<QString> members_;
};

} // namespace qor
