#include "platform/services/MetadataSearch.h"

#include "platform/files/FileStatus.h"
#include "platform/files/Walker.h"

#include <QFile>

#include <functional>
#include <limits>
#include <utility>

namespace qor {

namespace {

// Whether a file of this name answers the installer-package query.
bool isInstallerPackageName(const QString& name) {
    const QString extension = files::pathExtension(name);
    return extension.compare(QLatin1String("pkg"), Qt::CaseInsensitive) == 0 ||
           extension.compare(QLatin1String("mpkg"), Qt::CaseInsensitive) == 0 ||
           extension == QLatin1String("dmg");
}

qint64 clampedSize(quint64 size) {
    constexpr quint64 largest = static_cast<quint64>(std::numeric_limits<qint64>::max());
    return static_cast<qint64>(size < largest ? size : largest);
}

// Walks every scope and adds the regular files whose name `matches`, up to the query's limit.
std::vector<MetadataItem> searchScopesForFiles(const MetadataQuery& query,
                                               const std::function<bool(const QString&)>& matches) {
    std::vector<MetadataItem> items;
    if (query.limit == 0) {
        return items;
    }
    files::WalkOptions options;
    options.skipHidden = true;
    options.skipPackageContents = true;
    const auto full = [&] { return query.limit > 0 && static_cast<qsizetype>(items.size()) >= query.limit; };
    for (const QString& scope : query.scopes) {
        files::walk(scope, options, [&](const files::WalkEntry& entry) {
            if (entry.type != FileType::Regular || !matches(QFile::decodeName(entry.name()))) {
                return files::WalkAction::Continue;
            }
            MetadataItem item{entry.path(), {}, {}};
            if (query.attributes.testFlag(MetadataAttribute::FileSize)) {
                item.fileSize = clampedSize(entry.size);
            }
            items.push_back(std::move(item));
            return full() ? files::WalkAction::Stop : files::WalkAction::Continue;
        });
        if (full()) {
            break;
        }
    }
    return items;
}

} // namespace

std::optional<MetadataQueryKind> MetadataSearch::kindOfQueryText(const QString& queryText) {
    // The query texts this backend reproduces, as the program's callers write them.
    static const std::pair<QString, MetadataQueryKind> known[] = {
        {QStringLiteral("(kMDItemContentType == 'com.apple.installer-package' || kMDItemFSName == '*.dmg' || "
                        "kMDItemFSName == '*.pkg')"),
         MetadataQueryKind::InstallerPackages},
    };
    for (const auto& [text, kind] : known) {
        if (text == queryText) {
            return kind;
        }
    }
    return std::nullopt;
}

std::vector<MetadataItem> MetadataSearch::search(const MetadataQuery& query) {
    switch (query.kind) {
    case MetadataQueryKind::InstallerPackages:
        return searchScopesForFiles(query, isInstallerPackageName);
    }
    return {};
}

std::optional<MetadataItem> MetadataSearch::attributesOfItem(const QString& path,
                                                             MetadataAttributes attributes) {
    const std::optional<FileStatus> found = files::status(path);
    if (!found) {
        return std::nullopt;
    }
    MetadataItem item{path, {}, {}};
    if (attributes.testFlag(MetadataAttribute::FileSize) && found->isRegularFile()) {
        item.fileSize = clampedSize(found->size);
    }
    return item;
}

} // namespace qor
