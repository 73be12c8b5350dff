#include "platform/files/Volumes.h"

#include "platform/environment/Environment.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/host/HostFiles.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <sys/sysmacros.h>

namespace qor::files {
namespace {

// One line of the mount table, its escapes decoded.
struct MountEntry {
    QString mountPoint;
    quint64 device = 0;
    QString fileSystemType;
    QString source;
};

// The table's own fields: "36 35 98:0 /root /mnt/point rw shared:1 - ext4 /dev/sda1 rw".
constexpr size_t kMountPointField = 4;
constexpr size_t kFirstOptionalField = 6;
constexpr size_t kMaximumFields = 64;

int octalDigit(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// The text with the kernel's "\ooo" escapes (\040 for a space, \134 for a backslash) turned
// back into their bytes; any other backslash stays as it is.
QString decodeOctalEscapes(QByteArrayView field) {
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octalDigit(field[i + 1]) >= 0 &&
            octalDigit(field[i + 2]) >= 0 && octalDigit(field[i + 3]) >= 0) {
            bytes.append(static_cast<char>(octalDigit(field[i + 1]) * 64 + octalDigit(field[i + 2]) * 8 +
                                           octalDigit(field[i + 3])));
            i += 3;
        } else {
            bytes.append(field[i]);
        }
    }
    return QFile::decodeName(bytes);
}

// The device number of a "major:minor" field; nullopt when it is not one.
std::optional<quint64> parseDevice(QByteArrayView field) {
    const qsizetype colon = field.indexOf(':');
    if (colon < 0) {
        return std::nullopt;
    }
    const auto major = host::detail::parseUnsigned(field.first(colon));
    const auto minor = host::detail::parseUnsigned(field.sliced(colon + 1));
    if (!major || !minor || *major > 0xffffffffU || *minor > 0xffffffffU) {
        return std::nullopt;
    }
    return makedev(static_cast<unsigned>(*major), static_cast<unsigned>(*minor));
}

// One table line; nullopt for a line that is not a well-formed entry.
std::optional<MountEntry> parseMountLine(QByteArrayView line) {
    QByteArrayView fields[kMaximumFields];
    const size_t count = host::detail::splitFields(line, fields, kMaximumFields);
    if (count > kMaximumFields || count < kFirstOptionalField + 3) {
        return std::nullopt;
    }
    size_t separator = kFirstOptionalField;
    while (separator < count && fields[separator] != "-") {
        ++separator;
    }
    const auto device = parseDevice(fields[2]);
    if (separator + 2 >= count || !device || !fields[kMountPointField].startsWith('/')) {
        return std::nullopt;
    }
    return MountEntry{.mountPoint = decodeOctalEscapes(fields[kMountPointField]),
                      .device = *device,
                      .fileSystemType = decodeOctalEscapes(fields[separator + 1]),
                      .source = decodeOctalEscapes(fields[separator + 2])};
}

// Every entry of the table in its order, hidden ones included; nullopt when it cannot be read.
std::optional<std::vector<MountEntry>> readMountTable() {
    const auto contents = host::detail::readHostFile(QStringLiteral("/proc/self/mountinfo"));
    if (!contents) {
        return std::nullopt;
    }
    std::vector<MountEntry> entries;
    host::detail::forEachLine(*contents, [&](QByteArrayView line) {
        if (auto entry = parseMountLine(line)) {
            entries.push_back(std::move(*entry));
        }
    });
    return entries;
}

// The entries that are the last mount on their point, in table order.
std::vector<MountEntry> visibleMounts(std::vector<MountEntry> entries) {
    QHash<QString, size_t> lastIndex;
    for (size_t i = 0; i < entries.size(); ++i) {
        lastIndex.insert(entries[i].mountPoint, i);
    }
    std::vector<MountEntry> visible;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (lastIndex.value(entries[i].mountPoint) == i) {
            visible.push_back(std::move(entries[i]));
        }
    }
    return visible;
}

bool isVolume(const MountEntry& entry) {
    return entry.mountPoint == QLatin1String("/") || entry.source.startsWith(QLatin1String("/dev/"));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
        return (c | 0x20) - 'a' + 10;
    }
    return -1;
}

// The text with udev's "\xHH" escapes ("\x20" for a space) turned back into their bytes.
QString decodeHexEscapes(const QString& name) {
    const QByteArray encoded = QFile::encodeName(name);
    QByteArray bytes;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x' &&
            hexDigit(encoded[i + 2]) >= 0 && hexDigit(encoded[i + 3]) >= 0) {
            bytes.append(static_cast<char>(hexDigit(encoded[i + 2]) * 16 + hexDigit(encoded[i + 3])));
            i += 3;
        } else {
            bytes.append(encoded[i]);
        }
    }
    return QFile::decodeName(bytes);
}

// The label "/dev/disk/by-label" gives the device file source, compared after resolving both
// links; nullopt when no label names it.
std::optional<QString> labelOfDevice(const QString& source) {
    const QString label = QStringLiteral("/dev/disk/by-label");
    const auto names = host::detail::listHostFolder(label);
    const QString device = QFileInfo(Environment::hostFilePath(source)).canonicalFilePath();
    if (!names || device.isEmpty()) {
        return std::nullopt;
    }
    for (const QString& name : *names) {
        const QString target = Environment::hostFilePath(appendingPathComponent(label, name));
        if (QFileInfo(target).canonicalFilePath() == device) {
            return decodeHexEscapes(name);
        }
    }
    return std::nullopt;
}

QString volumeNameOf(const MountEntry& entry) {
    if (entry.mountPoint != QLatin1String("/")) {
        return lastPathComponent(entry.mountPoint);
    }
    return labelOfDevice(entry.source).value_or(QStringLiteral("/"));
}

MountedVolume volumeOf(const MountEntry& entry) {
    return {.mountPoint = entry.mountPoint,
            .device = entry.device,
            .fileSystemType = entry.fileSystemType,
            .volumeName = volumeNameOf(entry)};
}

// The entry with the longest mount point holding the path, among those the filter keeps.
template <typename Keep>
const MountEntry* innermostMount(const std::vector<MountEntry>& mounts, const QString& path, Keep&& keep) {
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : mounts) {
        if (keep(entry) && isSameOrInside(path, entry.mountPoint) &&
            (best == nullptr || entry.mountPoint.size() > best->mountPoint.size())) {
            best = &entry;
        }
    }
    return best;
}

// The path standardized, or nullopt when it is not absolute.
std::optional<QString> absolutePath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return standardizePath(path);
}

QString parentPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The fallback without a table: a folder on another device than its parent's.
bool differsFromParentDevice(const QString& path) {
    const auto item = status(path);
    const auto parent = status(parentPath(path), true);
    return item && parent && !item->isSymbolicLink() && item->device != parent->device;
}

} // namespace

std::vector<MountedVolume> mountedVolumes() {
    std::vector<MountedVolume> volumes;
    for (const MountEntry& entry : visibleMounts(readMountTable().value_or(std::vector<MountEntry>{}))) {
        if (isVolume(entry)) {
            volumes.push_back(volumeOf(entry));
        }
    }
    return volumes;
}

std::optional<MountedVolume> volumeForPath(const QString& path) {
    const auto absolute = absolutePath(path);
    const auto table = absolute ? readMountTable() : std::nullopt;
    if (!table) {
        return std::nullopt;
    }
    const auto mounts = visibleMounts(*table);
    const MountEntry* entry = innermostMount(mounts, *absolute, isVolume);
    return entry != nullptr ? std::optional(volumeOf(*entry)) : std::nullopt;
}

std::optional<QString> mountPointOfPath(const QString& path) {
    const auto absolute = absolutePath(path);
    const auto table = absolute ? readMountTable() : std::nullopt;
    if (!table) {
        return std::nullopt;
    }
    const MountEntry* entry = innermostMount(*table, *absolute, [](const MountEntry&) { return true; });
    return entry != nullptr ? std::optional(entry->mountPoint) : std::nullopt;
}

bool isMountPoint(const QString& path) {
    const auto absolute = absolutePath(path);
    if (!absolute) {
        return false;
    }
    if (*absolute == QLatin1String("/")) {
        return true;
    }
    const auto table = readMountTable();
    if (!table) {
        return differsFromParentDevice(*absolute);
    }
    return std::any_of(table->begin(), table->end(),
                       [&](const MountEntry& entry) { return entry.mountPoint == *absolute; });
}

} // namespace qor::files
