#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qor {

// The internal steps of the Trash-source inventory: the original paths that the Trash's
// ".DS_Store" records, the item's own attributes, and the info record of the platform's Trash.
// Stateless; any thread.
class TrashSources {
public:
    // The original paths recorded in a Finder metadata store's bytes, in file order. Every
    // offset and length is checked against the data's size, so any bytes are safe to give.
    static QStringList originalPathsFromTrashDSStoreData(const QByteArray& data);
    static QStringList originalPathsFromTrashDSStoreAtPath(const QString& path);
    static QString bud1StringFromUTF16Data(const QByteArray& data);
    static QString bud1FullPathFromDirectoryPath(const QString& directoryPath, const QString& fileName);

    static QString originalLocationForTrashItem(const QString& item, const QStringList& bud1OriginalPaths,
                                                QSet<QString>& usedBud1Paths);
    static QString originalLocationFromExtendedAttributesForTrashItem(const QString& item);
    static QString originalLocationFromBud1Paths(const QStringList& paths, const QString& trashFileName,
                                                 QSet<QString>& usedBud1Paths);
    static QString firstUnusedBud1PathInPaths(const QStringList& paths, const QString& trashFileName,
                                              const QSet<QString>& usedBud1Paths, bool caseInsensitive);
    static void markUsedBud1PathForTrashFileName(const QString& trashFileName,
                                                 const QStringList& originalPaths,
                                                 QSet<QString>& usedBud1Paths);
    static QString deletedByAppForTrashItem(const QString& item);
};

} // namespace qor
