#include "platform/files/UserEntry.h"

#include <cerrno>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace qor {

std::optional<UserEntry> currentUserEntry() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384, '\0');
    passwd entry{};
    passwd* result = nullptr;
    int failure = 0;
    while ((failure = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (failure != 0 || result == nullptr) {
        return std::nullopt;
    }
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

} // namespace qor
