#pragma once

#include <QString>

// An application as the overview lists it among the largest ones.
struct QORAppUsageInfo {
    QString name;          // the bundle's file name without its extension
    QString bundlePath;    // standardised path of the bundle
    quint64 sizeBytes = 0; // allocated size of the bundle; 0 when not measured
    double cpuUsage = 0;   // always 0
};
