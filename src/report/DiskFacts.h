#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace qor {

// What the disk rows of the report say, worked out from the disk tool's output. Nothing here
// runs anything, keeps state or fails: output that is empty, truncated or not the tool's gives
// the row's text for nothing found. Any thread.
class DiskFacts {
public:
    // The trimmed text after the last ":" of the first line holding "SMART Status": "✓ value"
    // for a verified or unsupported status, else the value; "—" without such a line.
    static QString smartStatusFromInfo(const QString& info);
    // "—" when the listing says "no external" (any case) or is empty (nothing was checked),
    // else "✓ Verified".
    static QString externalSmartFromList(const QString& listing);
    // The untrimmed text after the last ":" of the first line holding "percentage used" or
    // "available spare" (any case); "—" without one.
    static QString wearLevelFromInfo(const QString& info);
    // The trimmed text after the last ":" of the first "Device / Media Name:" line; "".
    static QString mediaNameFromInfo(const QString& info);
    // "⚠ Check required" when the listing holds "error" (any case), "—" when it is empty
    // (nothing was checked), else "✓ Healthy".
    static QString apfsHealthFromList(const QString& listing);
    // "N (disk3, …)" over the lines holding "Container " and "disk"; "—" for none.
    static QString apfsContainersFromList(const QString& listing);
    // The identifiers of the "/dev/diskN (external" lines; empty for "no external" or nothing.
    static QSet<QString> externalPhysicalDiskIDsFromList(const QString& listing);
    // The root dictionary of a property list; empty for anything else.
    static QVariantMap dictionaryFromPlist(const QByteArray& data);
    // The first partition's "VolumeName" that is neither empty nor "EFI"; "".
    static QString firstVolumeName(const QVariantMap& disk);
    // "name (size)" of each listed disk among ids; mediaName gives the name of a disk whose
    // partitions name none. "None detected" for none.
    static QString externalDisksSummaryFromList(const QVariantMap& listing, const QSet<QString>& ids,
                                                const std::function<QString(const QString&)>& mediaName);
};

} // namespace qor
