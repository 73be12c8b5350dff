#pragma once

#include "platform/dispatch/DispatchQueue.h"
#include "platform/files/Folder.h"
#include "platform/files/Walker.h"

#include <functional>
#include <memory>

namespace qor {

// The one walk behind every folder size of the engine: the folder's own entries on the calling
// thread, its folders at every depth shared out among the sizing workers (a pool of their own, apart from
// the duplicate scan's hash workers), the sums added. The result is the sum one files::walk of
// the folder gives: the allocated blocks of every entry other than a folder (folders' own
// blocks are left out), links counted as themselves and never followed, hidden entries
// skipped, package contents counted, a file reached by two names counted twice.
class FolderSizing {
public:
    // More workers than cores, on purpose: a walk the caches do not hold waits on the disk's
    // metadata reads (a folder's entries, each entry's status), one at a time per worker, so the
    // count of workers bounds the reads in flight. On 15 cores, /usr with its caches dropped
    // took 0.65 s with 8 workers, 0.53 s with 16 and 0.51 s with 24. Warm, with the cores busy
    // elsewhere, the walk took 0.12 to 0.13 s with 16 against 0.10 to 0.13 s with 8 (24: 0.14 s).
    static constexpr int kSizingWorkerCount = 16;

    // An entry for which skip(entry) is true adds nothing, and neither does anything below it.
    // skip runs on the calling thread and on the sizing workers, often at the same time.
    static quint64 allocatedBytesBelow(const std::shared_ptr<const files::Folder>& folder,
                                       const std::function<bool(const files::WalkEntry&)>& skip = {});

    // Sizing worker index modulo kSizingWorkerCount: a serial queue
    // "rez.aderurivozad.sizing.<index>", made on first use.
    static DispatchQueuePtr sizingWorkerQueueForIndex(int index);
};

} // namespace qor
