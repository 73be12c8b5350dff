/*
 * Finds the files and folders that belong to an installed application and measures them. The
 * application is first turned into tokens: its identifier, its name and the identifiers of bundles
 * embedded in it. The tokens are put into fixed path templates and then matched against the
 * listings of a scan index, with launchd property lists also judged by their content. Each hit
 * passes through addRelatedPathCandidate, which drops duplicates, missing items and items of zero
 * bytes, and the rest are sorted by size. The index has to be built before a search and is not
 * changed by it, so one index serves many searches.
 */
#include "engine/apps/RelatedPathSearch.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/apps/AppInventoryPipeline.h"
#include "engine/sysinfo/FolderAccess.h"
#include "engine/sysinfo/OrderedPathSet.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Walker.h"
#include "platform/foundation/BundleInfo.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <mutex>

namespace qor {

namespace {

// One place where an application's file may lie: folder, then token plus suffix as a single name.
// The token com.example.App with Library/Preferences and .plist gives
// Library/Preferences/com.example.App.plist below the home folder.
struct PathTemplate {
    const char* folder; // below the accessible home folder; nullptr: the user's caches folder
    const char* suffix;
};

// The nine direct templates, in the order they are tried for each token.
constexpr PathTemplate kDirectTemplates[] = {
    {nullptr, ""}, // Library/Caches, wherever the platform keeps the user's caches
    {"Library/Preferences", ".plist"},
    {"Library/Application Support", ""},
    {"Library/Logs", ""},
    {"Library/Containers", ""},
    {"Library/Saved Application State", ".savedState"},
    {"Library/WebKit", ""},
    {"Library/HTTPStorages", ""},
    {"Library/Cookies", ".binarycookies"},
};

// The folders of a bundle that embedded bundles are looked for in, in this order.
constexpr const char* kEmbeddedBundleFolders[] = {
    "Contents/PlugIns", "Contents/Frameworks",         "Contents/XPCServices",
    "Contents/Helpers", "Contents/Library/LoginItems", "Contents/Resources",
};

// The user's folder of the fixed "/Users/<login>" paths: the home from the password database.
QString userFolderPath(const char* relative) {
    // An unknown home gives an empty path, which the listing helpers take as no folder. Joining
    // the relative part to an empty home would name a place outside the user's folder instead.
    const QString home = Environment::realHomeDirectory();
    return home.isEmpty() ? QString() : files::appendingPathComponent(home, QLatin1String(relative));
}

// A folder below the user's caches folder (the platform's name for ~/Library/Caches).
QString userCachesPath(const char* relative) {
    const QString caches = Environment::cachesFolder(Environment::realHomeDirectory());
    return caches.isEmpty() ? QString() : files::appendingPathComponent(caches, QLatin1String(relative));
}

// Resolved against the home the permission checker reports, which need not be the password
// database's home that userFolderPath uses. The container listings and the direct templates depend
// on this one.
QString accessibleHomePath(const char* relative) {
    const QString home = QORPermissionChecker::accessibleUserHomeDirectoryPath();
    return home.isEmpty() ? QString() : files::appendingPathComponent(home, QLatin1String(relative));
}

// The eight shared folders, in the order their entries are listed.
QStringList sharedMiscFolders() {
    // The list has eight elements even when the home is unknown; the elements that depend on it
    // are then empty, and buildScanIndex passes over them.
    return {
        userFolderPath("Library/Application Support/CrashReporter"),
        userFolderPath("Library/Logs/DiagnosticReports"),
        Environment::systemPath(QStringLiteral("/private/var/db/BootCaches")),
        userCachesPath("com.apple.helpd/Generated"),
        userFolderPath("Library/Application Support/com.apple.sharedfilelist/"
                       "com.apple.LSSharedFileList.ApplicationRecentDocuments"),
        Environment::systemPath(QStringLiteral("/Users/Shared")),
        userFolderPath("Library/Cookies"),
        Environment::systemPath(QStringLiteral("/private/var/db/receipts")),
    };
}

QString receiptsFolder() {
    return Environment::systemPath(QStringLiteral("/private/var/db/receipts"));
}

bool isExistingFolder(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    // Links are followed, so a link to a folder counts as a folder. A status that cannot be read
    // counts as no folder.
    const auto status = files::status(path, /*followLinks=*/true);
    return status && status->isDirectory();
}

QStringList entryPaths(const FolderAccess& folders, const QString& folder) {
    QStringList paths;
    if (folder.isEmpty()) {
        return paths;
    }
    for (const QString& name : folders.directoryEntriesAtPath(folder)) {
        paths.append(files::appendingPathComponent(folder, name));
    }
    return paths;
}

// Keeps the entry name as the key because container matching works on the name, while the full
// path is what gets measured. Names within one folder are unique, so no insert replaces another.
// An empty folder path gives an empty map.
QMap<QString, QString> entryPathsByName(const FolderAccess& folders, const QString& folder) {
    QMap<QString, QString> byName;
    if (folder.isEmpty()) {
        return byName;
    }
    for (const QString& name : folders.directoryEntriesAtPath(folder)) {
        byName.insert(name, files::appendingPathComponent(folder, name));
    }
    return byName;
}

// Everything below the temporary area whose path relative to it has fewer than five parts.
QStringList varFolderEntries() {
    QStringList paths;
    const QString root = Environment::systemPath(QStringLiteral("/private/var/folders"));
    if (!isExistingFolder(root)) {
        return paths;
    }
    // Hidden entries are wanted, since a match may have a name that starts with a dot. The
    // callback always continues, so the depth is what limits the walk: a/b/C/com.example.App has
    // four parts and is listed, its children have five and are not.
    files::WalkOptions options;
    options.skipHidden = false;
    options.maxDepth = RelatedPathSearch::kVarFolderDepth;
    files::walk(root, options, [&](const files::WalkEntry& entry) {
        paths.append(files::standardizePath(entry.path()));
        return files::WalkAction::Continue;
    });
    return paths;
}

// The slash is among the separators because whole paths are tested as well as single names. Digits
// are not, so "go" is no word of its own in "go2".
bool isWordSeparator(QChar c) {
    return c == u'.' || c == u'-' || c == u'_' || c == u'/' || c == u' ';
}

// Whether the token stands in the text as a word of its own: at the start or after a separator,
// and at the end or before one.
bool containsWholeWord(const QString& text, const QString& word) {
    // Moves on by one character after an occurrence that is not a whole word, as a later one may
    // be. In "cargo-go" the word "go" fails at 3, where "r" stands before it, and passes at 6,
    // after the hyphen and at the end.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        if ((at == 0 || isWordSeparator(text.at(at - 1))) &&
            (end == text.size() || isWordSeparator(text.at(end)))) {
            return true;
        }
    }
    return false;
}

// A token of at least kMinimumSubstringTokenLength characters anywhere in the lowered text; a
// shorter one (of at least two) only as a whole word, so that an application named "Go" never
// claims "com.google.Chrome" or "com.example.Cargo".
bool containsToken(const QString& lowered, const QStringList& tokens) {
    // The tokens are lowered here but the text is not: the caller must pass it in lower case, or
    // capitals in it would never match.
    return std::any_of(tokens.cbegin(), tokens.cend(), [&](const QString& token) {
        if (token.size() < RelatedPathSearch::kMinimumWordTokenLength) {
            return false;
        }
        const QString word = token.toLower();
        return token.size() >= RelatedPathSearch::kMinimumSubstringTokenLength
                   ? lowered.contains(word)
                   : containsWholeWord(lowered, word);
    });
}

// Expects a path without a trailing slash. "/a/b" gives "/a", "/a" gives "/", and a name without a
// slash gives an empty string.
QString parentOfStandardizedPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QString();
    }
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

// ----- The scan index -----

QORRelatedPathScanIndexPtr RelatedPathSearch::buildScanIndex() const {
    // Filled completely while this function holds the sole pointer, then returned as a pointer to
    // const. That is what lets threads share the index without a lock, so nothing may be added to
    // it later.
    auto index = std::make_shared<QORRelatedPathScanIndex>();
    index->containerPathsByName =
        entryPathsByName(pipeline_.folders(), accessibleHomePath("Library/Containers"));
    index->groupContainerPathsByName =
        entryPathsByName(pipeline_.folders(), accessibleHomePath("Library/Group Containers"));
    index->launchAgentPaths = entryPaths(pipeline_.folders(), userFolderPath("Library/LaunchAgents"));
    for (const QString& folder : sharedMiscFolders()) {
        // Leaves out folders that do not exist on this system, as well as the empty paths of an
        // unknown home.
        if (isExistingFolder(folder)) {
            index->sharedMiscPaths.append(entryPaths(pipeline_.folders(), folder));
        }
    }
    index->varFolderPaths = varFolderEntries();
    return index;
}

// ----- Tokens -----

QStringList RelatedPathSearch::relatedPathTokensForApp(const QORInstalledAppRecord& app) {
    // The identifier goes in before the name, and both before the embedded identifiers. Embedded
    // ones are included because helpers and extensions keep containers and preferences under their
    // own identifiers. Empty strings are left out, so an application without an identifier is
    // searched for by its name.
    OrderedPathSet tokens;
    for (const QString& token : {app.bundleIdentifier(), app.name()}) {
        if (!token.isEmpty()) {
            tokens.add(token);
        }
    }
    for (const QString& identifier : embeddedBundleIdentifiersForAppPath(app.bundlePath())) {
        tokens.add(identifier);
    }
    return tokens.paths();
}

QStringList RelatedPathSearch::embeddedBundleIdentifiersForAppPath(const QString& path) {
    OrderedPathSet identifiers;
    if (path.isEmpty()) {
        return {};
    }
    for (const char* folder : kEmbeddedBundleFolders) {
        collectEmbeddedBundleIdentifiersUnderPath(files::appendingPathComponent(path, QLatin1String(folder)),
                                                  kEmbeddedBundleSearchDepth, identifiers);
    }
    return identifiers.paths();
}

// maxDepth counts the levels that are listed: with 2, the folder and its direct subfolders are
// read and nothing deeper. Results are added to the caller's collection, so the six bundle folders
// share one. A missing folder or a failed listing adds nothing.
void RelatedPathSearch::collectEmbeddedBundleIdentifiersUnderPath(const QString& path, int maxDepth,
                                                                  OrderedPathSet& collection) {
    if (maxDepth <= 0 || !isExistingFolder(path)) {
        return;
    }
    for (const QString& name : files::listDirectory(path, /*skipHidden=*/false).value_or(QStringList())) {
        const QString entry = files::appendingPathComponent(path, name);
        // Links are not entered: a bundle's inside is searched, never what a link points at.
        const auto status = files::status(entry, /*followLinks=*/false);
        if (!status || !status->isDirectory()) {
            continue;
        }
        const QString extension = files::pathExtension(name);
        // Other kinds of bundle, a .framework for example, are entered like plain folders, and
        // their own identifier is not taken.
        if (extension == QLatin1String("app") || extension == QLatin1String("appex")) {
            if (const auto info = BundleInfo::infoDictionary(entry)) {
                if (const auto identifier =
                        BundleInfo::stringValue(*info, QStringLiteral("CFBundleIdentifier"))) {
                    collection.add(*identifier);
                }
            }
            // A found bundle is not entered, even when its information could not be read, so
            // bundles nested inside it add no tokens.
            continue;
        }
        collectEmbeddedBundleIdentifiersUnderPath(entry, maxDepth - 1, collection);
    }
}

// ----- Rules -----

bool RelatedPathSearch::relatedPathEntry(const QString& entry, const QStringList& tokens,
                                         const QString& bundleIdentifier) {
    // Without tokens nothing matches, not even an entry equal to the identifier.
    if (entry.isEmpty() || tokens.isEmpty()) {
        return false;
    }
    // The identifier itself, or the identifier followed by a dot: com.example.App takes
    // com.example.App.helper here. This test minds upper and lower case; an entry it does not take
    // still goes to the token rule, which ignores case.
    if (!bundleIdentifier.isEmpty() &&
        (entry == bundleIdentifier || entry.startsWith(bundleIdentifier + QLatin1Char('.')))) {
        return true;
    }
    return containsToken(entry.toLower(), tokens);
}

bool RelatedPathSearch::relatedPath(const QString& path, const QStringList& tokens) {
    if (path.isEmpty()) {
        return false;
    }
    // The last component is tried first, then the whole path, so a token in a parent folder counts
    // as well: /x/com.example.App/data.db matches although data.db says nothing about the
    // application.
    if (relatedPathEntry(files::lastPathComponent(path), tokens)) {
        return true;
    }
    return containsToken(path.toLower(), tokens);
}

// Judges a launchd item by what it runs, for items whose file name does not give the application
// away. A file that cannot be read, or whose top level is not a dictionary, does not match. Values
// of an unexpected type are passed over one by one, so one odd argument does not spoil the rest.
bool RelatedPathSearch::plistAtPath(const QString& path, const QStringList& tokens) {
    const auto value = PropertyList::readFile(path);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        return false;
    }
    const QVariantMap plist = value->toMap();
    QStringList values;
    for (const char* key : {"Label", "Program"}) {
        const QVariant item = plist.value(QLatin1String(key));
        if (item.typeId() == QMetaType::QString) {
            values.append(item.toString());
        }
    }
    // An argument such as /Applications/Example.app/Contents/MacOS/agent ties the item to the
    // application named Example, whatever its label says.
    const QVariant arguments = plist.value(QStringLiteral("ProgramArguments"));
    if (arguments.typeId() == QMetaType::QVariantList) {
        for (const QVariant& argument : arguments.toList()) {
            if (argument.typeId() == QMetaType::QString) {
                values.append(argument.toString());
            }
        }
    }
    return std::any_of(values.cbegin(), values.cend(), [&](const QString& text) {
        return relatedPathEntry(text, tokens) || relatedPath(text, tokens);
    });
}

// ----- Candidates -----

std::optional<QString> RelatedPathSearch::templatePathForToken(const QString& folder, const QString& token,
                                                               const QString& suffix) {
    // Tokens come from bundle contents and may hold any text. Both the token and the full file
    // name must be a single path component, so that a name with a slash in it cannot reach into
    // another folder.
    if (folder.isEmpty() || !files::isSingleNameComponent(token) ||
        !files::isSingleNameComponent(token + suffix)) {
        return std::nullopt;
    }
    // Checks the result as well as the parts: after standardizing, the path must still lie
    // directly in the template's folder. With "..", Library/Logs would become Library, and the
    // whole folder would be taken as the application's. Both sides are standardized so that two
    // spellings of the same folder compare equal.
    const QString joined = files::standardizePath(files::appendingPathComponent(folder, token + suffix));
    if (parentOfStandardizedPath(joined) != files::standardizePath(folder)) {
        return std::nullopt;
    }
    return joined;
}

void RelatedPathSearch::addDirectRelatedPathsForApp(const QORInstalledAppRecord& app,
                                                    const QStringList& tokens,
                                                    RelatedPathCollection& collection) const {
    // An unknown home skips the templates but not the receipts below, which lie under a system
    // path. Each token is tried with all nine templates, so three tokens make 27 lookups.
    const QString home = QORPermissionChecker::accessibleUserHomeDirectoryPath();
    if (!home.isEmpty()) {
        for (const QString& token : tokens) {
            for (const PathTemplate& entry : kDirectTemplates) {
                const QString folder = entry.folder == nullptr
                                           ? Environment::cachesFolder(home)
                                           : files::appendingPathComponent(home, QLatin1String(entry.folder));
                if (const auto path = templatePathForToken(folder, token, QLatin1String(entry.suffix))) {
                    addRelatedPathCandidate(*path, collection);
                }
            }
        }
    }
    // Receipts are looked up by identifier alone, never by name: com.example.App leads to
    // com.example.App.plist and com.example.App.bom. Without an identifier there is nothing to
    // look up.
    const QString identifier = app.bundleIdentifier();
    if (identifier.isEmpty()) {
        return;
    }
    for (const char* suffix : {".plist", ".bom"}) {
        if (const auto path = templatePathForToken(receiptsFolder(), identifier, QLatin1String(suffix))) {
            addRelatedPathCandidate(*path, collection);
        }
    }
}

void RelatedPathSearch::addRelatedPathCandidate(const QString& path,
                                                RelatedPathCollection& collection) const {
    if (path.isEmpty()) {
        return;
    }
    // The standardized path is the key, so an item found both by a template and through the index
    // is listed once. The cheap checks come before the sizing, which may have to walk a whole
    // folder. Following links in the existence check leaves out a link whose target is gone.
    const QString standardized = files::standardizePath(path);
    if (collection.contains(standardized) || !files::status(standardized, /*followLinks=*/true)) {
        return;
    }
    // A link is measured as itself, never as what it points at: an uninstall moves the link.
    const auto item = files::status(standardized, /*followLinks=*/false);
    // A link to a folder is not a folder here, so it gets the file size and its target is not
    // walked.
    const bool isFolder = item && item->isDirectory();
    const quint64 bytes = isFolder ? pipeline_.folders().directorySizeAtPath(standardized)
                                   : pipeline_.fileSizeAtPath(standardized);
    // Items measured as zero bytes, such as empty files, are not listed.
    if (bytes == 0) {
        return;
    }
    collection.insert(
        standardized,
        QORInstalledAppRelatedPath{standardized, pipeline_.folders().shortenHomePath(standardized), bytes});
}

QList<QORInstalledAppRelatedPath>
RelatedPathSearch::orderedRelatedPaths(const RelatedPathCollection& collection) {
    // Largest first. Equal sizes are put in order of their display path, because std::sort does
    // not keep the order of equal elements and the list could otherwise differ in arrangement.
    QList<QORInstalledAppRelatedPath> list = collection.values();
    std::sort(list.begin(), list.end(),
              [](const QORInstalledAppRelatedPath& a, const QORInstalledAppRelatedPath& b) {
                  if (a.bytes != b.bytes) {
                      return a.bytes > b.bytes;
                  }
                  return a.displayPath < b.displayPath;
              });
    return list;
}

// ----- The search -----

QList<QORInstalledAppRelatedPath>
RelatedPathSearch::relatedPathsForInstalledApp(const QORInstalledAppRecord& app,
                                               const QORRelatedPathScanIndex& index) const {
    // The tokens are worked out once and used by each step below. The collection is shared by the
    // steps too, so an item several of them find is measured and listed once.
    const QStringList tokens = relatedPathTokensForApp(app);
    const QString identifier = app.bundleIdentifier();
    RelatedPathCollection collection;
    addDirectRelatedPathsForApp(app, tokens, collection);
    // Here the entry name is the map's key, and the identifier is passed along so that its exact
    // and dotted forms match directly.
    for (const auto* containers : {&index.containerPathsByName, &index.groupContainerPathsByName}) {
        for (auto it = containers->cbegin(); it != containers->cend(); ++it) {
            if (relatedPathEntry(it.key(), tokens, identifier)) {
                addRelatedPathCandidate(it.value(), collection);
            }
        }
    }
    // The name is tested first, so a property list is opened and parsed only when its name does
    // not settle the matter. The shared folders go through the same test as the launch agents.
    const auto launchdItemMatches = [&](const QString& path) {
        const QString name = files::lastPathComponent(path);
        return relatedPathEntry(name, tokens) ||
               (files::pathExtension(name) == QLatin1String("plist") && plistAtPath(path, tokens));
    };
    for (const QStringList* paths : {&index.launchAgentPaths, &index.sharedMiscPaths}) {
        for (const QString& path : *paths) {
            if (launchdItemMatches(path)) {
                addRelatedPathCandidate(path, collection);
            }
        }
    }
    // The temporary area is matched by identifier alone, because whole paths are compared: an
    // application named Folders would otherwise claim everything below /private/var/folders.
    // Entries inside a matching folder match too, so a folder and its contents can both be in the
    // result.
    if (!identifier.isEmpty()) {
        const QStringList identifierOnly{identifier};
        for (const QString& path : index.varFolderPaths) {
            if (relatedPath(path, identifierOnly)) {
                addRelatedPathCandidate(path, collection);
            }
        }
    }
    return orderedRelatedPaths(collection);
}

} // namespace qor
