#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qor {

// The session's login items: the applications that the desktop session opens at login. Linux
// desktops keep no such list of their own (their autostart entries are launch-agent-like files),
// so the list opens and is empty there; tests stand a list of their own in for it.
class LoginItems {
public:
    struct Item {
        // The application's path the item resolves to, without any user interaction and
        // without mounting volumes; nullopt when it does not resolve.
        std::optional<QString> resolvedPath;
        quint64 identifier = 0; // tells items apart for removal
    };

    // The session list, nullopt when it cannot be opened. Any thread.
    static std::optional<LoginItems> openSessionList();

    // The items in list order, as they are now.
    std::vector<Item> snapshot() const;
    // Removes the item from the session list; the platform's status, 0 on success.
    int removeItem(const Item& item);

    // What tests stand in for the session list: whether it opens, its items' resolved paths in
    // order ("" for an item that does not resolve), and the status every removal returns (0
    // removes the item from the stand-in). nullopt restores the platform's own list.
    struct TestList {
        bool opens = true;
        QStringList resolvedPaths;
        int removalStatus = 0;
    };
    static void setSessionListForTesting(std::optional<TestList> list);
    // The stand-in's paths as they are now (after removals).
    static QStringList sessionListPathsForTesting();

private:
    std::vector<Item> items_;
};

} // namespace qor
