#pragma once
// Marks a stretch in which the calling thread waits for other work (a group
// or semaphore wait, a sync onto another queue, a sleep). On a worker of the
// shared pool, the pool stops counting that worker against its limit for the
// stretch, so that blocked work cannot keep the work it waits for from
// starting. Elsewhere, and when nested, it does nothing.

class BlockingRegion {
public:
    BlockingRegion();
    ~BlockingRegion();
    BlockingRegion(const BlockingRegion&) = delete;
    BlockingRegion& operator=(const BlockingRegion&) = delete;

private:
    bool counted_;
};
