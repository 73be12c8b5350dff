#pragma once

#include <QList>
#include <QtGlobal>

#include <memory>

// The application-inventory records by name, and the aliases they travel under: enough for a
// header that only passes them along. QORAppInventoryRecords.h defines them.
enum QORInstalledAppSource : quint64;
struct QORInstalledAppRelatedPath;
class QORInstalledAppRecord;
struct QORAppInventorySnapshot;

using QORInstalledAppRecordPtr = std::shared_ptr<QORInstalledAppRecord>;
using QORInstalledAppList = QList<QORInstalledAppRecordPtr>;
