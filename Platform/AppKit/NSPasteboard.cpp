/*
 * Keeps one board per name and mirrors the general board's plain text to the installed clipboard.
 * A write first drops items that another program's copy has superseded, then changes items_, then
 * offers the resulting text. The ownership check has to come before the offer, because offering
 * takes the clipboard back. String reads go to the clipboard while another program owns it, and to
 * items_ otherwise.
 */
#include "AppKit/NSPasteboard.h"

#include <algorithm>
#include <map>

#include "AppKit/NSDragging.h"

std::shared_ptr<NSPasteboard> NSPasteboard::generalPasteboard() {
    return pasteboardWithName(NSPasteboardNameGeneral);
}

namespace {

NSPasteboardClipboard*& installedClipboard() {
    static NSPasteboardClipboard* clipboard = nullptr;
    return clipboard;
}

}  // namespace

std::shared_ptr<NSPasteboard> NSPasteboard::pasteboardWithName(const NSPasteboardName& name) {
    // Never destroyed: pasteboards live as long as the process.
    static auto* boards = new std::map<NSPasteboardName, std::shared_ptr<NSPasteboard>>();
    // Indexing adds a null slot for a name not seen before, which the branch below fills; later
    // calls with that name share the same board.
    auto& board = (*boards)[name];
    if (!board) {
        board = std::make_shared<NSPasteboard>();
        board->name_ = name;
    }
    return board;
}

// Only swaps the pointer: text already on the general board is not offered until the next write or
// clear.
void NSPasteboard::setClipboard(NSPasteboardClipboard* clipboard) { installedClipboard() = clipboard; }

NSPasteboardClipboard* NSPasteboard::clipboard() const {
    return name_ == NSPasteboardNameGeneral ? installedClipboard() : nullptr;
}

void NSPasteboard::offerToClipboard() const {
    if (auto* shared = clipboard()) shared->offer(ownString(NSPasteboardTypeString));
}

long NSPasteboard::clearContents() {
    items_.clear();
    // With no items left this offers no text, yet still takes the clipboard, so another program's
    // text stops being what the board reads.
    offerToClipboard();
    // Writing leaves the count alone; only clearing moves it, so the first clear answers 1.
    return ++changeCount_;
}

void NSPasteboard::forgetTakenContents() {
    // What another program took the clipboard from is no longer there to
    // add to.
    if (auto* shared = clipboard(); shared && !shared->isOwner()) items_.clear();
}

bool NSPasteboard::setString(std::string text, const NSPasteboardType& type) {
    forgetTakenContents();
    if (items_.empty()) items_.push_back(std::make_shared<NSPasteboardItem>());
    // Successive calls fill the same first item, so several types can describe one piece of
    // content.
    bool set = items_.front()->setStringForType(std::move(text), type);
    offerToClipboard();
    return set;
}

std::optional<std::string> NSPasteboard::ownString(const NSPasteboardType& type) const {
    for (const auto& item : items_)
        if (auto text = item->stringForType(type)) return text;
    return std::nullopt;
}

std::optional<std::string> NSPasteboard::stringForType(const NSPasteboardType& type) const {
    // Another program's clipboard holds text only.
    if (auto* shared = clipboard(); shared && !shared->isOwner())
        return type == NSPasteboardTypeString ? shared->text() : std::nullopt;
    return ownString(type);
}

bool NSPasteboard::writeObjects(const std::vector<std::shared_ptr<NSPasteboardWriting>>& objects) {
    forgetTakenContents();
    bool all = true;
    for (const auto& object : objects) {
        if (!object) {
            all = false;
            continue;
        }
        // Built apart from items_, so a writer that yields no value leaves no empty item behind.
        auto item = std::make_shared<NSPasteboardItem>();
        for (const auto& type : object->writableTypesForPasteboard(*this))
            if (auto value = object->pasteboardPropertyListForType(type)) item->setStringForType(std::move(*value), type);
        if (item->types().empty()) {
            all = false;
            continue;
        }
        // Goes after existing items, and ownString takes the first match: with "a" already there,
        // writing "b" still offers "a".
        items_.push_back(std::move(item));
    }
    offerToClipboard();
    return all;
}

std::vector<NSPasteboardType> NSPasteboard::types() const {
    // Items with types A, B and then B, C give A, B, C.
    std::vector<NSPasteboardType> all;
    for (const auto& item : items_)
        for (const auto& t : item->types())
            if (std::find(all.begin(), all.end(), t) == all.end()) all.push_back(t);
    return all;
}
