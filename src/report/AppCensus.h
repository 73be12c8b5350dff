#pragma once

#include "report/QORReportKinds.h"

#include <QString>

class QORSystemInfo;

namespace qor {

struct AppSignatureCounts;

// The census of the applications in the engine's three application folders: how many there are,
// how each is signed (on the code-signing stand-in), which are outdated and which changed last.
// Takes the engine for its application folders. Keeps no state; synchronous on the report
// service's queue.
class AppCensus {
public:
    explicit AppCensus(QORSystemInfo& engine) : engine_(engine) {}

    // Without signature checks.
    AppSignatureCounts installedAppSignatureCountsFast();
    // With every bundle's signature checked.
    AppSignatureCounts installedAppSignatureCounts();
    QORAppSignatureKind signatureKindForAppAtPath(const QString& path);

private:
    QORSystemInfo& engine_;
};

} // namespace qor
