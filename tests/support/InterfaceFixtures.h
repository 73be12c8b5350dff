#pragma once

#include "platform/host/NetworkInterfaces.h"

#include <QString>

namespace qor::test {

// The link-layer entry of an interface that is up and running, with its byte counters, as the
// address list gives it.
inline qor::host::InterfaceAddress linkWithCounters(const QString& name, quint64 inputBytes,
                                                    quint64 outputBytes) {
    qor::host::InterfaceAddress entry;
    entry.name = name;
    entry.family = qor::host::AddressFamily::LinkLayer;
    entry.up = entry.running = entry.hasStatistics = true;
    entry.inputBytes = inputBytes;
    entry.outputBytes = outputBytes;
    return entry;
}

} // namespace qor::test
