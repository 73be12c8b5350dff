/*
 * Builds the Linux ps arguments; "o" ends the bundled options because the column list is its
 * value.
 */
#include "platform/process/ProcessList.h"

namespace qor {

QStringList processListArguments() {
    return {QStringLiteral("-Aeo"), QStringLiteral("pid,pcpu,comm")};
}

} // namespace qor
