#pragma once

#include <QString>

namespace qor::files {

// What the platform recorded about the program that brought a file in (downloaded or received
// it). Empty fields are unknown.
struct QuarantineProperties {
    QString agentName;             // the application that brought the file in
    QString agentBundleIdentifier; // its bundle identifier
    QString dataURL;               // where the file's data came from
};

// The item's quarantine properties: the agent name from its "com.apple.quarantine" attribute
// ("flags;time;agent;identifier", the third field), and the data's address from the
// "xdg.origin.url" attribute that desktop downloaders set (the place where Linux records it).
// Empty when the item has neither. A link is not followed. Any thread.
QuarantineProperties quarantinePropertiesOf(const QString& path);

} // namespace qor::files
