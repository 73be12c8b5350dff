#pragma once

#include <QDateTime>
#include <QFlags>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qor {

// The queries this program asks of the system's metadata index. Each kind stands for one fixed
// query of the index; a backend without an index answers the kinds it can reproduce from the
// file system and gives no results for the others.
enum class MetadataQueryKind {
    // Installer packages and disk images: "(kMDItemContentType == 'com.apple.installer-package'
    // || kMDItemFSName == '*.dmg' || kMDItemFSName == '*.pkg')".
    InstallerPackages,
    // Executables used since an instant: "(kMDItemContentTypeTree == 'public.executable') &&
    // (kMDItemLastUsedDate >= $time.<instant>)", the instant in MetadataQuery::lastUsedSince.
    RecentlyUsedExecutables,
};

// The attributes a query or a lookup asks for. The path of an item is always given.
enum class MetadataAttribute : quint8 {
    FileSize = 0x1,     // kMDItemFSSize: the length in bytes
    LastUsedDate = 0x2, // kMDItemLastUsedDate: when the item was last opened
};
Q_DECLARE_FLAGS(MetadataAttributes, MetadataAttribute)
Q_DECLARE_OPERATORS_FOR_FLAGS(MetadataAttributes)

// One query: its kind, the folders it searches (each with everything below it), at most how
// many results it gives and which attributes each result carries.
struct MetadataQuery {
    MetadataQueryKind kind = MetadataQueryKind::InstallerPackages;
    QStringList scopes;   // absolute folder paths; empty: the whole index
    qsizetype limit = -1; // at most this many results; negative: no limit
    MetadataAttributes attributes;
    std::optional<QDateTime> lastUsedSince; // the instant of a kind that names one
};

// One item of the index. An attribute that was not asked for, or that the index does not hold
// for the item, is absent.
struct MetadataItem {
    QString path;
    std::optional<qint64> fileSize;
    std::optional<QDateTime> lastUsedDate;
};

// The system's metadata index. Every call is synchronous, keeps no state and is safe from any
// thread; a search may take as long as walking its scope folders.
//
// Linux has no metadata index: the search answers from a table of the query kinds it knows,
// each reproduced by walking the scope folders with files::walk (hidden entries and package
// contents skipped, links never followed), and Linux records no last-used date, so
// lastUsedDate is never given here.
class MetadataSearch {
public:
    // The items the query finds, in the index's order (here: the walk's order over the scopes
    // as given), at most query.limit of them. Empty when the query cannot run: a kind this
    // backend does not know, no scope where the backend needs one, or scopes that are missing
    // or not folders (each such scope adds nothing).
    //
    // RecentlyUsedExecutables here: no results, since Linux records no last-used date.
    //
    // InstallerPackages here: regular files whose name ends in ".pkg" or ".mpkg" in any case
    // (the installer-package content type follows the extension) or in ".dmg" exactly (the
    // name pattern compares case-sensitively); the file size is the length the walk read. A
    // package folder with such a name is neither matched nor entered, and the whole index
    // (no scope) gives no results.
    static std::vector<MetadataItem> search(const MetadataQuery& query);

    // The kind a query text of the index stands for; nullopt for a text this backend does not
    // know (such a query cannot be made here). A kind that names an instant is known with an
    // ISO 8601 internet date-time in UTC in the token "$time.<instant>" ("$time.2024-03-04T00:00:00Z"),
    // which is then given in *instant (when asked).
    static std::optional<MetadataQueryKind> kindOfQueryText(const QString& queryText,
                                                            std::optional<QDateTime>* instant = nullptr);

    // The asked attributes of the item at the path, or nullopt when the index holds no such
    // item. Here: any item that exists (a link describes itself), with the file size of a
    // regular file; never a last-used date.
    static std::optional<MetadataItem> attributesOfItem(const QString& path, MetadataAttributes attributes);
};

} // namespace qor
