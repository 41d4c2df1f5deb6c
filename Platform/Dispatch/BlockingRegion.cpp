#include "Dispatch/BlockingRegion.h"

#include "Dispatch/WorkerPool.h"

namespace {
// Only the outermost region of a thread counts: the thread blocks once.
thread_local int depth = 0;
}  // namespace

BlockingRegion::BlockingRegion() : counted_(depth++ == 0 && WorkerPool::isWorkerThread()) {
    if (counted_) WorkerPool::shared().workerBlocks();
}

BlockingRegion::~BlockingRegion() {
    --depth;
    if (counted_) WorkerPool::shared().workerUnblocks();
}
