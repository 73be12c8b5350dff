#pragma once

#include <QString>

// One slice of the used storage of the boot volume: "Apps", "Media", "Documents" or
// "System & Other", with the palette key of its colour.
struct QORStorageCategory {
    QString name;
    quint64 bytes = 0;
    QString colorKey;
};
