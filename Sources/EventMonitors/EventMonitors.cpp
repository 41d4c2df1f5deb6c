/*
 * Installs event monitors and records their tokens in a list attached to an owner object. Adding
 * goes to the platform first and then through addMonitors, which creates the list on first use.
 * Removal must reach both places: the platform, to stop the events, and the list, to let go of the
 * tokens.
 */
#include "EventMonitors/EventMonitors.h"

#include <algorithm>
#include <any>

namespace zr {
namespace {

// Its address is the attachment key; the value is not used.
const char kMonitorsKey = 0;

using TokenList = std::vector<MonitorToken>;

}  // namespace

MonitorToken addGlobalEventMonitor(NSObject& owner, NSEventMask mask, NSEvent::GlobalHandler handler) {
    auto token = NSEvent::addGlobalMonitorForEventsMatchingMask(mask, std::move(handler));
    addMonitor(owner, token);
    return token;
}

MonitorToken addLocalEventMonitor(NSObject& owner, NSEventMask mask, NSEvent::LocalHandler handler) {
    auto token = NSEvent::addLocalMonitorForEventsMatchingMask(mask, std::move(handler));
    addMonitor(owner, token);
    return token;
}

void addEventMonitor(NSObject& owner, NSEventMask mask, NSEvent::LocalHandler handler) {
    // The handler is copied into this closure first, because the local monitor below takes it by
    // move.
    auto global = NSEvent::addGlobalMonitorForEventsMatchingMask(
        mask, [handler](const std::shared_ptr<NSEvent>& event) {
            if (handler) handler(event);
        });
    auto local = NSEvent::addLocalMonitorForEventsMatchingMask(mask, std::move(handler));
    TokenList present;
    for (const auto& token : {global, local})
        if (token) present.push_back(token);
    addMonitors(owner, present);
}

void addMonitor(NSObject& owner, const MonitorToken& token) {
    if (token) addMonitors(owner, {token});
}

void addMonitors(NSObject& owner, const std::vector<MonitorToken>& tokens) {
    if (tokens.empty()) return;
    owner.updateAttachment(&kMonitorsKey, [&](std::any& value) {
        // The cast yields null for an empty slot, so a fresh list is put in place before
        // appending.
        if (!std::any_cast<TokenList>(&value)) value = TokenList{};
        auto& list = *std::any_cast<TokenList>(&value);
        list.insert(list.end(), tokens.begin(), tokens.end());
    });
}

void removeMonitor(NSObject& owner, const MonitorToken& token) {
    NSEvent::removeMonitor(token);
    TokenList removed;  // released after the store's lock
    owner.updateAttachment(&kMonitorsKey, [&](std::any& value) {
        auto* list = std::any_cast<TokenList>(&value);
        if (!list) return;
        // The tokens that stay keep their order. From {a, b, a}, removing a leaves {b} and moves
        // both copies out.
        auto kept = std::stable_partition(list->begin(), list->end(), [&](const auto& t) { return t != token; });
        removed.assign(kept, list->end());
        list->erase(kept, list->end());
    });
}

void removeAllMonitors(NSObject& owner) {
    TokenList tokens;
    owner.updateAttachment(&kMonitorsKey, [&](std::any& value) {
        // Swapping leaves an empty list attached, so eventMonitors then returns an empty list
        // rather than none. The platform calls run on the local copy, after the update has
        // finished.
        if (auto* list = std::any_cast<TokenList>(&value)) tokens.swap(*list);
    });
    for (const auto& token : tokens) NSEvent::removeMonitor(token);
}

std::optional<std::vector<MonitorToken>> eventMonitors(const NSObject& owner) {
    return owner.attachmentAs<TokenList>(&kMonitorsKey);
}

}  // namespace zr
