#pragma once

#include <QList>
#include <QVariantMap>

#include <optional>

namespace qor::host {

// One description per source of stored power (a system battery or a UPS), in the name order of
// /sys/class/power_supply, with the keys the callers know:
//   "Name"                the supply's folder name ("BAT0")
//   "Type"                "InternalBattery" for type Battery, "UPS" for type UPS
//   "Is Present"          bool: the "present" attribute, true when the kernel does not write it
//   "Current Capacity"    int percent: "capacity", else energy_now/energy_full, else
//                         charge_now/charge_full, rounded and kept within 0...100; left out
//                         when none of these can be read
//   "Max Capacity"        100
//   "Is Charging"         bool: status "Charging"
//   "Power Source State"  "AC Power" when the source is charging or a charger (Mains, USB,
//                         Wireless) is online; when no charger says whether it is online,
//                         "AC Power" unless the source is discharging; else "Battery Power"
// Chargers (Mains, USB, Wireless) hold no capacity and are not listed; neither are batteries
// of peripherals (scope "Device": mice, keyboards). A desktop gives an empty list; nullopt
// when the class folder cannot be listed. Safe from any thread; reading battery attributes
// can block briefly on the embedded controller.
std::optional<QList<QVariantMap>> powerSources();

} // namespace qor::host
