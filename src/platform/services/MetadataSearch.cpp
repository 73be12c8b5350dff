#include "platform/services/MetadataSearch.h"

#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Walker.h"

#include <QFile>
#include <QRegularExpression>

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

// The instant of a "$time." token: an ISO 8601 internet date-time in UTC, to the second.
std::optional<QDateTime> tokenInstant(QStringView token) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(token).hasMatch()) {
        return std::nullopt;
    }
    QDateTime instant = QDateTime::fromString(token.toString(), Qt::ISODate);
    if (!instant.isValid()) {
        return std::nullopt;
    }
    return instant.toUTC();
}

// Whether the text is the known text, with an instant where that has "%@": an invalid QDateTime
// for a known text without one, the instant for one with it, nullopt when they differ.
std::optional<QDateTime> matchQueryText(const QString& known, const QString& text) {
    const qsizetype placeholder = known.indexOf(QLatin1String("%@"));
    if (placeholder < 0) {
        return known == text ? std::optional(QDateTime()) : std::nullopt;
    }
    const QStringView head = QStringView(known).first(placeholder);
    const QStringView tail = QStringView(known).sliced(placeholder + 2);
    if (text.size() < head.size() + tail.size() || !text.startsWith(head) || !text.endsWith(tail)) {
        return std::nullopt;
    }
    return tokenInstant(QStringView(text).sliced(head.size(), text.size() - head.size() - tail.size()));
}

} // namespace

std::optional<MetadataQueryKind> MetadataSearch::kindOfQueryText(const QString& queryText,
                                                                 std::optional<QDateTime>* instant) {
    // The query texts this backend knows, as the program's callers write them; "%@" stands for
    // the instant of a "$time." token.
    static const std::pair<QString, MetadataQueryKind> known[] = {
        {QStringLiteral("(kMDItemContentType == 'com.apple.installer-package' || kMDItemFSName == '*.dmg' || "
                        "kMDItemFSName == '*.pkg')"),
         MetadataQueryKind::InstallerPackages},
        {QStringLiteral(
             "(kMDItemContentTypeTree == 'public.executable') && (kMDItemLastUsedDate >= $time.%@)"),
         MetadataQueryKind::RecentlyUsedExecutables},
    };
    for (const auto& [text, kind] : known) {
        const std::optional<QDateTime> named = matchQueryText(text, queryText);
        if (!named) {
            continue;
        }
        if (instant != nullptr) {
            *instant = named->isValid() ? std::optional(*named) : std::nullopt;
        }
        return kind;
    }
    return std::nullopt;
}

std::vector<MetadataItem> MetadataSearch::search(const MetadataQuery& query) {
    switch (query.kind) {
    case MetadataQueryKind::InstallerPackages:
        return searchScopesForFiles(query, isInstallerPackageName);
    case MetadataQueryKind::RecentlyUsedExecutables:
        // Linux records no last-used date, so nothing can be known to be used since an instant.
        return {};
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
