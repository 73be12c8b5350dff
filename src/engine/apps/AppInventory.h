#pragma once

#include "engine/apps/QORAppInventoryRecords.h"

#include <QVariantMap>

#include <functional>

namespace qor {

class AppInventoryPipeline;

// The internal steps of the application inventory of AppInventoryPipeline: discovery, the metadata
// pass, the size pass and the resume. Every step runs on the application-inventory queue, one
// job at a time in the order the jobs were queued; deliveries and notifications go to the main
// queue.
class AppInventory {
public:
    using Handler = std::function<void(const QORAppInventorySnapshot&)>;

    // Pauses after each record, so the passes leave the machine to the user.
    static constexpr double kMetadataPauseSeconds = 0.008;
    static constexpr double kSizePauseSeconds = 0.18;
    // Discovery reports after the first bundle and then every this many.
    static constexpr qsizetype kDiscoveryProgressInterval = 16;
    // The size pass reports every this many sizes computed.
    static constexpr quint64 kSizeProgressInterval = 10;

    explicit AppInventory(AppInventoryPipeline& pipeline) : pipeline_(pipeline) {}

    // Discovery of generation g: one lightweight record per bundle with throttled progress, the
    // complete snapshot stored and delivered, then the metadata and size passes.
    void runDiscovery(quint64 generation, const Handler& progress, const Handler& completion);
    // Icons, last-opened dates and architectures of every record in order; then the size pass.
    void runMetadataPass(const QORInstalledAppList& apps, quint64 generation);
    // Measures every record whose bundle size is not known yet, then re-sorts by size.
    void runSizePass(const QORInstalledAppList& apps, quint64 generation);
    // A resumed inventory: first the metadata of the records an earlier, cut-short metadata pass
    // did not reach, then the size pass.
    void runResume(const QORInstalledAppList& apps, quint64 generation);

    // By name, as the user's locale sorts names, case ignored (stable).
    static void sortByName(QORInstalledAppList& apps);
    // Larger bundles first; equal sizes by name as above (stable).
    static void sortBySize(QORInstalledAppList& apps);
    // Sets the total (bundle plus related bytes when loaded) from a measured bundle size.
    static void applyBundleSize(QORInstalledAppRecord& app, quint64 bundleBytes);

private:
    // Enriches the records the metadata pass has not reached; false when g went stale first.
    bool enrichDisplayMetadata(const QORInstalledAppList& apps, quint64 generation, bool onlyMissing);
    void refreshAfterMetadata(const QORInstalledAppList& apps);
    void postMetadataDidUpdate(const QVariantMap& userInfo = {});

    AppInventoryPipeline& pipeline_;
};

} // namespace qor
