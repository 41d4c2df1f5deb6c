#pragma once
// The general pasteboard that cut, copy and paste go through, kept in this
// process: what one text field copies, another pastes. Items are text by
// type; clearing starts a new generation (the change count). Main thread
// only.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSObject.h"

using NSPasteboardType = std::string;
inline const NSPasteboardType NSPasteboardTypeString = "public.utf8-plain-text";

class NSPasteboard : public NSObject {
public:
    static std::shared_ptr<NSPasteboard> generalPasteboard();
    std::string className() const override { return "NSPasteboard"; }

    // Empties the pasteboard and answers the new change count.
    long clearContents();
    long changeCount() const { return changeCount_; }
    // Adds `text` under `type` to the current contents.
    bool setString(std::string text, const NSPasteboardType& type);
    std::optional<std::string> stringForType(const NSPasteboardType& type) const;

private:
    long changeCount_ = 0;
    std::map<NSPasteboardType, std::string> items_;
};
