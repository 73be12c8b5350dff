/*
 * Looks accounts up in the system's password database with the reentrant getpw calls, and copies
 * the entry found into Qt strings. The look-ups by user id and by name share one helper and differ
 * only in the call they hand it.
 */
#include "platform/files/UserEntry.h"

#include <QFile>

#include <cerrno>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace qor {

namespace {

// One look-up in the password database, growing the buffer while it is too small.
template <typename Lookup> std::optional<UserEntry> lookUpEntry(Lookup lookup) {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no size to suggest.
    std::string buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384, '\0');
    passwd entry{};
    passwd* result = nullptr;
    int failure = 0;
    // These calls return the error number itself; ERANGE doubles the buffer, 16384 to 32768, and
    // asks again.
    while ((failure = lookup(&entry, buffer.data(), buffer.size(), &result)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // An unknown account can come back as 0 with a null result.
    if (failure != 0 || result == nullptr) {
        return std::nullopt;
    }
    // The entry's strings point into buffer, so they are copied before it goes.
    const auto text = [](const char* value) { return value ? QString::fromLocal8Bit(value) : QString(); };
    UserEntry user;
    user.uid = result->pw_uid;
    user.gid = result->pw_gid;
    user.loginName = text(result->pw_name);
    user.fullName = text(result->pw_gecos).section(QLatin1Char(','), 0, 0);
    user.homeDirectory = text(result->pw_dir);
    user.shell = text(result->pw_shell);
    return user;
}

} // namespace

std::optional<UserEntry> currentUserEntry() {
    const uid_t uid = ::getuid();
    return lookUpEntry([uid](passwd* entry, char* buffer, size_t size, passwd** result) {
        return ::getpwuid_r(uid, entry, buffer, size, result);
    });
}

std::optional<UserEntry> userEntryForLoginName(const QString& loginName) {
    const QByteArray name = QFile::encodeName(loginName);
    // An embedded NUL would cut the name short and find another account.
    if (name.isEmpty() || name.contains('\0')) {
        return std::nullopt;
    }
    return lookUpEntry([&name](passwd* entry, char* buffer, size_t size, passwd** result) {
        return ::getpwnam_r(name.constData(), entry, buffer, size, result);
    });
}

quint32 realUserId() {
    return static_cast<quint32>(::getuid());
}

} // namespace qor
