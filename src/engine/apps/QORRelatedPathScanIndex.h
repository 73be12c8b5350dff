#pragma once

#include "engine/apps/QORRelatedPathScanIndexFwd.h"

#include <QMap>
#include <QString>
#include <QStringList>

// The folders whose contents every related-path search looks through, listed once. Made by
// buildRelatedPathScanIndex and kept by the engine until an uninstall or an inventory reset
// drops it; never changed after it is made, so it is shared between threads as it stands.
struct QORRelatedPathScanIndex {
    // Entry name -> full path, for Library/Containers of the accessible home folder.
    QMap<QString, QString> containerPathsByName;
    // The same for Library/Group Containers.
    QMap<QString, QString> groupContainerPathsByName;
    // The entries of the user's Library/LaunchAgents, as full paths.
    QStringList launchAgentPaths;
    // The entries of the eight shared folders, folder by folder, as full paths.
    QStringList sharedMiscPaths;
    // Everything in the per-user temporary area down to a depth of 4, standardized.
    QStringList varFolderPaths;
};
