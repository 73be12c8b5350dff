#pragma once

#include <QString>

namespace qor {

// Lookups in the text the system profiler prints: its data types one after the other, each
// under a heading at the start of a line ("Hardware:", "Graphics/Displays:", "Memory:",
// "NVMExpress:"), with indented "Key: value" lines below. Pure functions of the text; any thread.
class ProfilerText {
public:
    // Headings of the data types the report asks for.
    static inline const QString kHardware = QStringLiteral("Hardware:");
    static inline const QString kGraphicsDisplays = QStringLiteral("Graphics/Displays:");
    static inline const QString kMemory = QStringLiteral("Memory:");
    static inline const QString kNVMExpress = QStringLiteral("NVMExpress:");

    // The first line anywhere in the text that contains key + ":" (case-sensitive), split at
    // every ":", gives its last piece, untrimmed (" Apple M1"). "" when no line holds it.
    static QString valueForKey(const QString& text, const QString& key);

    // The same, limited to the lines of the data type under the heading (up to the next
    // heading). "" when the text has no such data type.
    static QString valueForKeyInDataType(const QString& text, const QString& heading, const QString& key);

    // The graphics processor's "Total Number of Cores:", read in the Graphics/Displays data type
    // (the hardware overview has a line with the same key for the CPU): the leading integer
    // of its value after trimming, 0 when there is none or no such line.
    static int gpuCoreCount(const QString& text);

    // The digits at the start of the text as a number ("8 (4 performance…)" gives 8); 0 when
    // it starts with no digit.
    static int leadingInteger(const QString& text);
};

} // namespace qor
