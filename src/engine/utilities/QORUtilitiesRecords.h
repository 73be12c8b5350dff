#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The result records of the utilities: plain values, read by the screens and the report.

enum QORStartupItemType : quint64 {
    QORStartupItemTypeLoginItem = 0,
    QORStartupItemTypeLaunchAgent = 1,
    QORStartupItemTypeLaunchDaemon = 2,
};

// One item that starts at login or boot.
struct QORStartupItemRecord {
    QString name;      // display name
    QString typeLabel; // "Launch Agent", "Launch Daemon" or "Login Item"
    QString impact;    // "High", "Medium" or "Low"
    QString path;      // the property list (agents, daemons) or the application (login items)
    quint64 itemType = QORStartupItemTypeLoginItem;
    QString itemIdentifier; // the launchd label, or the application's path
    bool canDisable = false;
};

// One application that can open a file type.
struct QORDefaultAppCandidate {
    QString name;
    QString bundleIdentifier;
    QImage icon; // null when there is none
};

// One file type's default application and the others that could open it.
struct QORDefaultAppRecord {
    QString extensionLabel;
    QString contentTypeUTI;
    QString currentAppName;
    QString currentBundleIdentifier;
    QImage currentAppIcon;
    QList<QORDefaultAppCandidate> candidates;
};

// One item in the user's Trash and where it came from.
struct QORTrashSourceRecord {
    QString fileName;
    QString originalLocation;
    QString deletedBy;
    QString trashPath;
};

// One standard folder of the home and its size.
struct QORDiskFolderRecord {
    QString name;
    QString path;
    quint64 bytes = 0;
};
