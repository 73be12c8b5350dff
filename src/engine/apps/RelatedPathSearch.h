#pragma once

#include "engine/apps/QORAppInventoryRecords.h"
#include "engine/apps/QORRelatedPathScanIndex.h"

#include <QHash>
#include <QStringList>

#include <optional>

namespace qor {

class AppInventoryPipeline;
class OrderedPathSet;

// The hits of one search: standardized path -> record, the first record for a path kept.
using RelatedPathCollection = QHash<QString, QORInstalledAppRelatedPath>;

// The internal steps of the related-path search of AppInventoryPipeline: the build of the scan
// index (which the pipeline caches), the tokens of an application, the rules
// that match names, paths and launchd property lists against them, and the candidates' sizes.
// Runs on the calling thread (the application-inventory queue for the screens' searches);
// nothing here changes anything on disk.
class RelatedPathSearch {
public:
    // Embedded bundles are looked for this many folder levels below each of the six folders.
    static constexpr int kEmbeddedBundleSearchDepth = 2;
    // Entries of the temporary area are listed down to this depth.
    static constexpr int kVarFolderDepth = 4;
    // Tokens shorter than this take part in the direct templates only.
    static constexpr qsizetype kMinimumWordTokenLength = 2;
    // Tokens shorter than this match a name or path only as a whole word of it (words split at
    // '.', '-', '_', '/' and spaces); longer ones anywhere inside it.
    static constexpr qsizetype kMinimumSubstringTokenLength = 4;

    explicit RelatedPathSearch(AppInventoryPipeline& pipeline) : pipeline_(pipeline) {}

    // ----- The scan index -----
    QORRelatedPathScanIndexPtr buildScanIndex() const;

    // ----- The search -----
    QList<QORInstalledAppRelatedPath> relatedPathsForInstalledApp(const QORInstalledAppRecord& app,
                                                                  const QORRelatedPathScanIndex& index) const;
    static QStringList relatedPathTokensForApp(const QORInstalledAppRecord& app);
    static QStringList embeddedBundleIdentifiersForAppPath(const QString& path);
    static void collectEmbeddedBundleIdentifiersUnderPath(const QString& path, int maxDepth,
                                                          OrderedPathSet& collection);
    // The entry rule: equality with or the prefix "<identifier>." of a non-empty bundle
    // identifier (case-sensitive), or a token inside the name, case ignored (a token of two or
    // three characters only as a whole word of it, a single character never).
    static bool relatedPathEntry(const QString& entry, const QStringList& tokens,
                                 const QString& bundleIdentifier = QString());
    // The path rule: the last component by the entry rule, or a token anywhere in the path, case
    // ignored (short tokens as whole words, as in the entry rule).
    static bool relatedPath(const QString& path, const QStringList& tokens);
    // The property-list rule: "Label", "Program" or a string of "ProgramArguments" matching.
    static bool plistAtPath(const QString& path, const QStringList& tokens);
    void addDirectRelatedPathsForApp(const QORInstalledAppRecord& app, const QStringList& tokens,
                                     RelatedPathCollection& collection) const;
    void addRelatedPathCandidate(const QString& path, RelatedPathCollection& collection) const;

    // A template filled with a token from the application's own property list: the folder, the
    // token and the suffix joined, or none when the token is no single name or the result does
    // not lie directly in the folder (so "../../Documents" never names the user's Documents).
    static std::optional<QString> templatePathForToken(const QString& folder, const QString& token,
                                                       const QString& suffix);
    // Largest first; equal sizes by display path (code units, case-sensitive).
    static QList<QORInstalledAppRelatedPath> orderedRelatedPaths(const RelatedPathCollection& collection);

private:
    AppInventoryPipeline& pipeline_;
};

} // namespace qor
