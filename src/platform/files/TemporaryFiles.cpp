// Temporary files beside a target, with POSIX calls only, so every backend shares them.

#include "platform/files/TemporaryFiles.h"

#include "platform/environment/Environment.h"
#include "platform/host/RandomBytes.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::files {

namespace {

constexpr qsizetype kNameLimit = 255; // bytes in one name
constexpr qsizetype kRandomDigits = 16;

QByteArrayView suffixOf(TemporaryKind kind) {
    return kind == TemporaryKind::AtomicWrite ? QByteArrayView(".rir-edivazuze-tmp")
                                              : QByteArrayView(".rir-edivazuze-partial");
}

// The part of the target's name that a temporary's name holds: all of it when it fits.
QByteArrayView targetPart(QByteArrayView targetName, TemporaryKind kind) {
    const qsizetype room = kNameLimit - 2 - kRandomDigits - suffixOf(kind).size();
    return targetName.first(std::min(targetName.size(), room));
}

bool isHexDigits(QByteArrayView digits) {
    for (const char c : digits) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

QByteArray randomDigits() {
    quint64 random = 0;
    host::fillWithRandomBytes(&random, sizeof random);
    return QByteArray::number(random, 16).rightJustified(kRandomDigits, '0');
}

bool isStale(const struct stat& info) {
    return Environment::now().toSecsSinceEpoch() - static_cast<qint64>(info.st_mtim.tv_sec) >
           kStaleTemporaryAgeSeconds;
}

} // namespace

FileDescriptor createTemporaryFile(int folderFd, QByteArrayView targetName, TemporaryKind kind,
                                   QByteArray* name) {
    const QByteArray stem = '.' + targetPart(targetName, kind).toByteArray() + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = stem + randomDigits() + suffixOf(kind).toByteArray();
        FileDescriptor file(retryOnInterrupt([&] {
            return ::openat(folderFd, name->constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0666);
        }));
        if (file.isValid() || errno != EEXIST) {
            return file;
        }
    }
    return {};
}

bool isTemporaryName(QByteArrayView name, TemporaryKind kind, std::optional<QByteArrayView> targetName) {
    const QByteArrayView suffix = suffixOf(kind);
    // "." target "." digits suffix, with a target of at least one byte.
    if (name.size() < 3 + kRandomDigits + suffix.size() || name.front() != '.' || !name.endsWith(suffix)) {
        return false;
    }
    const QByteArrayView rest = name.chopped(suffix.size());
    const QByteArrayView digits = rest.last(kRandomDigits);
    const QByteArrayView target = rest.sliced(1, rest.size() - 2 - kRandomDigits);
    if (!isHexDigits(digits) || rest.at(rest.size() - kRandomDigits - 1) != '.') {
        return false;
    }
    return !targetName || target == targetPart(*targetName, kind);
}

void removeStaleTemporaryFiles(int folderFd, TemporaryKind kind, std::optional<QByteArrayView> targetName) {
    // A descriptor of its own, so the listing's position is not the caller's.
    const int listingFd =
        retryOnInterrupt([&] { return ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (listingFd < 0) {
        return;
    }
    DIR* folder = ::fdopendir(listingFd);
    if (folder == nullptr) {
        ::close(listingFd);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (!isTemporaryName(QByteArrayView(entry->d_name), kind, targetName)) {
            continue;
        }
        struct stat info {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            isStale(info)) {
            ::unlinkat(folderFd, entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

} // namespace qor::files
