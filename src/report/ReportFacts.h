#pragma once

#include <QString>

#include <optional>

// The facts of the report in the groups that one step gathers: the context's (filled by the
// gathering stages) and the system extensions (found at every build). A text that nothing has
// filled yet is absent (nullopt), and each section builder shows its fallback text for it; a
// number that every reader takes as 0 when it is absent simply starts at 0.

namespace qor {

// The census of the installed applications (fast counts first, then full ones).
struct AppSignatureCounts {
    std::optional<QString> total; // the bundles counted, as decimal text
    quint64 apple = 0;
    quint64 dev = 0;
    quint64 unsignedCount = 0;     // no valid signature
    quint64 outdated = 0;          // unchanged for more than a year
    std::optional<QString> recent; // the three most recently changed bundles

    bool operator==(const AppSignatureCounts&) const = default;
};

// The memory figures of the machine, each as the row shows it.
struct MemoryStats {
    std::optional<QString> pressure; // "Fair (60%)"
    qint64 pressureLevel = 0;        // a QORMemoryPressureLevel
    std::optional<QString> app;
    std::optional<QString> wired;
    std::optional<QString> compressed;
    std::optional<QString> swap;

    bool operator==(const MemoryStats&) const = default;
};

// The crash and panic reports of the diagnostic report folders.
struct CrashStats {
    qint64 crashes = 0; // in the last seven days
    qint64 hung = 0;
    std::optional<QString> crashDetail; // "N (a, b, c)"
    std::optional<QString> hungDetail;
    std::optional<QString> kernel;
    std::optional<QString> sleep;
    std::optional<QString> gpu;
    std::optional<QString> lastPanic; // a date, or "None in 90 days"

    bool operator==(const CrashStats&) const = default;
};

// The traffic of the last seven days and the application used longest.
struct NetworkWeek {
    std::optional<QString> download;
    std::optional<QString> upload;
    std::optional<QString> topApp;
    std::optional<QString> topDomain;

    bool operator==(const NetworkWeek&) const = default;
};

// The estimate from boot to desktop, compared with an earlier boot's.
struct BootMetrics {
    std::optional<QString> bootToLogin; // "15.8 s"
    std::optional<QString> loginRuntime;
    std::optional<QString> totalDesktop;
    double totalDesktopSeconds = 0;
    std::optional<QString> deltaText;
    double deltaSeconds = 0; // later than the earlier boot when positive

    bool operator==(const BootMetrics&) const = default;
};

// The health of the disks: the light form leaves the slow checks for the complete report.
struct DiskHealth {
    std::optional<QString> internalSMART;
    std::optional<QString> externalSMART;
    std::optional<QString> apfsHealth;
    std::optional<QString> diskErrors;
    std::optional<QString> wearLevel;

    bool operator==(const DiskHealth&) const = default;
};

// The browsers' extensions.
struct BrowserExtensions {
    std::optional<QString> safari;
    std::optional<QString> chrome;
    std::optional<QString> suspicious; // "0", else a count with a note

    bool operator==(const BrowserExtensions&) const = default;
};

// The system extensions the extension tool lists.
struct SystemExtensions {
    std::optional<QString> active;    // "N active"
    std::optional<QString> providers; // up to four names
    std::optional<QString> blocked;   // a count

    bool operator==(const SystemExtensions&) const = default;
};

} // namespace qor
