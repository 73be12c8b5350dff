#pragma once

#include <QByteArray>
#include <QString>

namespace qor {

// How much of a main executable the architecture label reads: a universal header and its table
// of architectures lie before the first slice, which starts on a page boundary, so the first
// 4 KiB hold every entry of a real file. Entries that would lie beyond are not looked at.
inline constexpr qint64 kExecutableHeaderReadBytes = 4096;

// The architecture label of an executable from its first bytes (a thin 32- or 64-bit Mach-O
// header, or a universal header, in either byte order): "Intel & Apple Silicon", "Apple
// Silicon", "Intel", or "—" for anything else. `fileSize` is the whole file's length, which
// bounds the entries a universal header may claim. Any thread.
QString architectureLabelForExecutableHeader(const QByteArray& header, quint64 fileSize);

} // namespace qor
