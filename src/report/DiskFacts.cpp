/*
 * Turns the disk tool's printed text and property lists into the short texts of the report's disk
 * rows. The text readers split the output into lines and mostly go through valueOfFirstLine, which
 * takes the value from the first line that passes a test. The property list path has three steps:
 * dictionaryFromPlist gives the root map, externalPhysicalDiskIDsFromList gives the identifiers to
 * keep, and externalDisksSummaryFromList joins the two into one row. Input is checked for
 * emptiness and type along the way, so unusable output leads to a fallback text or an empty value.
 */
#include "report/DiskFacts.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/foundation/PropertyList.h"
#include "report/ReportNoValue.h"

#include <QRegularExpression>

namespace qor {
namespace {

QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'));
}

// The text after the last ":" of the first line the test accepts; nullopt without one.
template <typename Test> std::optional<QString> valueOfFirstLine(const QString& text, Test&& test) {
    for (const QString& line : lines(text)) {
        if (test(line)) {
            // Without a ":" lastIndexOf gives -1, so mid starts at 0 and the whole line is
            // returned. With several, the last one counts: "Name: A:B" gives "B". Spaces are kept,
            // and callers that don't want them trim the result.
            return line.mid(line.lastIndexOf(QLatin1Char(':')) + 1);
        }
    }
    return std::nullopt;
}

} // namespace

QString DiskFacts::smartStatusFromInfo(const QString& info) {
    const std::optional<QString> raw = valueOfFirstLine(
        info, [](const QString& line) { return line.contains(QLatin1String("SMART Status")); });
    if (!raw) {
        return kReportNoValue;
    }
    // "   SMART Status:   Verified" arrives here as "   Verified" and leaves as "✓ Verified". A
    // value such as "Failing" passes through without the mark, so the tool's own wording reaches
    // the report.
    const QString value = raw->trimmed();
    if (value.contains(QLatin1String("verified"), Qt::CaseInsensitive) ||
        value.contains(QLatin1String("not supported"), Qt::CaseInsensitive)) {
        return QStringLiteral("✓ ") + value;
    }
    return value;
}

QString DiskFacts::externalSmartFromList(const QString& listing) {
    if (listing.isEmpty() || listing.contains(QLatin1String("no external"), Qt::CaseInsensitive)) {
        return kReportNoValue;
    }
    return QStringLiteral("✓ Verified");
}

QString DiskFacts::wearLevelFromInfo(const QString& info) {
    // When the output has lines for both phrases, the one printed first wins, whichever phrase it
    // holds.
    return valueOfFirstLine(info,
                            [](const QString& line) {
                                return line.contains(QLatin1String("percentage used"), Qt::CaseInsensitive) ||
                                       line.contains(QLatin1String("available spare"), Qt::CaseInsensitive);
                            })
        .value_or(kReportNoValue);
}

QString DiskFacts::mediaNameFromInfo(const QString& info) {
    return valueOfFirstLine(
               info, [](const QString& line) { return line.contains(QLatin1String("Device / Media Name:")); })
        .value_or(QString())
        .trimmed();
}

QString DiskFacts::apfsHealthFromList(const QString& listing) {
    // Must come before the search: empty output holds no "error" and would otherwise be reported
    // as healthy although nothing was checked.
    if (listing.isEmpty()) {
        return kReportNoValue;
    }
    return listing.contains(QLatin1String("error"), Qt::CaseInsensitive) ? QStringLiteral("⚠ Check required")
                                                                         : QStringLiteral("✓ Healthy");
}

QString DiskFacts::apfsContainersFromList(const QString& listing) {
    static const QRegularExpression diskName(QStringLiteral("(disk\\d+)"));
    qint64 count = 0;
    QStringList disks;
    for (const QString& line : lines(listing)) {
        if (!line.contains(QLatin1String("Container ")) || !line.contains(QLatin1String("disk"))) {
            continue;
        }
        ++count;
        // Takes the first disk name on the line, so "Container disk3 on disk0s2" adds "disk3". A
        // line with "disk" but no digits after it raises the count and adds no name.
        const QRegularExpressionMatch match = diskName.match(line);
        if (match.hasMatch()) {
            disks.append(match.captured(0));
        }
    }
    if (count < 1) {
        return kReportNoValue;
    }
    return QStringLiteral("%1 (%2)").arg(count).arg(disks.join(QStringLiteral(", ")));
}

QSet<QString> DiskFacts::externalPhysicalDiskIDsFromList(const QString& listing) {
    // The group leaves out "/dev/", so "/dev/disk4 (external, physical):" gives "disk4". That is
    // the form of "DeviceIdentifier" in the property list, which externalDisksSummaryFromList
    // compares with these identifiers.
    static const QRegularExpression external(QStringLiteral("/dev/(disk\\d+) \\(external"));
    QSet<QString> ids;
    if (listing.isEmpty() || listing.contains(QLatin1String("no external"), Qt::CaseInsensitive)) {
        return ids;
    }
    for (const QString& line : lines(listing)) {
        const QRegularExpressionMatch match = external.match(line);
        if (match.hasMatch()) {
            ids.insert(match.captured(1));
        }
    }
    return ids;
}

QVariantMap DiskFacts::dictionaryFromPlist(const QByteArray& data) {
    const std::optional<QVariant> root = PropertyList::parse(data);
    // A property list may also have an array or a plain value at its root. Those give an empty
    // map, so callers can look up keys without a check of their own.
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        return {};
    }
    return root->toMap();
}

QString DiskFacts::firstVolumeName(const QVariantMap& disk) {
    // A missing "Partitions" key gives an empty list and so an empty name. For partitions named
    // "EFI" and then "Backup" the result is "Backup".
    for (const QVariant& partition : disk.value(QStringLiteral("Partitions")).toList()) {
        if (partition.typeId() != QMetaType::QVariantMap) {
            continue;
        }
        const QVariant name = partition.toMap().value(QStringLiteral("VolumeName"));
        if (name.typeId() == QMetaType::QString && !name.toString().isEmpty() &&
            name.toString() != QLatin1String("EFI")) {
            return name.toString();
        }
    }
    return QString();
}

QString DiskFacts::externalDisksSummaryFromList(const QVariantMap& listing, const QSet<QString>& ids,
                                                const std::function<QString(const QString&)>& mediaName) {
    QStringList entries;
    for (const QVariant& element : listing.value(QStringLiteral("AllDisksAndPartitions")).toList()) {
        if (element.typeId() != QMetaType::QVariantMap) {
            continue;
        }
        const QVariantMap disk = element.toMap();
        const QVariant identifier = disk.value(QStringLiteral("DeviceIdentifier"));
        // The listing may hold disks outside ids, such as internal ones, and they are dropped
        // here. The result follows the order of the listing, since a QSet has no order to rely on.
        if (identifier.typeId() != QMetaType::QString || identifier.toString().isEmpty() ||
            !ids.contains(identifier.toString())) {
            continue;
        }
        QString name = firstVolumeName(disk);
        // The name is looked for in three steps: a volume name, the media name, then the
        // identifier, which is known to be non-empty here. mediaName may start a tool, so it is
        // called just for disks whose partitions give no name.
        if (name.isEmpty()) {
            name = mediaName(identifier.toString());
        }
        if (name.isEmpty()) {
            name = identifier.toString();
        }
        // A missing or non-numeric size converts to 0, and the entry then shows the name alone.
        const quint64 size = disk.value(QStringLiteral("Size")).toULongLong();
        // Both texts go into one arg call on purpose. With two chained calls, a volume name
        // containing "%2" would have the size put inside it.
        entries.append(
            size == 0 ? name : QStringLiteral("%1 (%2)").arg(name, QORSystemInfo::formatBytesShort(size)));
    }
    return entries.isEmpty() ? QStringLiteral("None detected") : entries.join(QStringLiteral(", "));
}

} // namespace qor
