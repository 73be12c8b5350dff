/*
 * Counts the application bundles in the engine's search folders by kind of signature, by age and
 * by latest change. Two counts share the same folder walk and the same age limit. The quick one
 * tells Apple from developer by location alone and leaves the recent text as a loading notice; the
 * full one asks signatureKindForAppAtPath about each bundle and reads versions for the recent
 * text. In both, a bundle adds one to the total and one to a single kind, so the kinds add up to
 * the total.
 */
#include "report/AppCensus.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/foundation/BundleInfo.h"
#include "platform/services/CodeSignature.h"
#include "report/ReportFacts.h"
#include "report/ReportNoValue.h"

#include <algorithm>

namespace qor {

namespace {

// Seconds after which an unchanged bundle counts as outdated (365 days).
constexpr double kOutdatedSeconds = 3.1536e7;

struct ApplicationBundle {
    QString folder;
    QString path;
};

// The ".app" entries directly in the application folders, in folder order; a folder that
// cannot be listed gives none, and a bundle in two folders is met twice.
QList<ApplicationBundle> applicationBundles(const QStringList& folders) {
    QList<ApplicationBundle> bundles;
    for (const QString& folder : folders) {
        for (const QString& name :
             files::listDirectory(folder, /*skipHidden=*/false).value_or(QStringList())) {
            // Told by the name alone and with case: "Notes.app" counts, "Notes.APP" does not.
            if (name.endsWith(QLatin1String(".app"))) {
                bundles.append({folder, files::appendingPathComponent(folder, name)});
            }
        }
    }
    return bundles;
}

std::optional<QDateTime> modificationDateOf(const QString& bundlePath) {
    // Links are not followed, so for a linked bundle the date is that of the link itself.
    const std::optional<FileStatus> status = files::status(bundlePath, /*followLinks=*/false);
    if (!status || !status->modificationDate.isValid()) {
        return std::nullopt;
    }
    return status->modificationDate;
}

// A bundle without a date is never outdated, nor is one changed exactly at the cut-off.
bool isOutdated(const std::optional<QDateTime>& modified, const QDateTime& cutOff) {
    return modified && *modified < cutOff;
}

QDateTime outdatedCutOff() {
    // The product is 31536000000 milliseconds, more than 32 bits hold, hence the conversion to
    // qint64.
    return Environment::now().addMSecs(-static_cast<qint64>(kOutdatedSeconds * 1000));
}

bool beginsWithSystemFolder(const QString& path) {
    return path.startsWith(Environment::systemPath(QStringLiteral("/System/")));
}

// "Name version": the bundle's file name without ".app" and its short version, or nothing after
// the space when the version cannot be read.
QString recentLabel(const QString& bundlePath) {
    // Cuts the four characters of ".app", so the path must end in it, as those from
    // applicationBundles do: "Notes.app" with version 2.1 gives "Notes 2.1".
    const QString name = files::lastPathComponent(bundlePath).chopped(4);
    QString version;
    if (const auto info = BundleInfo::infoDictionary(bundlePath)) {
        version =
            BundleInfo::stringValue(*info, QStringLiteral("CFBundleShortVersionString")).value_or(QString());
    }
    return name + QLatin1Char(' ') + version;
}

struct RecentApplication {
    QDateTime modified;
    QString label;
};

// The labels of the three most recently changed bundles, "—" when none has a date.
QString recentSummary(QList<RecentApplication> recent) {
    // Stable, so bundles with equal dates stay in the order in which they were found.
    std::stable_sort(
        recent.begin(), recent.end(),
        [](const RecentApplication& a, const RecentApplication& b) { return a.modified > b.modified; });
    QStringList labels;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, recent.size()); ++i) {
        labels.append(recent[i].label);
    }
    return labels.isEmpty() ? kReportNoValue : labels.join(QStringLiteral(", "));
}

// The counts have the same type, so swapped arguments would compile unnoticed; callers pass total,
// Apple, developer and unsigned in that order.
AppSignatureCounts census(quint64 total, quint64 apple, quint64 developer, quint64 unsignedCount,
                          const QString& recent, quint64 outdated) {
    AppSignatureCounts counts;
    counts.total = QString::number(total);
    counts.apple = apple;
    counts.dev = developer;
    counts.unsignedCount = unsignedCount;
    counts.recent = recent;
    counts.outdated = outdated;
    return counts;
}

} // namespace

AppSignatureCounts AppCensus::installedAppSignatureCountsFast() {
    // Taken once before the loop, so that all bundles are measured against the same moment.
    const QDateTime cutOff = outdatedCutOff();
    const QString systemApplications = Environment::systemPath(QStringLiteral("/System/Applications"));
    quint64 total = 0, apple = 0, developer = 0, outdated = 0;
    for (const ApplicationBundle& bundle : applicationBundles(engine_.applicationSearchPaths())) {
        ++total;
        if (bundle.folder == systemApplications || beginsWithSystemFolder(bundle.path)) {
            ++apple;
        } else {
            ++developer;
        }
        outdated += isOutdated(modificationDateOf(bundle.path), cutOff) ? 1 : 0;
    }
    // Unsigned is passed as 0 because no signature is read here; such a bundle stands under Apple
    // or developer until the full count.
    return census(total, apple, developer, 0, QStringLiteral("Loading…"), outdated);
}

AppSignatureCounts AppCensus::installedAppSignatureCounts() {
    const QDateTime cutOff = outdatedCutOff();
    quint64 total = 0, outdated = 0;
    quint64 kinds[3] = {0, 0, 0};
    QList<RecentApplication> recent;
    for (const ApplicationBundle& bundle : applicationBundles(engine_.applicationSearchPaths())) {
        ++total;
        // The kind is the array index, so the enum values must lie between 0 and 2.
        ++kinds[signatureKindForAppAtPath(bundle.path)];
        const std::optional<QDateTime> modified = modificationDateOf(bundle.path);
        outdated += isOutdated(modified, cutOff) ? 1 : 0;
        if (modified) {
            recent.append({*modified, recentLabel(bundle.path)});
        }
    }
    return census(total, kinds[QORAppSignatureKindApple], kinds[QORAppSignatureKindDeveloper],
                  kinds[QORAppSignatureKindUnsigned], recentSummary(recent), outdated);
}

QORAppSignatureKind AppCensus::signatureKindForAppAtPath(const QString& path) {
    // The location decides first, which spares these bundles the signature check.
    if (beginsWithSystemFolder(path) ||
        path.startsWith(Environment::systemPath(QStringLiteral("/Library/Apple/")))) {
        return QORAppSignatureKindApple;
    }
    const CodeSignature::Check check = CodeSignature::checkBundleAtPath(path);
    switch (check.outcome) {
    case CodeSignature::Outcome::Absent:
        return QORAppSignatureKindUnsigned;
    case CodeSignature::Outcome::ValidWithoutSigningDetails:
        return QORAppSignatureKindDeveloper;
    case CodeSignature::Outcome::Valid:
        break;
    }
    // The dot at the end of the prefix matters: "com.apple.Notes" counts as Apple,
    // "com.appleseed.Notes" as developer.
    return check.identifier.startsWith(QLatin1String("com.apple.")) ? QORAppSignatureKindApple
                                                                    : QORAppSignatureKindDeveloper;
}

} // namespace qor
