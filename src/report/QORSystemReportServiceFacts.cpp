// The façade's facts of the report: launch and services, the boot metrics file, the network
// week, the applications and memory, crash reports, disk health and extensions, devices and
// disks. Each one hands over to the object that gathers that group, or to its parsers.

#include "report/AppCensus.h"
#include "report/BootMetricsFile.h"
#include "report/DeviceFacts.h"
#include "report/DeviceProbes.h"
#include "report/DiagnosticProbes.h"
#include "report/DiskProbes.h"
#include "report/LaunchFacts.h"
#include "report/LaunchProbes.h"
#include "report/MemoryProbes.h"
#include "report/NetworkProbes.h"
#include "report/QORSystemReportService.h"
#include "report/ReportFacts.h"

using qor::DeviceFacts;
using qor::LaunchFacts;

// ----- Launch, service and network facts -----

QString QORSystemReportService::loginItemsSummary(const StartupItems& items) const {
    // LaunchFacts is called by class name, so no member of this object takes part. The text is
    // worked out from the items handed in, and the caller has to gather them first.
    return LaunchFacts::loginItemsSummary(items);
}

QString QORSystemReportService::slowStartupItem(const StartupItems& items) const {
    return LaunchFacts::slowStartupItem(items);
}

// Shares itemCountSummary with the agent version below; the item type passed is the one
// difference. A change of wording in that helper therefore reaches both rows.
QString QORSystemReportService::launchDaemonCountSummaryFromItems(const StartupItems& items) const {
    return LaunchFacts::itemCountSummary(items, QORStartupItemTypeLaunchDaemon);
}

// The agent half of the pair: the same list can be passed to both methods, since the type argument
// picks which items count.
QString QORSystemReportService::launchAgentCountSummaryFromItems(const StartupItems& items) const {
    return LaunchFacts::itemCountSummary(items, QORStartupItemTypeLaunchAgent);
}

QString QORSystemReportService::thirdPartyServicesSummary(const StartupItems& items) const {
    return LaunchFacts::thirdPartyServicesSummary(items);
}

QString QORSystemReportService::launchRecommendation(const StartupItems& items) const {
    return LaunchFacts::launchRecommendation(items);
}

// Goes through launch_ and takes no item list, unlike the summaries above. launch_ must be set
// before the call, because nothing here checks it.
qint64 QORSystemReportService::legacyStartupItemsCount() {
    return launch_->legacyStartupItemsCount();
}

QString QORSystemReportService::highCPUServiceSummary() {
    return launch_->highCPUServiceSummary();
}

QString QORSystemReportService::legacyKextCountSummary() {
    return launch_->legacyKextCountSummary();
}

QString QORSystemReportService::firewallStatus() {
    return launch_->firewallStatus();
}

QString QORSystemReportService::vpnUsageSummary() {
    return launch_->vpnUsageSummary();
}

QString QORSystemReportService::wifiQualitySummary() {
    return launch_->wifiQualitySummary();
}

// Differs from launchDaemonCountSummaryFromItems in its source: this one asks launch_ instead of
// counting a list from the caller. The two need not give the same number.
QString QORSystemReportService::launchDaemonCountSummary() {
    return launch_->launchDaemonCountSummary();
}

QString QORSystemReportService::launchAgentCountSummary() {
    return launch_->launchAgentCountSummary();
}

// ----- Boot metrics file -----

QString QORSystemReportService::metricsPath() const {
    // The path comes from the same object that loads and saves the file, so that all three work on
    // one location.
    return bootMetricsFile_->metricsPath();
}

// Const, so a previous figure can be read through a const service. The result has the type that
// bootMetricsWithStartupItems takes as its previousMetrics.
QVariantMap QORSystemReportService::loadPreviousBootMetrics() const {
    return bootMetricsFile_->loadPreviousBootMetrics();
}

// Returns nothing, so a caller cannot learn from this call whether the figures reached the disk.
// Code that depends on them has to load them again.
void QORSystemReportService::persistBootMetrics(const qor::BootMetrics& metrics) {
    bootMetricsFile_->persistBootMetrics(metrics);
}

// ----- Network week -----

qor::NetworkWeek QORSystemReportService::networkSevenDayTotalsFromHistory(
    const QVariantList& history, const std::shared_ptr<const QORReporterSnapshot>& weekly) {
    // The weekly snapshot is shared and const: it is passed on by reference, so ownership stays
    // with the caller and the totals cannot change it through this pointer.
    return network_->networkSevenDayTotalsFromHistory(history, weekly);
}

// Anything that looks up a day in the history should build its key here rather than format the
// date itself, so that one object decides how a day is written.
QString QORSystemReportService::historyDayKeyForDate(const QDateTime& date) const {
    return network_->historyDayKeyForDate(date);
}

// One of two separate routes to the top app. This façade does not go on to the usage fallback when
// the answer is empty, so a caller that wants both has to ask twice.
QVariantMap QORSystemReportService::topNetworkAppFromKnowledgeSinceDays(qint64 days) {
    return network_->topNetworkAppFromKnowledgeSinceDays(days);
}

// Takes the same days argument and returns the same map type as the knowledge route, so a caller
// can swap one for the other. The value of days is passed on unchecked.
QVariantMap QORSystemReportService::topNetworkAppFromUsageFallbackSinceDays(qint64 days) {
    return network_->topNetworkAppFromUsageFallbackSinceDays(days);
}

// Hands back a reference, not a copy, and needs no network_ object. The string behind it belongs
// to NetworkProbes and has to outlive each use of the reference.
const QString& QORSystemReportService::topNetworkAppQuery() {
    return qor::NetworkProbes::topNetworkAppQuery();
}

// ----- Applications and memory -----

qor::AppSignatureCounts QORSystemReportService::installedAppSignatureCountsFast() {
    // Returns the same type as installedAppSignatureCounts, so callers can switch between the two
    // without other changes. Which one runs is the caller's choice; nothing here falls back from
    // one to the other.
    return apps_->installedAppSignatureCountsFast();
}

qor::AppSignatureCounts QORSystemReportService::installedAppSignatureCounts() {
    return apps_->installedAppSignatureCounts();
}

QORAppSignatureKind QORSystemReportService::signatureKindForAppAtPath(const QString& path) {
    return apps_->signatureKindForAppAtPath(path);
}

// Takes no readings from the caller, whereas memoryStatsFrom below is given them as arguments.
qor::MemoryStats QORSystemReportService::memoryStats() {
    return memory_->memoryStats();
}

// The arithmetic half, callable with made-up readings and without memory_. The statistics and the
// swap usage may each be absent; the empty optionals are passed on as they are, so MemoryProbes
// decides what a failed reading turns into.
qor::MemoryStats
QORSystemReportService::memoryStatsFrom(const std::optional<qor::host::MemoryStatistics>& statistics,
                                        quint64 physicalMemoryBytes,
                                        const std::optional<qor::host::SwapUsage>& swap) {
    return qor::MemoryProbes::memoryStatsFrom(statistics, physicalMemoryBytes, swap);
}

// ----- Crash reports, disk health, boot time and extensions -----

qor::CrashStats QORSystemReportService::crashReportSummary() {
    return diagnostics_->crashReportSummary();
}

// The light and the full check return the same DiskHealth type, so the result does not say which
// of them produced it. A caller that cares has to remember which one it asked.
qor::DiskHealth QORSystemReportService::diskHealthInfoLight() {
    return diagnostics_->diskHealthInfoLight();
}

qor::DiskHealth QORSystemReportService::diskHealthInfo() {
    return diagnostics_->diskHealthInfo();
}

// A bare double leaves no separate state for "unknown" in the type, unlike the optional results
// elsewhere in this class.
double QORSystemReportService::estimatedBootToLoginSeconds() {
    return diagnostics_->estimatedBootToLoginSeconds();
}

// The previous metrics are an argument and are not loaded here. Call loadPreviousBootMetrics first
// and pass its map, which may be empty.
qor::BootMetrics QORSystemReportService::bootMetricsWithStartupItems(const StartupItems& items,
                                                                     const QVariantMap& previousMetrics) {
    return diagnostics_->bootMetricsWithStartupItems(items, previousMetrics);
}

qor::BrowserExtensions QORSystemReportService::browserExtensionDetails() {
    return diagnostics_->browserExtensionDetails();
}

QStringList QORSystemReportService::safariExtensionNames() {
    return diagnostics_->safariExtensionNames();
}

QStringList QORSystemReportService::chromeExtensionNames() {
    return diagnostics_->chromeExtensionNames();
}

qor::SystemExtensions QORSystemReportService::systemExtensionDetails() {
    return diagnostics_->systemExtensionDetails();
}

// ----- USB and Thunderbolt devices -----

QString QORSystemReportService::usbDevicesSummaryCombined() {
    return devices_->usbDevicesSummaryCombined();
}

QString QORSystemReportService::thunderboltDevicesSummaryFromJSON() {
    return devices_->thunderboltDevicesSummaryFromJSON();
}

// The list is changed in place. DeviceFacts does the work without devices_, so the same rule can
// serve labels from any of the USB sources below.
void QORSystemReportService::appendUniqueLabel(const QString& label, QStringList& labels) {
    DeviceFacts::appendUniqueLabel(label, labels);
}

QStringList QORSystemReportService::usbDeviceLabelsFromIORegistry() {
    return devices_->usbDeviceLabelsFromIORegistry();
}

// Results come back through the labels argument, so one list can be carried through several calls
// with different class names. The caller owns the list and decides what it holds at the start.
void QORSystemReportService::collectUSBDeviceLabelsFromIOServiceClass(const QString& className,
                                                                      QStringList& labels) {
    devices_->collectUSBDeviceLabelsFromIOServiceClass(className, labels);
}

// The caller reads the product and vendor first and passes them in, either of them empty when the
// registry has no such value. The service number is only passed along here, so the caller keeps
// responsibility for it.
bool QORSystemReportService::shouldSkipUSBRegistryDevice(quint32 service,
                                                         const std::optional<QString>& product,
                                                         const std::optional<QVariant>& vendorID) {
    return devices_->shouldSkipUSBRegistryDevice(service, product, vendorID);
}

// Takes a list of keys and returns a plain string, while ioRegistryObjectForService takes one key
// and returns an optional. Use the latter where an absent property must be told apart from an
// empty one.
QString QORSystemReportService::ioRegistryStringForService(quint32 service, const QStringList& keys) {
    return devices_->ioRegistryStringForService(service, keys);
}

std::optional<QVariant> QORSystemReportService::ioRegistryObjectForService(quint32 service,
                                                                           const QString& key) {
    return devices_->ioRegistryObjectForService(service, key);
}

QStringList QORSystemReportService::usbDeviceLabelsFromMountedVolumes() {
    return devices_->usbDeviceLabelsFromMountedVolumes();
}

QStringList QORSystemReportService::usbDeviceLabelsFromDiskutil() {
    return devices_->usbDeviceLabelsFromDiskutil();
}

// Works from the name alone and needs no registry handle, so it can also be applied to a name that
// was read earlier.
QString QORSystemReportService::usbManufacturerFromRegistryName(const QString& name) {
    return DeviceFacts::usbManufacturerFromRegistryName(name);
}

QStringList QORSystemReportService::usbDeviceLabelsFromProfilerJSON() {
    return devices_->usbDeviceLabelsFromProfilerJSON();
}

QStringList QORSystemReportService::usbDeviceLabelsFromProfilerText() {
    return devices_->usbDeviceLabelsFromProfilerText();
}

// Here the output list comes first and the input second, the reverse of appendUniqueLabel and
// collectUSBDeviceLabelsFromIOServiceClass.
void QORSystemReportService::collectUSBDeviceLabels(QStringList& labels, const QVariantList& items) {
    DeviceFacts::collectUSBDeviceLabels(labels, items);
}

QString QORSystemReportService::usbDeviceLabelFromEntry(const QVariantMap& entry) {
    return DeviceFacts::usbDeviceLabelFromEntry(entry);
}

bool QORSystemReportService::isUSBProfilerEntryBuiltIn(const QVariantMap& entry) {
    return DeviceFacts::isUSBProfilerEntryBuiltIn(entry);
}

// The output list comes first here too. The node is a QJsonObject, whereas the USB helpers above
// take Qt variant maps and lists, so the two kinds of parsed data cannot be mixed.
void QORSystemReportService::collectThunderboltDeviceNames(QStringList& names, const QJsonObject& node) {
    DeviceFacts::collectThunderboltDeviceNames(names, node);
}

// ----- Volumes and disks -----

bool QORSystemReportService::isUserVisibleExternalVolumeURL(const std::optional<QString>& volume) {
    // The volume is optional, so a caller can pass on a lookup that found nothing without testing
    // it first.
    return disks_->isUserVisibleExternalVolumeURL(volume);
}

QStringList QORSystemReportService::userVisibleExternalVolumeURLs() {
    return disks_->userVisibleExternalVolumeURLs();
}

QString QORSystemReportService::displayNameForVolumeURL(const QString& volume) {
    return disks_->displayNameForVolumeURL(volume);
}

// The size is a plain unsigned number, so the type has no room for a failure beside a real
// capacity.
quint64 QORSystemReportService::totalCapacityForVolumeURL(const QString& volume) {
    return disks_->totalCapacityForVolumeURL(volume);
}

// One of two external disk summaries: this one starts from mounted volumes,
// externalDisksSummaryFromPlist does not take that route. Choosing between them is left to the
// caller.
QString QORSystemReportService::externalDisksSummaryFromMountedVolumes() {
    return disks_->externalDisksSummaryFromMountedVolumes();
}

QSet<QString> QORSystemReportService::externalPhysicalDiskIDs() {
    return disks_->externalPhysicalDiskIDs();
}

QString QORSystemReportService::externalDisksSummaryFromPlist() {
    return disks_->externalDisksSummaryFromPlist();
}

QVariantMap QORSystemReportService::diskUtilListPlist() {
    return disks_->diskUtilListPlist();
}

// The identifier is handed on unchanged, with no test for an empty string at this level. The same
// holds for the media name, SMART and wear level calls below.
QVariantMap QORSystemReportService::diskInfoPlistForDisk(const QString& identifier) {
    return disks_->diskInfoPlistForDisk(identifier);
}

QString QORSystemReportService::mediaNameForDisk(const QString& identifier) {
    return disks_->mediaNameForDisk(identifier);
}

QString QORSystemReportService::smartStatusForDisk(const QString& identifier) {
    return disks_->smartStatusForDisk(identifier);
}

QString QORSystemReportService::smartStatusForExternalDisks() {
    return disks_->smartStatusForExternalDisks();
}

QString QORSystemReportService::wearLevelForDisk(const QString& identifier) {
    return disks_->wearLevelForDisk(identifier);
}

QString QORSystemReportService::apfsHealthSummary() {
    return disks_->apfsHealthSummary();
}

QString QORSystemReportService::apfsContainersSummary() {
    return disks_->apfsContainersSummary();
}

QString QORSystemReportService::mountedVolumesSummary() {
    return disks_->mountedVolumesSummary();
}

// Const, unlike the other disk calls here, so it can be used through a const service. The result
// is text ready for a report row, not a number to calculate with, and days is passed on without a
// range check.
QString QORSystemReportService::diskErrorCountLastDays(qint64 days) const {
    return disks_->diskErrorCountLastDays(days);
}
