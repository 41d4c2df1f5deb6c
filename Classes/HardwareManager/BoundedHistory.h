#pragma once
// The readers' histories: oldest first, never longer than their limit.

#include <cstddef>
#include <deque>
#include <utility>

// Appends `value` and drops the oldest samples beyond `limit`.
template <class T>
void appendBounded(std::deque<T>& history, T value, std::size_t limit) {
    history.push_back(std::move(value));
    while (history.size() > limit) history.pop_front();
}
