#pragma once

#include <QtGlobal>

// How an installed application is signed, as the application census counts it.
enum QORAppSignatureKind : qint64 {
    QORAppSignatureKindUnsigned = 0,  // no valid signature
    QORAppSignatureKindApple = 1,     // in the system folders, or signed as "com.apple."…
    QORAppSignatureKindDeveloper = 2, // any other valid signature
};

// The level of the memory pressure (qor::MemoryStats::pressureLevel).
enum QORMemoryPressureLevel : qint64 {
    QORMemoryPressureLevelNormal = 0,
    QORMemoryPressureLevelFair = 1,
    QORMemoryPressureLevelWarning = 2,
    QORMemoryPressureLevelCritical = 3,
};
