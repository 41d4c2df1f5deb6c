#include "AppKit/NSPasteboard.h"

#include <algorithm>
#include <map>

#include "AppKit/NSDragging.h"

std::shared_ptr<NSPasteboard> NSPasteboard::generalPasteboard() {
    return pasteboardWithName(NSPasteboardNameGeneral);
}

std::shared_ptr<NSPasteboard> NSPasteboard::pasteboardWithName(const NSPasteboardName& name) {
    // Never destroyed: pasteboards live as long as the process.
    static auto* boards = new std::map<NSPasteboardName, std::shared_ptr<NSPasteboard>>();
    auto& board = (*boards)[name];
    if (!board) board = std::make_shared<NSPasteboard>();
    return board;
}

long NSPasteboard::clearContents() {
    items_.clear();
    return ++changeCount_;
}

bool NSPasteboard::setString(std::string text, const NSPasteboardType& type) {
    if (items_.empty()) items_.push_back(std::make_shared<NSPasteboardItem>());
    return items_.front()->setStringForType(std::move(text), type);
}

std::optional<std::string> NSPasteboard::stringForType(const NSPasteboardType& type) const {
    for (const auto& item : items_)
        if (auto text = item->stringForType(type)) return text;
    return std::nullopt;
}

bool NSPasteboard::writeObjects(const std::vector<std::shared_ptr<NSPasteboardWriting>>& objects) {
    bool all = true;
    for (const auto& object : objects) {
        if (!object) {
            all = false;
            continue;
        }
        auto item = std::make_shared<NSPasteboardItem>();
        for (const auto& type : object->writableTypesForPasteboard(*this))
            if (auto value = object->pasteboardPropertyListForType(type)) item->setStringForType(std::move(*value), type);
        if (item->types().empty()) {
            all = false;
            continue;
        }
        items_.push_back(std::move(item));
    }
    return all;
}

std::vector<NSPasteboardType> NSPasteboard::types() const {
    std::vector<NSPasteboardType> all;
    for (const auto& item : items_)
        for (const auto& t : item->types())
            if (std::find(all.begin(), all.end(), t) == all.end()) all.push_back(t);
    return all;
}
