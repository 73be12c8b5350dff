#pragma once

#include <QStringList>

namespace qor {

// The arguments of "/bin/ps" that list every process in three columns: its id ("pid"), its CPU
// share in percent ("pcpu") and its bare command name, without a path ("comm"). macOS ps needs
// -c for the bare name; Linux ps prints it so already and refuses -c beside an output format.
QStringList processListArguments();

} // namespace qor
