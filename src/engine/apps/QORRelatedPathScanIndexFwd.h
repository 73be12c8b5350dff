#pragma once

#include <memory>

// The related-path scan index by name, and the shared pointer it travels in; the index itself is
// in QORRelatedPathScanIndex.h.
struct QORRelatedPathScanIndex;

using QORRelatedPathScanIndexPtr = std::shared_ptr<const QORRelatedPathScanIndex>;
