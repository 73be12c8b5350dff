// What the application inventory shows of one bundle: the lightweight record, the pieces filled
// in later, and the labels and date texts of the App Manage screen. The readers run on the
// application-inventory queue (the architecture label also on the main queue); the labels and
// date texts on the main queue. Nothing here changes anything on disk.

#include "engine/apps/AppInventoryPipeline.h"
#include "engine/apps/ApplicationDiscovery.h"
#include "engine/apps/ExecutableHeader.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/formatting/Formatting.h"
#include "platform/foundation/BundleInfo.h"
#include "platform/services/MetadataSearch.h"
#include "platform/services/Workspace.h"

#include <QRegularExpression>

#include <cmath>

namespace files = qor::files;
using qor::BundleInfo;
using qor::Environment;

namespace {

// Used for the elapsed-time steps of formatAppManageLastOpened; "Today" and "Yesterday" go by
// calendar day instead.
constexpr double kSecondsPerDay = 86400;

// Folds a missing key into an empty string. Where absence matters, as for the identifier or the
// version, callers use BundleInfo::stringValue and keep the optional.
QString bundleString(const QVariantMap& info, const char* key) {
    return BundleInfo::stringValue(info, QLatin1String(key)).value_or(QString());
}

// Links are followed, so a linked bundle reports its target's date. An invalid date counts as
// none, which lets lastOpenedDateForAppBundlePath go on to the metadata search.
std::optional<QDateTime> accessDateOfBundle(const QString& path) {
    const auto status = files::status(path, /*followLinks=*/true);
    if (!status || !status->accessDate.isValid()) {
        return std::nullopt;
    }
    return status->accessDate;
}

// "kids-games" -> "Kids Games".
QString capitalizedWords(const QString& text) {
    // Empty parts are kept by the split and passed over in the loop, so repeated spaces survive
    // the join.
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (!word.isEmpty()) {
            word = word.left(1).toUpper() + word.mid(1).toLower();
        }
    }
    return words.join(QLatin1Char(' '));
}

// The capture is lazy and ends at the first period or the end of the text: "© 2019-2024 Example
// Tools. All rights reserved." gives "Example Tools", and "© 2024 Example, Inc." gives "Example,
// Inc". Without the © sign nothing matches. The pattern is built once, on first use.
const QRegularExpression& developerPattern() {
    // Unicode classes for \s and \d, as the platform's regular expressions have them.
    static const QRegularExpression pattern(QStringLiteral("©\\s*\\d{4}(?:[-–]\\d{4})?\\s+(.+?)(?:\\.|$)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Only the first argument is converted to local time; the day must already be a local date.
bool isSameLocalDay(const QDateTime& a, const QDate& day) {
    return a.toLocalTime().date() == day;
}

} // namespace

// ----- Records -----

QORInstalledAppRecordPtr
qor::AppInventoryPipeline::lightweightInstalledAppRecordForBundlePath(const QString& path) {
    const auto info = BundleInfo::infoDictionary(path);
    if (!info) {
        return nullptr;
    }
    // A bundle without an identifier gets no record, the same condition the discovery walk sets
    // for listing it.
    const auto identifier = BundleInfo::stringValue(*info, QStringLiteral("CFBundleIdentifier"));
    if (!identifier) {
        return nullptr;
    }
    auto app = std::make_shared<QORInstalledAppRecord>();
    app->setBundlePath(path);
    app->setBundleIdentifier(*identifier);
    // The name is CFBundleDisplayName, then CFBundleName, then the folder name without its
    // extension. The fallback passed here counts only for an empty path.
    app->setName(discovery_.displayNameForAppBundlePath(
        path, files::deletingPathExtension(files::lastPathComponent(path))));
    app->setVersion(BundleInfo::stringValue(*info, QStringLiteral("CFBundleShortVersionString"))
                        .value_or(QStringLiteral("—")));
    app->setBuildVersion(bundleString(*info, "CFBundleVersion"));
    app->setCategory(categoryLabelForPlistValue(
        BundleInfo::stringValue(*info, QStringLiteral("LSApplicationCategoryType"))));
    // An unreadable executable gives "—", which is not empty, so enrichAppRecordDisplayMetadata
    // will not try it again.
    app->setArchitectureLabel(architectureLabelForAppBundlePath(path));
    app->setSource(sourceForAppBundlePath(path));
    const QString developerFallback =
        app->source() == QORInstalledAppSourceSystem ? QStringLiteral("Apple Inc.") : app->name();
    app->setDeveloper(developerFromCopyright(
        BundleInfo::stringValue(*info, QStringLiteral("NSHumanReadableCopyright")), developerFallback));
    // One status call serves both dates. If it fails both stay unset, and
    // enrichAppRecordDisplayMetadata can still fill in the last-opened date.
    if (const auto status = files::status(path, /*followLinks=*/true)) {
        app->setInstalledDate(status->laterOfCreationAndModificationDate());
        if (status->accessDate.isValid()) {
            app->setLastOpenedDate(status->accessDate);
        }
    }
    app->setIcon(qor::Workspace::iconForFile(path));
    return app;
}

// Fills gaps only: an icon, date or label the record already has is kept, so calling it again on a
// complete record reads nothing from disk.
void qor::AppInventoryPipeline::enrichAppRecordDisplayMetadata(const QORInstalledAppRecordPtr& app) {
    if (!app) {
        return;
    }
    // Set before the path check, so a record without a path also counts as loaded.
    app->setDisplayMetadataLoaded(true);
    const QString path = app->bundlePath();
    if (path.isEmpty()) {
        return;
    }
    if (app->icon().isNull()) {
        app->setIcon(qor::Workspace::iconForFile(path));
    }
    if (!app->lastOpenedDate()) {
        app->setLastOpenedDate(lastOpenedDateForAppBundlePath(path));
    }
    if (app->architectureLabel().isEmpty()) {
        app->setArchitectureLabel(architectureLabelForAppBundlePath(path));
    }
}

// ----- Readers -----

QORInstalledAppSource qor::AppInventoryPipeline::sourceForAppBundlePath(const QString& path) const {
    // The path decides before the receipts do, so an app in the system folder is System even if it
    // carries a receipt. uninstallApp refuses that source outright.
    if (path.startsWith(Environment::systemPath(QStringLiteral("/System/")))) {
        return QORInstalledAppSourceSystem;
    }
    for (const char* receipt : {"/Contents/_MASReceipt/receipt", "/Contents/_MASReceipt/rereceipt"}) {
        // The presence of either file is enough; its contents are not read.
        if (files::status(path + QLatin1String(receipt), /*followLinks=*/true)) {
            return QORInstalledAppSourceAppStore;
        }
    }
    return QORInstalledAppSourceDirect;
}

// Touches no member of the pipeline, so the two queues that call it share no pipeline state here.
// Each failure gives the same "—", never an empty label.
QString qor::AppInventoryPipeline::architectureLabelForAppBundlePath(const QString& path) const {
    const QString none = QStringLiteral("—");
    if (path.isEmpty()) {
        return none;
    }
    const auto info = BundleInfo::infoDictionary(path);
    const auto executable =
        info ? BundleInfo::stringValue(*info, QStringLiteral("CFBundleExecutable")) : std::nullopt;
    // The name comes from the bundle: it must name a file inside Contents/MacOS.
    if (!executable || !files::isSingleNameComponent(*executable)) {
        return none;
    }
    const QString executablePath = path + QStringLiteral("/Contents/MacOS/") + *executable;
    // Links are followed, so the type and size are those of the target. The regular-file test
    // comes before the read, which keeps a folder, FIFO or device from being opened as an
    // executable.
    const auto status = files::status(executablePath, /*followLinks=*/true);
    if (!status || !status->isRegularFile() || status->size == 0) {
        return none;
    }
    // Only the header is read, however large the executable.
    const auto header = files::readFile(executablePath, {.maxBytes = qor::kExecutableHeaderReadBytes});
    // Still needed after the size check above, because the file can change or refuse the read in
    // between.
    if (!header || header->isEmpty()) {
        return none;
    }
    // The full file size goes along because the header holds at most the first
    // kExecutableHeaderReadBytes bytes.
    return qor::architectureLabelForExecutableHeader(*header, status->size);
}

std::optional<QDateTime>
qor::AppInventoryPipeline::lastOpenedDateForAppBundlePath(const QString& path) const {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // The file system is asked first; the metadata search runs only when the bundle has no valid
    // access date.
    if (auto accessed = accessDateOfBundle(path)) {
        return accessed;
    }
    const auto item = qor::MetadataSearch::attributesOfItem(path, qor::MetadataAttribute::LastUsedDate);
    if (item && item->lastUsedDate && item->lastUsedDate->isValid()) {
        return item->lastUsedDate;
    }
    return std::nullopt;
}

// ----- Labels -----

QString qor::AppInventoryPipeline::categoryLabelForPlistValue(const std::optional<QString>& value) {
    // Some entries differ from what the derivation below would give: "graphics-design" would
    // become "Graphics Design" rather than "Design", and "music" would become "Music" rather than
    // "Audio". Removing such an entry changes the label on screen.
    static const QHash<QString, QString> labels{
        {QStringLiteral("public.app-category.business"), QStringLiteral("Business")},
        {QStringLiteral("public.app-category.developer-tools"), QStringLiteral("Developer Tools")},
        {QStringLiteral("public.app-category.education"), QStringLiteral("Education")},
        {QStringLiteral("public.app-category.entertainment"), QStringLiteral("Entertainment")},
        {QStringLiteral("public.app-category.finance"), QStringLiteral("Finance")},
        {QStringLiteral("public.app-category.games"), QStringLiteral("Games")},
        {QStringLiteral("public.app-category.graphics-design"), QStringLiteral("Design")},
        {QStringLiteral("public.app-category.music"), QStringLiteral("Audio")},
        {QStringLiteral("public.app-category.news"), QStringLiteral("News")},
        {QStringLiteral("public.app-category.photography"), QStringLiteral("Photography")},
        {QStringLiteral("public.app-category.productivity"), QStringLiteral("Productivity")},
        {QStringLiteral("public.app-category.reference"), QStringLiteral("Reference")},
        {QStringLiteral("public.app-category.social-networking"), QStringLiteral("Social")},
        {QStringLiteral("public.app-category.utilities"), QStringLiteral("Utilities")},
        {QStringLiteral("public.app-category.video"), QStringLiteral("Video")},
    };
    const QString other = QStringLiteral("Other");
    if (!value || value->isEmpty()) {
        return other;
    }
    if (const auto found = labels.constFind(*value); found != labels.constEnd()) {
        return *found;
    }
    const QString prefix = QStringLiteral("public.app-category.");
    if (!value->startsWith(prefix)) {
        return other;
    }
    // A category not in the table is derived from its name: "public.app-category.action-games"
    // leaves "action-games", then "action games", then "Action Games". The copy is not const
    // because replace() edits it in place.
    QString rest = value->mid(prefix.size());
    return capitalizedWords(rest.replace(QLatin1Char('-'), QLatin1Char(' ')));
}

QString qor::AppInventoryPipeline::developerFromCopyright(const std::optional<QString>& copyright,
                                                          const std::optional<QString>& fallback) {
    // An empty fallback counts as none, so the result is never empty.
    const QString chosenFallback = fallback && !fallback->isEmpty() ? *fallback : QStringLiteral("Unknown");
    if (!copyright || copyright->isEmpty()) {
        return chosenFallback;
    }
    const QRegularExpressionMatch match = developerPattern().match(*copyright);
    if (!match.hasMatch()) {
        return chosenFallback;
    }
    const QString name = match.captured(1).trimmed();
    // The capture can be blank: "© 2024" followed by two spaces matches with a single space as the
    // name, which trims to nothing.
    return name.isEmpty() ? chosenFallback : name;
}

// Also prints the older dates of formatAppManageLastOpened. The day has two digits, as in "Mar 05,
// 2024".
QString qor::AppInventoryPipeline::formatAppManageInstalledDate(const std::optional<QDateTime>& date) {
    if (!date || !date->isValid()) {
        return QStringLiteral("—");
    }
    return qor::format::fixedLocaleDatePattern(*date, QStringLiteral("MMM dd, yyyy"));
}

QString qor::AppInventoryPipeline::formatAppManageLastOpened(const std::optional<QDateTime>& date) {
    if (!date || !date->isValid()) {
        return QStringLiteral("Never");
    }
    // Read once, so the day checks and the elapsed time below refer to the same moment.
    const QDateTime now = Environment::now();
    const QDate today = now.toLocalTime().date();
    // The calendar checks must come before the elapsed ones: something opened at 23:00 and viewed
    // at 01:00 is two hours old, yet belongs to "Yesterday".
    if (isSameLocalDay(*date, today)) {
        // "Today, " is text; only the time is a date pattern.
        return QStringLiteral("Today, ") + qor::format::datePattern(*date, QStringLiteral("HH:mm"));
    }
    if (isSameLocalDay(*date, today.addDays(-1))) {
        return QStringLiteral("Yesterday");
    }
    const double elapsed = static_cast<double>(date->msecsTo(now)) / 1000.0;
    if (elapsed < 7 * kSecondsPerDay) {
        // Rounds to the nearest day: opened Monday 20:00 and viewed Wednesday 09:00 is 37 hours,
        // about 1.54 days, shown as 2. The lower bound keeps zero and negative counts, as from a
        // date after today, off the screen.
        const long days = std::max(1L, std::lround(elapsed / kSecondsPerDay));
        return QStringLiteral("%1 days ago").arg(days);
    }
    // The steps rely on their order, each testing only its upper limit: 13 days is "1 week ago",
    // 20 days "2 weeks ago", 21 to just under 35 days "1 month ago". From 35 days on the date
    // itself is shown.
    if (elapsed < 14 * kSecondsPerDay) {
        return QStringLiteral("1 week ago");
    }
    if (elapsed < 21 * kSecondsPerDay) {
        return QStringLiteral("2 weeks ago");
    }
    if (elapsed < 35 * kSecondsPerDay) {
        return QStringLiteral("1 month ago");
    }
    return formatAppManageInstalledDate(date);
}

// Takes a plain number, so a value outside the enumeration is possible and reads as "Direct".
QString qor::AppInventoryPipeline::sourceLabelForInstalledAppSource(quint64 source) {
    switch (source) {
    case QORInstalledAppSourceAppStore:
        return QStringLiteral("App Store");
    case QORInstalledAppSourceSystem:
        return QStringLiteral("System");
    default:
        return QStringLiteral("Direct");
    }
}

// The longer wording of sourceLabelForInstalledAppSource; a new source needs a case in both, or it
// falls to the default.
QString qor::AppInventoryPipeline::detailSourceLabelForInstalledAppSource(quint64 source) {
    switch (source) {
    case QORInstalledAppSourceAppStore:
        return QStringLiteral("Mac App Store");
    case QORInstalledAppSourceSystem:
        return QStringLiteral("macOS System");
    default:
        return QStringLiteral("Direct Download");
    }
}

// An app with no known opening date counts as unused.
bool QORInstalledAppRecord::isUnused() const {
    const std::optional<QDateTime> opened = lastOpenedDate();
    if (!opened || !opened->isValid()) {
        return true;
    }
    // 2592000 seconds are 30 days of 86400, and exactly 30 days is not yet unused. The LL suffix
    // matters: the product in milliseconds, 2592000000, does not fit a 32-bit int.
    return opened->msecsTo(Environment::now()) > 2592000LL * 1000;
}
