/*
 * Works out the report's diagnostic rows from data that callers pass in: crash and panic counts,
 * boot timing, browser extensions and system extensions. The functions run no tool and keep no
 * state; even the current time is an argument. For boot timing, bootToLoginSeconds estimates the
 * time to login, and bootMetrics takes such a figure, adds an estimate for the login items and
 * compares the total with an earlier one.
 */
#include "report/DiagnosticFacts.h"

#include "platform/files/FilePaths.h"
#include "platform/formatting/Formatting.h"
#include "report/ReportNoValue.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace qor {
namespace {

constexpr qint64 kSevenDaysSeconds = 604800;
constexpr qint64 kNinetyDaysSeconds = 7776000;

// A count and its names: "0", else "N (a, b)".
QString countWithNames(qint64 count, const QStringList& names) {
    if (count == 0) {
        return QStringLiteral("0");
    }
    // The count can be higher than the number of names: crashSummary stops at a few names but
    // counts on, so five crashes read "5 (a, b, c)".
    return QStringLiteral("%1 (%2)").arg(count).arg(names.join(QStringLiteral(", ")));
}

QString seconds(double value) {
    return QString::asprintf("%.1f s", value);
}

QString namesSummary(const QStringList& names) {
    if (names.isEmpty()) {
        return QStringLiteral("None detected");
    }
    return QStringLiteral("%1 extensions (%2…)")
        .arg(names.size())
        .arg(names.mid(0, 2).join(QStringLiteral(", ")));
}

} // namespace

CrashStats DiagnosticFacts::crashSummary(const QList<ReportEntry>& entries, const QDateTime& now) {
    const QDateTime weekBound = now.addSecs(-kSevenDaysSeconds);
    const QDateTime panicBound = now.addSecs(-kNinetyDaysSeconds);
    qint64 crashes = 0, hung = 0, kernel = 0, sleep = 0, gpu = 0;
    QStringList crashNames, hungNames;
    QDateTime lastPanic;
    for (const ReportEntry& entry : entries) {
        if (!entry.modified.isValid()) {
            continue;
        }
        const QString lower = entry.name.toLower();
        const bool isPanic = lower.contains(QLatin1String("panic"));
        // These tests are not exclusive: a recent "panic-gpu.ips" counts as a crash, a kernel
        // panic and a GPU panic. The bound itself is included.
        if (entry.modified >= weekBound) {
            if (lower.endsWith(QLatin1String(".crash")) || lower.endsWith(QLatin1String(".ips"))) {
                ++crashes;
                if (crashNames.size() < 3) {
                    crashNames.append(files::deletingPathExtension(entry.name));
                }
            }
            if (lower.contains(QLatin1String("hang"))) {
                ++hung;
                if (hungNames.size() < 2) {
                    hungNames.append(entry.name);
                }
            }
            if (isPanic) {
                ++kernel;
                sleep += lower.contains(QLatin1String("sleep")) ? 1 : 0;
                gpu += lower.contains(QLatin1String("gpu")) ? 1 : 0;
            }
        }
        // Panics look back 90 days, outside the week's test, so a panic from 30 days ago sets the
        // date while the kernel count stays 0. The newest one wins whatever the order of the
        // entries.
        if (isPanic && entry.modified >= panicBound && (!lastPanic.isValid() || entry.modified > lastPanic)) {
            lastPanic = entry.modified;
        }
    }
    CrashStats stats;
    stats.crashes = crashes;
    stats.crashDetail = countWithNames(crashes, crashNames);
    stats.hung = hung;
    stats.hungDetail = countWithNames(hung, hungNames);
    stats.kernel = QString::number(kernel);
    stats.sleep = QString::number(sleep);
    stats.gpu = QString::number(gpu);
    stats.lastPanic = lastPanic.isValid()
                          ? format::dateStyle(lastPanic, format::DateStyle::Medium, format::DateStyle::None)
                          : QStringLiteral("None in 90 days");
    return stats;
}

double DiagnosticFacts::bootToLoginSeconds(const std::optional<QDateTime>& bootTime, const QDateTime& now) {
    if (!bootTime || !bootTime->isValid()) {
        return 12.0;
    }
    const double uptime = static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0 -
                          static_cast<double>(bootTime->toSecsSinceEpoch());
    if (uptime < 5.0) {
        return uptime;
    }
    // An estimate from uptime, not a measurement: 600 s gives 600 * 0.015 + 10 = 19 s, and from
    // about 2333 s on the result stays at 45 s.
    return std::min(std::max(uptime * 0.015 + 10.0, 8.0), 45.0);
}

BootMetrics DiagnosticFacts::bootMetrics(double bootSeconds, const QList<QORStartupItemRecord>& items,
                                         double earlierTotalDesktopSeconds) {
    const auto loginItems = std::count_if(items.cbegin(), items.cend(), [](const QORStartupItemRecord& item) {
        return item.itemType == QORStartupItemTypeLoginItem;
    });
    // Each login item is taken as 0.9 s on top of a base of 1.5 s: four items give 5.1 s, and with
    // 19 s of boot the total is 24.1 s.
    const double login = 0.9 * static_cast<double>(loginItems) + 1.5;
    const double total = bootSeconds + login;
    const double previous = earlierTotalDesktopSeconds;
    BootMetrics metrics;
    metrics.bootToLogin = seconds(bootSeconds);
    metrics.loginRuntime = seconds(login);
    metrics.totalDesktop = seconds(total);
    metrics.totalDesktopSeconds = total;
    metrics.deltaText = QStringLiteral("No prior data");
    // Zero or less means no earlier figure, and deltaSeconds is then not set here. Against an
    // earlier 22.0 s, a total of 24.1 s reads "+2.1 s slower"; a change under 0.2 s still goes
    // into deltaSeconds, though the text calls it not significant.
    if (previous > 0) {
        const double delta = total - previous;
        metrics.deltaSeconds = delta;
        if (std::fabs(delta) < 0.2) {
            metrics.deltaText = QStringLiteral("No significant change");
        } else if (delta > 0) {
            metrics.deltaText = QString::asprintf("+%.1f s slower", delta);
        } else {
            metrics.deltaText = QString::asprintf("%.1f s faster", std::fabs(delta));
        }
    }
    return metrics;
}

BrowserExtensions DiagnosticFacts::browserExtensionDetails(const QStringList& safari,
                                                           const QStringList& chrome) {
    // Only the Chrome names are tested, and an empty name counts as suspicious too.
    const auto suspicious = std::count_if(chrome.cbegin(), chrome.cend(), [](const QString& name) {
        return name.isEmpty() || name.toLower().contains(QLatin1String("unknown"));
    });
    BrowserExtensions extensions;
    extensions.safari = namesSummary(safari);
    extensions.chrome = namesSummary(chrome);
    extensions.suspicious =
        suspicious == 0 ? QStringLiteral("0") : QStringLiteral("%1 (review recommended)").arg(suspicious);
    return extensions;
}

std::optional<QString> DiagnosticFacts::chromeManifestName(const QByteArray& manifest) {
    const QJsonDocument document = QJsonDocument::fromJson(manifest);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue name = document.object().value(QLatin1String("name"));
    if (!name.isString()) {
        return std::nullopt;
    }
    // An empty name is returned as a found one; nullopt is kept for a manifest that does not parse
    // or has no text name.
    return name.toString();
}

SystemExtensions DiagnosticFacts::systemExtensionDetailsFromList(const QString& output) {
    qint64 active = 0, blocked = 0;
    QStringList providers;
    // Each line is tested three times on its own, so one line can add to the active count, the
    // blocked count and the providers.
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("enabled"), Qt::CaseInsensitive)) {
            ++active;
        }
        if (line.contains(QLatin1String("terminated waiting to uninstall"), Qt::CaseInsensitive) ||
            line.contains(QLatin1String("waiting for user"), Qt::CaseInsensitive)) {
            ++blocked;
        }
        const qsizetype parenthesis = line.indexOf(QLatin1Char('('));
        if (parenthesis >= 0) {
            const QString provider = line.left(parenthesis).trimmed();
            // Keeps the first four different names of at least three characters: "Acme Filter
            // (1.0)" gives "Acme Filter".
            if (provider.size() >= 3 && providers.size() < 4 && !providers.contains(provider)) {
                providers.append(provider);
            }
        }
    }
    SystemExtensions extensions;
    extensions.active = QStringLiteral("%1 active").arg(active);
    extensions.providers = providers.isEmpty() ? kReportNoValue : providers.join(QStringLiteral(", "));
    extensions.blocked = QString::number(blocked);
    return extensions;
}

} // namespace qor
