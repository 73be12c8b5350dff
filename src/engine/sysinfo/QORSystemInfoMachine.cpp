// The façade's identity, machine state, storage and sizing operations: each one hands over to
// the machine's facts, the folder helpers or application discovery.

#include "engine/apps/ApplicationDiscovery.h"
#include "engine/sysinfo/FolderAccess.h"
#include "engine/sysinfo/MachineFacts.h"
#include "engine/sysinfo/QORSystemInfo.h"

// ----- Identity -----

QString QORSystemInfo::machineTitle() {
    // machine_ is used without a test, so it must be set before this or another call that goes
    // through it.
    return machine_->machineTitle();
}

QString QORSystemInfo::hardwareModelName() {
    return machine_->hardwareModelName();
}

QString QORSystemInfo::chipName() {
    return machine_->chipName();
}

QString QORSystemInfo::computerName() {
    return machine_->computerName();
}

QString QORSystemInfo::macOSVersionLine() {
    return machine_->macOSVersionLine();
}

QString QORSystemInfo::macOSMarketingNameForMajorVersion(qint64 majorVersion) {
    // Called on the class, not through machine_, so the name depends on the version number passed
    // in and not on this object.
    return qor::MachineFacts::macOSMarketingNameForMajorVersion(majorVersion);
}

QString QORSystemInfo::serialNumber() {
    return machine_->serialNumber();
}

QString QORSystemInfo::specsLine() {
    return machine_->specsLine();
}

QString QORSystemInfo::systemProfilerValueForKey(const QString& key) {
    return machine_->systemProfilerValueForKey(key);
}

QString QORSystemInfo::sysctlStringForName(const QString& name) {
    return machine_->sysctlStringForName(name);
}

// ----- State -----

QString QORSystemInfo::uptimeText() {
    // buildSnapshot() makes its first cancellation test after this returns, so a fetch cancelled
    // during the identity calls still runs up to here.
    return machine_->uptimeText();
}

// Gives two separate results: buildSnapshot() keeps the optional as the battery text and has the
// flag written straight into snapshot.hasBattery.
std::optional<QString> QORSystemInfo::batteryTextHasBattery(bool* hasBattery) {
    return machine_->batteryTextHasBattery(hasBattery);
}

void QORSystemInfo::bootVolumeUsageTotal(quint64* total, quint64* used, quint64* available) {
    machine_->bootVolumeUsageTotal(total, used, available);
}

// Has to run before storageCategoriesForUsedBytes() in a snapshot build, because that call takes
// its arguments from the storage fields of the same snapshot.
void QORSystemInfo::populateStorageMetrics(QORSystemSnapshot& snapshot) {
    machine_->populateStorageMetrics(snapshot);
}

void QORSystemInfo::populateMemoryMetrics(QORSystemSnapshot& snapshot) {
    machine_->populateMemoryMetrics(snapshot);
}

qint64 QORSystemInfo::cpuCoreCount() {
    return machine_->cpuCoreCount();
}

// Live samples call this on one global queue while an overview build may be using the same
// machine_ on another, so the two can overlap.
double QORSystemInfo::currentMemoryUsageFraction() {
    return machine_->currentMemoryUsageFraction();
}

QString QORSystemInfo::primaryNetworkInterfaceBSDName() {
    return machine_->primaryNetworkInterfaceBSDName();
}

QString QORSystemInfo::primaryNetworkInterfaceName() {
    return machine_->primaryNetworkInterfaceName();
}

void QORSystemInfo::networkByteCounts(quint64* inputBytes, quint64* outputBytes) {
    // Both pointers are handed on as given, with no null test here.
    machine_->networkByteCounts(inputBytes, outputBytes);
}

// ----- Storage and sizing -----

quint64 QORSystemInfo::directorySizeAtPath(const QString& path) {
    return folders_->directorySizeAtPath(path);
}

quint64 QORSystemInfo::fastFolderSizeAtFilePath(const QString& path) {
    return folders_->fastFolderSizeAtFilePath(path);
}

QStringList QORSystemInfo::directoryEntriesAtPath(const QString& path) {
    return folders_->directoryEntriesAtPath(path);
}

// Runs between two cancellation tests of buildSnapshot(), so a cancelled fetch still waits for the
// whole call.
QList<QORStorageCategory> QORSystemInfo::storageCategoriesForUsedBytes(quint64 usedBytes,
                                                                       quint64 totalBytes) {
    return machine_->storageCategoriesForUsedBytes(usedBytes, totalBytes);
}

// The result must be tested before use: collectApplicationBundlesUnderPath() gives up on a root
// when it is empty.
std::optional<QString> QORSystemInfo::directoryURLForScanRoot(const QString& path) const {
    return folders_->directoryURLForScanRoot(path);
}

qint64 QORSystemInfo::installedApplicationCount() {
    // Asks the same discovery_ object as topApplicationsBySize(), which buildSnapshot() calls
    // first.
    return discovery_->installedApplicationCount();
}

QList<QORAppUsageInfo> QORSystemInfo::topApplicationsBySize(qint64 limit) {
    // The signed limit is not range-checked here; buildSnapshot() passes 5.
    return discovery_->topApplicationsBySize(limit);
}
