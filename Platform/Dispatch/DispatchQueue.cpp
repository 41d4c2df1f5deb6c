/*
 * Forms the common front of the queues: it drops empty blocks and null items, then hands the rest
 * to the subclass through enqueue or runSync. Work items are wrapped in blocks that call perform,
 * and positive delays go through DispatchTimers. The static main-queue calls forward to the one
 * MainQueue.
 */
#include "Dispatch/DispatchQueue.h"

#include <array>
#include <sys/syscall.h>
#include <unistd.h>

#include "Dispatch/DispatchContext.h"
#include "Dispatch/DispatchTimers.h"
#include "Dispatch/MainQueue.h"
#include "Dispatch/SerialQueue.h"

namespace {
const char* globalLabel(DispatchQoS qos) {
    switch (qos) {
        case DispatchQoS::background: return "global.background-qos";
        case DispatchQoS::utility: return "global.utility-qos";
        case DispatchQoS::default_: return "global.default-qos";
        case DispatchQoS::userInitiated: return "global.user-initiated-qos";
        case DispatchQoS::userInteractive: return "global.user-interactive-qos";
        case DispatchQoS::unspecified: return "global.unspecified-qos";
    }
    return "global.default-qos";
}
}  // namespace

// Linux gives a process's first thread an id equal to the process id.
bool IsMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

std::shared_ptr<DispatchQueue> DispatchQueue::main() { return MainQueue::shared(); }

std::shared_ptr<DispatchQueue> DispatchQueue::global(DispatchQoS qos) {
    // Made once, never destroyed (blocks may still run while the process exits).
    static auto* queues = [] {
        auto* all = new std::array<std::shared_ptr<DispatchQueue>, 6>();
        // The index is the enumerator's value, background 0 to unspecified 5. Adding or reordering
        // classes must keep the values consecutive from 0 and match the 6 here and in the array
        // type.
        for (int i = 0; i < 6; ++i) {
            auto qos = static_cast<DispatchQoS>(i);
            (*all)[i] = std::make_shared<ConcurrentQueue>(globalLabel(qos), qos);
        }
        return all;
    }();
    return (*queues)[static_cast<int>(qos)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::create(std::string label, DispatchQoS qos, Attributes attributes) {
    if (attributes == Attributes::concurrent) return std::make_shared<ConcurrentQueue>(std::move(label), qos);
    return std::make_shared<SerialQueue>(std::move(label), qos);
}

bool DispatchQueue::isMain() const { return this == MainQueue::shared().get(); }

void DispatchQueue::async(Block block) {
    if (!block) return;
    enqueue(std::move(block));
}

void DispatchQueue::async(const std::shared_ptr<DispatchWorkItem>& item) {
    if (!item) return;
    enqueue([item] { item->perform(); });
}

void DispatchQueue::sync(const Block& block) {
    if (!block) return;
    runSync(block);
}

void DispatchQueue::asyncAfter(double seconds, Block block) {
    if (!block) return;
    // The negated test also sends NaN down the immediate path, along with 0 and negative delays.
    if (!(seconds > 0)) {
        async(std::move(block));
        return;
    }
    // shared_from_this needs a queue already owned by a shared_ptr, as create and global make it.
    DispatchTimers::shared().schedule(seconds, shared_from_this(), std::move(block));
}

void DispatchQueue::asyncAfter(double seconds, const std::shared_ptr<DispatchWorkItem>& item) {
    if (!item) return;
    asyncAfter(seconds, [item] { item->perform(); });
}

// The main queue is judged by thread, so it is current there even between blocks. Other queues are
// searched for in the whole stack: with A below B on it, both report true.
bool DispatchQueue::isCurrent() const {
    if (isMain()) return IsMainThread();
    return dispatch_context::contains(this);
}

std::string DispatchQueue::currentLabel() {
    // The stack is asked before the thread, so a main thread running another queue's block reports
    // that queue's label.
    if (const DispatchQueue* queue = dispatch_context::innermost()) return queue->label();
    if (IsMainThread()) return MainQueue::shared()->label();
    return {};
}

int DispatchQueue::drainMainQueue() { return IsMainThread() ? MainQueue::shared()->drain() : 0; }

bool DispatchQueue::mainQueueHasWork() { return MainQueue::shared()->hasWork(); }

void DispatchQueue::setMainQueueWakeHandler(std::function<void()> wake) {
    MainQueue::shared()->setWakeHandler(std::move(wake));
}

void DispatchQueue::setMainLoopRunner(std::function<void()> runner) {
    MainQueue::shared()->setRunner(std::move(runner));
}

void DispatchQueue::dispatchMain() { MainQueue::shared()->park(); }
