/*
 * Supplies the stateless steps of the weekly activity data: the usage query and the time base its
 * parameter needs, the search for removed applications in a piece of log, and the shaping of usage
 * rows. Rows that carry real usage times get their bars scaled against each other by
 * setBarFractions. Rows made from metadata items have no times, so they leave here with a fixed
 * bar and a text instead.
 */
#include "engine/activity/WeeklyActivity.h"

#include "platform/files/FilePaths.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>

namespace qor {

namespace {

// UTF-8 continuation bytes (10xxxxxx) never start a character; a character has at most three.
qsizetype leadingContinuationBytes(const QByteArray& bytes) {
    qsizetype count = 0;
    // The size test comes before the byte is read, so an empty or very short tail is fine. The
    // count never exceeds the size, which the slice in removedApplicationNamesInLogTail needs.
    while (count < 3 && count < bytes.size() && (static_cast<uchar>(bytes.at(count)) & 0xC0) == 0x80) {
        ++count;
    }
    return count;
}

std::optional<QString> strictUtf8(QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end an error too, instead of keeping it for a next
    // call. The error is asked for only after the conversion to QString has run.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

const QString& WeeklyActivity::knowledgeUsageQuery() {
    static const QString query = QStringLiteral(
        "SELECT ZVALUESTRING, SUM(ZENDDATE - ZSTARTDATE) FROM ZOBJECT WHERE ZSTREAMNAME = '/app/usage' AND "
        "ZSTARTDATE >= ? GROUP BY ZVALUESTRING ORDER BY 2 DESC LIMIT ?");
    return query;
}

double WeeklyActivity::secondsSinceReferenceDate(const QDateTime& instant) {
    // Midnight UTC on 2 January 2001 gives 86400.0; earlier instants than the reference give
    // negative numbers.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return static_cast<double>(reference.msecsTo(instant)) / 1000.0;
}

QStringList WeeklyActivity::removedApplicationNamesInLogTail(const QByteArray& tail) {
    const std::optional<QString> text =
        strictUtf8(QByteArrayView(tail).sliced(leadingContinuationBytes(tail)));
    if (!text) {
        return {};
    }
    // The shortest match is taken, so a line "Removed One.app and Two.app" yields only "One".
    static const QRegularExpression removed(QStringLiteral("Removed\\s+(.+?)\\.app"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const QStringView line : QStringView(*text).split(QLatin1Char('\n'))) {
        // A cheap test that spares most lines the copy and the pattern; it must ignore case just
        // as the pattern does.
        if (!line.contains(QLatin1String("Removed"), Qt::CaseInsensitive)) {
            continue;
        }
        const QRegularExpressionMatch match = removed.match(line.toString());
        const QString name = match.hasMatch() ? match.captured(1) : QString();
        if (!name.isEmpty() && !names.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

void WeeklyActivity::setBarFractions(QList<QORReporterAppUsageEntry>& entries) {
    // Starting at 1 rules out a division by zero when no row has any time. Rows of 3600 and 900
    // seconds get 1.0 and 0.25.
    double largest = 1.0;
    for (const QORReporterAppUsageEntry& entry : entries) {
        largest = std::max(largest, entry.usageSeconds);
    }
    for (QORReporterAppUsageEntry& entry : entries) {
        entry.barFraction = std::min(1.0, entry.usageSeconds / largest);
    }
}

QList<QORReporterAppUsageEntry>
WeeklyActivity::entriesFromMetadataItems(const std::vector<MetadataItem>& items, qint64 limit,
                                         const std::function<QString(const QDateTime&)>& relativeDay) {
    QList<QORReporterAppUsageEntry> entries;
    for (const MetadataItem& item : items) {
        // The limit counts accepted entries, not items looked at, so skipped items use up none of
        // it.
        if (entries.size() >= limit) {
            break;
        }
        if (item.path.isEmpty() || files::pathExtension(item.path) != QLatin1String("app")) {
            continue;
        }
        QORReporterAppUsageEntry entry;
        entry.bundlePath = item.path;
        entry.name = files::deletingPathExtension(files::lastPathComponent(item.path));
        entry.usageSeconds = 0;
        entry.detailText = item.lastUsedDate && item.lastUsedDate->isValid()
                               ? QStringLiteral("Last used ") + relativeDay(*item.lastUsedDate)
                               : QStringLiteral("Recently used");
        entry.barFraction = 0.2;
        entries.append(entry);
    }
    return entries;
}

} // namespace qor
