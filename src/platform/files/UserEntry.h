#pragma once

#include <QString>

#include <optional>

namespace qor {

// The password database's entry of a user.
struct UserEntry {
    quint32 uid = 0, gid = 0;
    QString loginName, fullName, homeDirectory, shell;
};

// The entry of the process's real user id; fullName is the first field of the comment
// ("Ada Lovelace,,," -> "Ada Lovelace"). nullopt when the database has no entry. Any thread.
std::optional<UserEntry> currentUserEntry();
// The entry of the user with this login name; nullopt when there is none (or the name is empty).
// Any thread.
std::optional<UserEntry> userEntryForLoginName(const QString& loginName);

// The process's real user id (getuid). Any thread.
quint32 realUserId();

} // namespace qor
