/*
 * Keeps a per-thread stack of queues, pushed and popped by QueueScope, so scopes must end in
 * reverse order on the thread that opened them.
 */
#include "Dispatch/DispatchContext.h"

#include <vector>

namespace dispatch_context {
namespace {
thread_local std::vector<const DispatchQueue*> tStack;
}

QueueScope::QueueScope(const DispatchQueue* queue) { tStack.push_back(queue); }

QueueScope::~QueueScope() { tStack.pop_back(); }

const DispatchQueue* innermost() { return tStack.empty() ? nullptr : tStack.back(); }

bool contains(const DispatchQueue* queue) {
    for (const DispatchQueue* entry : tStack) {
        if (entry == queue) return true;
    }
    return false;
}

}  // namespace dispatch_context
