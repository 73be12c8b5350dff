// The installed-application census and the memory statistics of the report. Both run on the
// report service's queue and keep no state.

#include "report/QORSystemReportService.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/foundation/BundleInfo.h"
#include "platform/host/Memory.h"
#include "platform/services/CodeSignature.h"
#include "report/ReportFacts.h"
#include "report/ReportNoValue.h"

#include <algorithm>
#include <cmath>

namespace files = qor::files;
using qor::CodeSignature;
using qor::Environment;

namespace {

// Seconds after which an unchanged bundle counts as outdated (365 days).
constexpr double kOutdatedSeconds = 3.1536e7;

// The folder is kept beside the path because the fast census compares it with the system
// applications folder as well as testing the path.
struct ApplicationBundle {
    QString folder;
    QString path;
};

// The ".app" entries directly in the three application folders, in folder order; a folder that
// cannot be listed gives none, and a bundle in two folders is met twice.
QList<ApplicationBundle> applicationBundles() {
    QList<ApplicationBundle> bundles;
    for (const QString& folder : QORSystemInfo::shared().applicationSearchPaths()) {
        for (const QString& name :
             files::listDirectory(folder, /*skipHidden=*/false).value_or(QStringList())) {
            // The suffix test is case-sensitive, and recentLabel() depends on it: it chops exactly
            // these four characters from the name.
            if (name.endsWith(QLatin1String(".app"))) {
                bundles.append({folder, files::appendingPathComponent(folder, name)});
            }
        }
    }
    return bundles;
}

// A failed status lookup and an invalid date both come back as nothing, so callers need only test
// the optional. Links are not followed, so the status asked for is that of the entry itself.
std::optional<QDateTime> modificationDateOf(const QString& bundlePath) {
    const std::optional<qor::FileStatus> status = files::status(bundlePath, /*followLinks=*/false);
    if (!status || !status->modificationDate.isValid()) {
        return std::nullopt;
    }
    return status->modificationDate;
}

// A bundle without a date does not count as outdated, and neither does one changed exactly at the
// cut-off, because the comparison is strict.
bool isOutdated(const std::optional<QDateTime>& modified, const QDateTime& cutOff) {
    return modified && *modified < cutOff;
}

QDateTime outdatedCutOff() {
    // The product is 31,536,000,000 milliseconds, too large for 32 bits, hence the 64-bit cast.
    // Each census takes the cut-off once, before its loop, so that all its bundles are measured
    // against the same moment.
    return Environment::now().addMSecs(-static_cast<qint64>(kOutdatedSeconds * 1000));
}

bool beginsWithSystemFolder(const QString& path) {
    return path.startsWith(Environment::systemPath(QStringLiteral("/System/")));
}

// "Name version": the bundle's file name without ".app" and its short version, or nothing after
// the space when the version cannot be read.
QString recentLabel(const QString& bundlePath) {
    // The path must end in ".app", as those from applicationBundles() do:
    // "/Applications/Notes.app" gives "Notes".
    const QString name = files::lastPathComponent(bundlePath).chopped(4);
    QString version;
    if (const auto info = qor::BundleInfo::infoDictionary(bundlePath)) {
        version = qor::BundleInfo::stringValue(*info, QStringLiteral("CFBundleShortVersionString"))
                      .value_or(QString());
    }
    return name + QLatin1Char(' ') + version;
}

struct RecentApplication {
    QDateTime modified;
    QString label;
};

// The labels of the three most recently changed bundles, "—" when none has a date.
QString recentSummary(QList<RecentApplication> recent) {
    // Newest first. The stable sort leaves bundles with equal dates in the order in which the
    // folders were listed.
    std::stable_sort(
        recent.begin(), recent.end(),
        [](const RecentApplication& a, const RecentApplication& b) { return a.modified > b.modified; });
    QStringList labels;
    // The bound is the smaller of 3 and the list size, so two dated bundles give two labels and an
    // empty list gives none.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, recent.size()); ++i) {
        labels.append(recent[i].label);
    }
    return labels.isEmpty() ? qor::kReportNoValue : labels.join(QStringLiteral(", "));
}

// Both census methods fill their result here. The total is turned into text, while the other
// counts stay numbers.
qor::AppSignatureCounts census(quint64 total, quint64 apple, quint64 developer, quint64 unsignedCount,
                               const QString& recent, quint64 outdated) {
    qor::AppSignatureCounts counts;
    counts.total = QString::number(total);
    counts.apple = apple;
    counts.dev = developer;
    counts.unsignedCount = unsignedCount;
    counts.recent = recent;
    counts.outdated = outdated;
    return counts;
}

QString pressureWord(QORMemoryPressureLevel level) {
    switch (level) {
    case QORMemoryPressureLevelCritical:
        return QStringLiteral("Critical");
    case QORMemoryPressureLevelWarning:
        return QStringLiteral("Warning");
    case QORMemoryPressureLevelFair:
        return QStringLiteral("Fair");
    // Normal leaves the switch and shares the final return with any value not listed, so a word
    // comes back in every case.
    case QORMemoryPressureLevelNormal:
        break;
    }
    return QStringLiteral("Normal");
}

// The limits are tested from the highest down, so the first match is the most severe level that
// applies. They are strict: 0.72 is Warning, while a value equal to the 0.70 limit falls through
// to Fair.
QORMemoryPressureLevel pressureLevel(double pressure) {
    if (pressure > 0.85) {
        return QORMemoryPressureLevelCritical;
    }
    if (pressure > 0.70) {
        return QORMemoryPressureLevelWarning;
    }
    if (pressure > 0.55) {
        return QORMemoryPressureLevelFair;
    }
    return QORMemoryPressureLevelNormal;
}

} // namespace

// Judges bundles by folder and date alone and reads no signature. Whatever lies outside the system
// folders is counted as developer, so the unsigned count is fixed at 0 and the recent text is a
// placeholder. installedAppSignatureCounts() gives the figures based on signatures.
qor::AppSignatureCounts QORSystemReportService::installedAppSignatureCountsFast() {
    const QDateTime cutOff = outdatedCutOff();
    const QString systemApplications = Environment::systemPath(QStringLiteral("/System/Applications"));
    quint64 total = 0, apple = 0, developer = 0, outdated = 0;
    for (const ApplicationBundle& bundle : applicationBundles()) {
        ++total;
        if (bundle.folder == systemApplications || beginsWithSystemFolder(bundle.path)) {
            ++apple;
        } else {
            ++developer;
        }
        outdated += isOutdated(modificationDateOf(bundle.path), cutOff) ? 1 : 0;
    }
    return census(total, apple, developer, 0, QStringLiteral("Loading…"), outdated);
}

qor::AppSignatureCounts QORSystemReportService::installedAppSignatureCounts() {
    const QDateTime cutOff = outdatedCutOff();
    quint64 total = 0, outdated = 0;
    // Indexed by the value of QORAppSignatureKind, so the enumerators returned by
    // signatureKindForAppAtPath() must stay within 0 to 2.
    quint64 kinds[3] = {0, 0, 0};
    QList<RecentApplication> recent;
    for (const ApplicationBundle& bundle : applicationBundles()) {
        ++total;
        ++kinds[signatureKindForAppAtPath(bundle.path)];
        const std::optional<QDateTime> modified = modificationDateOf(bundle.path);
        outdated += isOutdated(modified, cutOff) ? 1 : 0;
        // A bundle without a date still counts in the total and in its kind, but it cannot be
        // ranked and is left out of the recent list.
        if (modified) {
            recent.append({*modified, recentLabel(bundle.path)});
        }
    }
    return census(total, kinds[QORAppSignatureKindApple], kinds[QORAppSignatureKindDeveloper],
                  kinds[QORAppSignatureKindUnsigned], recentSummary(recent), outdated);
}

QORAppSignatureKind QORSystemReportService::signatureKindForAppAtPath(const QString& path) {
    // These folders are decided by path alone, before the signature check, so no signature is read
    // for bundles inside them.
    if (beginsWithSystemFolder(path) ||
        path.startsWith(Environment::systemPath(QStringLiteral("/Library/Apple/")))) {
        return QORAppSignatureKindApple;
    }
    const CodeSignature::Check check = CodeSignature::checkBundleAtPath(path);
    switch (check.outcome) {
    case CodeSignature::Outcome::Absent:
        return QORAppSignatureKindUnsigned;
    // Without signing details there is no identifier to judge by, so the bundle is counted as
    // developer.
    case CodeSignature::Outcome::ValidWithoutSigningDetails:
        return QORAppSignatureKindDeveloper;
    case CodeSignature::Outcome::Valid:
        break;
    }
    // Only a valid signature gets here, and its identifier decides. The final dot belongs to the
    // prefix: "com.apple.Notes" matches, "com.applepie.Notes" does not.
    return check.identifier.startsWith(QLatin1String("com.apple.")) ? QORAppSignatureKindApple
                                                                    : QORAppSignatureKindDeveloper;
}

// Only gathers the host's figures; the arithmetic is in memoryStatsFrom(), which works on its
// arguments alone and can be called with chosen numbers.
qor::MemoryStats QORSystemReportService::memoryStats() {
    return memoryStatsFrom(qor::host::memoryStatistics(), qor::host::physicalMemoryBytes(),
                           qor::host::swapUsage());
}

qor::MemoryStats
QORSystemReportService::memoryStatsFrom(const std::optional<qor::host::MemoryStatistics>& statistics,
                                        quint64 physicalMemoryBytes,
                                        const std::optional<qor::host::SwapUsage>& swap) {
    qor::MemoryStats stats;
    // Without statistics only the pressure text is set, and the other fields keep the values a new
    // MemoryStats has.
    if (!statistics) {
        stats.pressure = QStringLiteral("Unavailable");
        return stats;
    }
    // Page counts become bytes here: 100,000 pages of 16,384 bytes are 1,638,400,000 bytes.
    const quint64 page = statistics->pageSize;
    const quint64 app = statistics->activePages * page;
    const quint64 wired = statistics->wiredPages * page;
    const quint64 compressed = statistics->compressedPages * page;
    // The share of physical memory that is active, wired or compressed. With 6, 2 and 1 GB of 16
    // GB it is 0.5625, shown as "Fair (56%)". A physical size of 0 gives 0 instead of a division
    // by zero.
    const double pressure =
        physicalMemoryBytes == 0
            ? 0
            : (static_cast<double>(app) + static_cast<double>(wired) + static_cast<double>(compressed)) /
                  static_cast<double>(physicalMemoryBytes);
    // The level comes from the unrounded share, so 0.704 is Warning although the text shows 70%.
    const QORMemoryPressureLevel level = pressureLevel(pressure);
    // Missing swap figures count as 0 and are therefore shown as "0 bytes", the same as unused
    // swap.
    const quint64 swapUsed = swap ? swap->used : 0;
    const QString pressureText = pressureWord(level) + QStringLiteral(" (") +
                                 QString::number(static_cast<qint64>(std::round(pressure * 100))) +
                                 QStringLiteral("%)");
    stats.pressure = pressureText;
    stats.pressureLevel = level;
    stats.app = QORSystemInfo::formatBytesShort(app);
    stats.wired = QORSystemInfo::formatBytesShort(wired);
    stats.compressed = QORSystemInfo::formatBytesShort(compressed);
    stats.swap = swapUsed == 0 ? QStringLiteral("0 bytes") : QORSystemInfo::formatBytesShort(swapUsed);
    return stats;
}
