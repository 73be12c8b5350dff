#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

// One application's use during the week, as the weekly activity data lists it.
struct QORReporterAppUsageEntry {
    QString name;                            // display name of the application
    std::optional<QString> bundlePath;       // none when the system knows no application for it
    std::optional<QString> bundleIdentifier; // none on rows found through the metadata search
    double usageSeconds = 0;                 // seconds of use since the start of the week
    double barFraction = 0;                  // 0 to 1, relative to the largest row
    QString detailText;                      // "… this week", "Last used …" or "Recently used"
};

// What happened on this Mac during the current week (the day six days ago through today). Built
// on the reporter queue, handed to the report service as a value and never changed afterwards.
struct QORReporterSnapshot {
    QString dateRangeText;
    QString networkPeriodText;
    quint64 filesAddedCount = 0;
    quint64 filesRemovedCount = 0;
    QString filesAddedDeltaText;
    QString filesRemovedDeltaText;
    quint64 appsInstalledCount = 0;
    QString appsInstalledSummary;
    quint64 appsRemovedCount = 0;
    QString appsRemovedSummary;
    qint64 diskNetChangeBytes = 0;
    QList<double> diskDailyFractions; // seven, oldest day first
    QStringList diskDayLabels;        // seven narrow weekday labels, oldest first
    quint64 networkDownloadBytes = 0; // received since the machine started
    quint64 networkUploadBytes = 0;   // sent since the machine started
    QList<double> networkDailyDownloadFractions;
    QList<double> networkDailyUploadFractions;
    QStringList networkDayLabels;
    QVariantList topFolders; // always empty
    QList<QORReporterAppUsageEntry> appUsageEntries;
    bool isPartial = false;
};
