/*
 * Describes batteries and UPS units from the attribute files of /sys/class/power_supply in two
 * passes. The first pass builds a description for each stored-power source and gathers from the
 * chargers whether one is online. The second adds "Power Source State", which has to wait because
 * a charger may come after a battery in the folder's order.
 */
#include "platform/host/PowerSources.h"

#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/host/HostFiles.h"

#include <algorithm>
#include <cmath>

namespace qor::host {

using detail::readHostAttribute;
using detail::readHostNumber;

namespace {

QString classFolder() {
    return QStringLiteral("/sys/class/power_supply/");
}

// The prefix test takes in the kernel's finer USB types, such as "USB_C" and "USB_PD".
bool isCharger(const QByteArray& type) {
    return type == "Mains" || type == "USB" || type.startsWith("USB_") || type == "Wireless";
}

// The charge in percent from the supply's figures; nullopt when none can be read.
std::optional<int> capacityPercent(const QString& folder) {
    // The cap is applied before the cast, so a huge figure cannot overflow the int.
    if (const auto capacity = readHostNumber(folder + QStringLiteral("capacity"))) {
        return static_cast<int>(std::min<quint64>(*capacity, 100));
    }
    // Both figures must come from the same pair, as energy and charge are in different units. A
    // pair with a missing figure or a full value of 0 is passed over for the next. For example,
    // 30000000 of 45000000 is 66.67 percent and gives 67.
    for (const auto& [now, full] :
         {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
        const auto current = readHostNumber(folder + QLatin1String(now));
        const auto maximum = readHostNumber(folder + QLatin1String(full));
        if (current && maximum && *maximum > 0) {
            const double percent = 100.0 * static_cast<double>(*current) / static_cast<double>(*maximum);
            return static_cast<int>(std::lround(std::min(percent, 100.0)));
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QList<QVariantMap>> powerSources() {
    const auto names = detail::listHostFolder(classFolder());
    if (!names) {
        return std::nullopt;
    }
    // The raw status is kept beside the description because the second pass needs it and it is not
    // among the published keys.
    struct Source {
        QVariantMap description;
        QByteArray status;
    };
    QList<Source> sources;
    std::optional<bool> chargerOnline; // unknown until a charger says whether it is online
    for (const QString& name : *names) {
        if (!files::isSingleNameComponent(name)) {
            continue;
        }
        const QString folder = classFolder() + name + QLatin1Char('/');
        const QByteArray type = readHostAttribute(folder + QStringLiteral("type")).value_or(QByteArray());
        if (isCharger(type)) {
            if (const auto online = readHostNumber(folder + QStringLiteral("online"))) {
                // One online charger is enough: offline then online gives true, and a later
                // offline one leaves it true. A charger whose "online" cannot be read changes
                // nothing, so the value can stay unknown.
                chargerOnline = chargerOnline.value_or(false) || *online != 0;
            }
            continue;
        }
        // A missing scope is nullopt, which does not equal "Device", so a battery without that
        // attribute is listed.
        if ((type != "Battery" && type != "UPS") ||
            readHostAttribute(folder + QStringLiteral("scope")) == QByteArray("Device")) {
            continue;
        }
        Source source{{}, readHostAttribute(folder + QStringLiteral("status")).value_or(QByteArray())};
        QVariantMap& description = source.description;
        description.insert(QStringLiteral("Name"), name);
        description.insert(QStringLiteral("Type"),
                           type == "Battery" ? QStringLiteral("InternalBattery") : QStringLiteral("UPS"));
        description.insert(QStringLiteral("Is Present"),
                           readHostNumber(folder + QStringLiteral("present")).value_or(1) != 0);
        if (const auto percent = capacityPercent(folder)) {
            description.insert(QStringLiteral("Current Capacity"), *percent);
        }
        description.insert(QStringLiteral("Max Capacity"), 100);
        description.insert(QStringLiteral("Is Charging"), source.status == "Charging");
        sources.append(source);
    }
    QList<QVariantMap> descriptions;
    for (Source& source : sources) {
        const bool charging = source.status == "Charging";
        // Charging wins even when the chargers say they are offline. Otherwise a known charger
        // state decides over the status: "Full" with an offline charger gives "Battery Power",
        // while "Full" with no charger reporting gives "AC Power".
        const bool onAC = charging || (chargerOnline ? *chargerOnline : source.status != "Discharging");
        source.description.insert(QStringLiteral("Power Source State"),
                                  onAC ? QStringLiteral("AC Power") : QStringLiteral("Battery Power"));
        descriptions.append(source.description);
    }
    return descriptions;
}

} // namespace qor::host
