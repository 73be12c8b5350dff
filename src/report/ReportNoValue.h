#pragma once

#include <QString>

namespace qor {
// What the report shows for a value nobody knows (U+2014 EM DASH): a nil row value, a fact no
// stage has gathered, a tool that gave no answer. Every text of the report that means "unknown"
// is this one.
inline const QString kReportNoValue = QStringLiteral("—");
} // namespace qor
