#pragma once
// Pasteboards kept in this process: the general one that cut, copy and
// paste go through (what one text field copies, another pastes) and the one
// that drags carry. Items hold text by type; clearing starts a new
// generation (the change count). Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

using NSPasteboardType = std::string;
inline const NSPasteboardType NSPasteboardTypeString = "public.utf8-plain-text";
using NSPasteboardName = std::string;
inline const NSPasteboardName NSPasteboardNameGeneral = "Apple CFPasteboard general";
inline const NSPasteboardName NSPasteboardNameDrag = "Apple CFPasteboard drag";

class NSPasteboardItem;
class NSPasteboardWriting;

class NSPasteboard : public NSObject {
public:
    static std::shared_ptr<NSPasteboard> generalPasteboard();
    // The pasteboard of that name, made on first use.
    static std::shared_ptr<NSPasteboard> pasteboardWithName(const NSPasteboardName& name);
    std::string className() const override { return "NSPasteboard"; }

    // Empties the pasteboard and answers the new change count.
    long clearContents();
    long changeCount() const { return changeCount_; }
    // Adds `text` under `type` to the first item of the current contents.
    bool setString(std::string text, const NSPasteboardType& type);
    // The text of the first item that has `type`.
    std::optional<std::string> stringForType(const NSPasteboardType& type) const;
    // Adds one item per writer, with every type it can write; false when a
    // writer wrote nothing.
    bool writeObjects(const std::vector<std::shared_ptr<NSPasteboardWriting>>& objects);
    const std::vector<std::shared_ptr<NSPasteboardItem>>& pasteboardItems() const { return items_; }
    // The types of all items, each once, in the order first met.
    std::vector<NSPasteboardType> types() const;

private:
    long changeCount_ = 0;
    std::vector<std::shared_ptr<NSPasteboardItem>> items_;
};
