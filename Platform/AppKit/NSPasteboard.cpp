#include "AppKit/NSPasteboard.h"

std::shared_ptr<NSPasteboard> NSPasteboard::generalPasteboard() {
    static const auto board = std::make_shared<NSPasteboard>();
    return board;
}

long NSPasteboard::clearContents() {
    items_.clear();
    return ++changeCount_;
}

bool NSPasteboard::setString(std::string text, const NSPasteboardType& type) {
    items_[type] = std::move(text);
    return true;
}

std::optional<std::string> NSPasteboard::stringForType(const NSPasteboardType& type) const {
    auto it = items_.find(type);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}
