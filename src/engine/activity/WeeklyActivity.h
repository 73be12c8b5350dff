#pragma once

#include "engine/activity/QORReporterSnapshot.h"
#include "platform/services/MetadataSearch.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qor {

struct FileStatus;

// The internal steps of the weekly activity data that need no engine state: reading the
// installer log's tail, dating a bundle, turning store rows and metadata items into usage
// entries. The public operations of QORSystemInfo (QORSystemInfoReporter.cpp) call them. No
// state; any thread.
class WeeklyActivity {
public:
    // How much of the installer log's end is read and searched.
    static constexpr qint64 kInstallerLogTailBytes = 65536;
    // The Knowledge store's usage query; parameter 1 is the start instant in seconds since the
    // reference date (a double), parameter 2 the limit.
    static const QString& knowledgeUsageQuery();
    // Seconds since 1 January 2001 00:00:00 UTC, the reference date of the store's dates.
    static double secondsSinceReferenceDate(const QDateTime& instant);

    // The application names found removed in the tail of the installer log, once each in the order
    // they first appear. The tail is decoded from its first whole character (a cut through a
    // multi-byte character is passed over); a tail that is not UTF-8 from there on gives none.
    static QStringList removedApplicationNamesInLogTail(const QByteArray& tail);

    // Bar fractions relative to the largest row (at least 1 second), at most 1.
    static void setBarFractions(QList<QORReporterAppUsageEntry>& entries);

    // Usage entries from metadata-search results in their order, at most limit of them: only items
    // whose path has exactly the extension "app", each with the text of relativeDay for its
    // last-used date ("Last used …"), else "Recently used".
    static QList<QORReporterAppUsageEntry>
    entriesFromMetadataItems(const std::vector<MetadataItem>& items, qint64 limit,
                             const std::function<QString(const QDateTime&)>& relativeDay);
};

} // namespace qor
