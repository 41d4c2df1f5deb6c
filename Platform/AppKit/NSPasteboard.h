#pragma once
// Pasteboards kept in this process: the general one that cut, copy and
// paste go through (what one text field copies, another pastes) and the one
// that drags carry. Items hold text by type; clearing starts a new
// generation (the change count). When the window system shares a clipboard
// between programs, it stands behind the general pasteboard's text: what
// is written there is offered to other programs, and while another program
// holds the clipboard, its text is what the general pasteboard reads.
// Main thread only.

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

// The clipboard other programs share, as a window system provides it.
class NSPasteboardClipboard {
public:
    virtual ~NSPasteboardClipboard() = default;
    // Takes the clipboard, offering `text` (none: nothing) to other
    // programs until one of them takes it.
    virtual void offer(std::optional<std::string> text) = 0;
    // Whether the clipboard still holds what this process offered.
    virtual bool isOwner() const = 0;
    // The text another program holds on the clipboard; none when nobody
    // holds text there or its holder does not answer in time.
    virtual std::optional<std::string> text() = 0;
};

class NSPasteboard : public NSObject {
public:
    static std::shared_ptr<NSPasteboard> generalPasteboard();
    // The pasteboard of that name, made on first use.
    static std::shared_ptr<NSPasteboard> pasteboardWithName(const NSPasteboardName& name);
    // Puts `clipboard` behind the general pasteboard; null leaves it to
    // this process alone. The caller keeps it alive until it takes it back.
    static void setClipboard(NSPasteboardClipboard* clipboard);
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
    // The clipboard behind this pasteboard, if any.
    NSPasteboardClipboard* clipboard() const;
    // Offers the text now written to the clipboard behind, if any.
    void offerToClipboard() const;
    void forgetTakenContents();
    std::optional<std::string> ownString(const NSPasteboardType& type) const;

    NSPasteboardName name_;
    long changeCount_ = 0;
    std::vector<std::shared_ptr<NSPasteboardItem>> items_;
};
