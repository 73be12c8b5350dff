#pragma once

#include "engine/apps/QORAppInventoryRecordsFwd.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// Where an installed application came from.
enum QORInstalledAppSource : quint64 {
    QORInstalledAppSourceAppStore = 0,
    QORInstalledAppSourceDirect = 1,
    QORInstalledAppSourceSystem = 2,
};

// One file or folder that belongs to an application.
struct QORInstalledAppRelatedPath {
    QString path;
    QString displayPath;
    quint64 bytes = 0;
};

// One installed application. The inventory passes fill its fields in place on the
// application-inventory queue while the App Manage screen reads them on the main queue, so every
// field is read and written indivisibly under the record's own lock; records are shared through
// std::shared_ptr by every snapshot that lists them. Any thread.
class QORInstalledAppRecord {
public:
    QString name() const { return get(name_); }
    void setName(QString value) { set(name_, std::move(value)); }
    QString version() const { return get(version_); }
    void setVersion(QString value) { set(version_, std::move(value)); }
    QString buildVersion() const { return get(buildVersion_); }
    void setBuildVersion(QString value) { set(buildVersion_, std::move(value)); }
    QString bundleIdentifier() const { return get(bundleIdentifier_); }
    void setBundleIdentifier(QString value) { set(bundleIdentifier_, std::move(value)); }
    QString bundlePath() const { return get(bundlePath_); }
    void setBundlePath(QString value) { set(bundlePath_, std::move(value)); }
    QString developer() const { return get(developer_); }
    void setDeveloper(QString value) { set(developer_, std::move(value)); }
    QString category() const { return get(category_); }
    void setCategory(QString value) { set(category_, std::move(value)); }
    QString architectureLabel() const { return get(architectureLabel_); }
    void setArchitectureLabel(QString value) { set(architectureLabel_, std::move(value)); }
    QORInstalledAppSource source() const { return get(source_); }
    void setSource(QORInstalledAppSource value) { set(source_, value); }
    quint64 bundleSizeBytes() const { return get(bundleSizeBytes_); }
    void setBundleSizeBytes(quint64 value) { set(bundleSizeBytes_, value); }
    quint64 totalSizeBytes() const { return get(totalSizeBytes_); }
    void setTotalSizeBytes(quint64 value) { set(totalSizeBytes_, value); }
    std::optional<QDateTime> installedDate() const { return get(installedDate_); }
    void setInstalledDate(std::optional<QDateTime> value) { set(installedDate_, std::move(value)); }
    std::optional<QDateTime> lastOpenedDate() const { return get(lastOpenedDate_); }
    void setLastOpenedDate(std::optional<QDateTime> value) { set(lastOpenedDate_, std::move(value)); }
    QImage icon() const { return get(icon_); }
    void setIcon(QImage value) { set(icon_, std::move(value)); }
    QList<QORInstalledAppRelatedPath> relatedPaths() const { return get(relatedPaths_); }
    void setRelatedPaths(QList<QORInstalledAppRelatedPath> value) { set(relatedPaths_, std::move(value)); }
    bool relatedPathsLoaded() const { return get(relatedPathsLoaded_); }
    void setRelatedPathsLoaded(bool value) { set(relatedPathsLoaded_, value); }

    // Whether the metadata pass (or a resume finishing it) has reached this record: icon,
    // last-opened date and architecture have been looked up once.
    bool displayMetadataLoaded() const { return get(displayMetadataLoaded_); }
    void setDisplayMetadataLoaded(bool value) { set(displayMetadataLoaded_, value); }

    // Never opened, or last opened more than 30 days before now (the environment's clock).
    bool isUnused() const;

private:
    template <typename T> T get(const T& field) const {
        std::lock_guard guard(mutex_);
        return field;
    }
    template <typename T, typename V> void set(T& field, V&& value) {
        std::lock_guard guard(mutex_);
        field = std::forward<V>(value);
    }

    mutable std::mutex mutex_;
    QString name_, version_, buildVersion_, bundleIdentifier_, bundlePath_, developer_, category_,
        architectureLabel_;
    QORInstalledAppSource source_ = QORInstalledAppSourceDirect;
    quint64 bundleSizeBytes_ = 0, totalSizeBytes_ = 0;
    std::optional<QDateTime> installedDate_, lastOpenedDate_;
    QImage icon_;
    QList<QORInstalledAppRelatedPath> relatedPaths_;
    bool relatedPathsLoaded_ = false;
    bool displayMetadataLoaded_ = false;
};

// The application inventory at one stage. A value handed to the main queue; the list is its own,
// the records in it are shared with the engine's passes.
struct QORAppInventorySnapshot {
    QORInstalledAppList apps;
    quint64 scannedCount = 0;
    quint64 totalCount = 0;
    quint64 totalBytes = 0;
    double progress = 0;
    QString statusText;
    bool isComplete = false;
    bool isSizeCalculationComplete = false;
    std::optional<QDateTime> scanDate;
};

// Posted on the main queue after the metadata pass and at the steps of the size pass.
inline const QString QORAppInventoryMetadataDidUpdateNotification =
    QStringLiteral("QORAppInventoryMetadataDidUpdateNotification");
// User-info key, true when the records were put in a new order (the end of the size pass).
inline const QString QORAppInventorySortOrderChanged = QStringLiteral("QORAppInventorySortOrderChanged");
