#pragma once
// Dragging inside this program: what a drag carries (pasteboard writers),
// what a destination learns of it (the dragging information) and the
// session that a source runs while the button is held, which finds the
// destination under the pointer (the innermost view registered for one of
// the pasteboard's types) and tells it as the drag enters, moves, leaves
// and drops. Drags between programs are not carried. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppKit/NSPasteboard.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSObject.h"

class NSView;
class NSWindow;

using NSDragOperation = unsigned long;
inline constexpr NSDragOperation NSDragOperationNone = 0;
inline constexpr NSDragOperation NSDragOperationCopy = 1;
inline constexpr NSDragOperation NSDragOperationLink = 2;
inline constexpr NSDragOperation NSDragOperationGeneric = 4;
inline constexpr NSDragOperation NSDragOperationPrivate = 8;
inline constexpr NSDragOperation NSDragOperationMove = 16;
inline constexpr NSDragOperation NSDragOperationDelete = 32;
inline constexpr NSDragOperation NSDragOperationEvery = ~0UL;

// Something that can put itself on a pasteboard as one item.
class NSPasteboardWriting {
public:
    virtual ~NSPasteboardWriting() = default;
    virtual std::vector<NSPasteboardType> writableTypesForPasteboard(const NSPasteboard& pasteboard) const = 0;
    virtual std::optional<std::string> pasteboardPropertyListForType(const NSPasteboardType& type) const = 0;
};

// One item of a pasteboard: text by type.
class NSPasteboardItem : public NSObject, public NSPasteboardWriting {
public:
    std::string className() const override { return "NSPasteboardItem"; }
    bool setStringForType(std::string text, const NSPasteboardType& type);
    std::optional<std::string> stringForType(const NSPasteboardType& type) const;
    const std::vector<NSPasteboardType>& types() const { return types_; }

    std::vector<NSPasteboardType> writableTypesForPasteboard(const NSPasteboard&) const override { return types_; }
    std::optional<std::string> pasteboardPropertyListForType(const NSPasteboardType& type) const override {
        return stringForType(type);
    }

private:
    std::vector<NSPasteboardType> types_;
    std::vector<std::string> values_;
};

// What a destination is told of the drag over it.
class NSDraggingInfo : public NSObject {
public:
    NSDraggingInfo(std::shared_ptr<NSPasteboard> pasteboard, std::weak_ptr<NSObject> source, NSDragOperation mask)
        : pasteboard_(std::move(pasteboard)), source_(std::move(source)), mask_(mask) {}
    std::string className() const override { return "NSDraggingInfo"; }
    const std::shared_ptr<NSPasteboard>& draggingPasteboard() const { return pasteboard_; }
    std::shared_ptr<NSObject> draggingSource() const { return source_.lock(); }
    NSDragOperation draggingSourceOperationMask() const { return mask_; }
    // The pointer in the destination window's coordinates.
    CGPoint draggingLocation() const { return location_; }
    void setDraggingLocation(CGPoint p) { location_ = p; }
    NSInteger numberOfValidItemsForDrop() const { return static_cast<NSInteger>(pasteboard_->pasteboardItems().size()); }

private:
    std::shared_ptr<NSPasteboard> pasteboard_;
    std::weak_ptr<NSObject> source_;
    NSDragOperation mask_;
    CGPoint location_{};
};

// A drag in progress within one window, driven by the source's dragged and
// released events.
class NSDraggingSession : public NSObject {
public:
    NSDraggingSession(const std::shared_ptr<NSWindow>& window, std::shared_ptr<NSPasteboard> pasteboard,
                      std::weak_ptr<NSObject> source, NSDragOperation mask);
    std::string className() const override { return "NSDraggingSession"; }
    const std::shared_ptr<NSDraggingInfo>& draggingInfo() const { return info_; }

    // The pointer moved to `windowPoint`: the destinations left and entered
    // are told, the one still under it is updated.
    void movedTo(CGPoint windowPoint);
    // The button went up at `windowPoint`: the destination performs the
    // drop when it accepted the last move. Answers whether it did.
    bool endAt(CGPoint windowPoint);
    // The operation the current destination last answered.
    NSDragOperation currentOperation() const { return operation_; }

private:
    std::shared_ptr<NSView> destinationAt(CGPoint windowPoint) const;

    std::weak_ptr<NSWindow> window_;
    std::shared_ptr<NSDraggingInfo> info_;
    std::weak_ptr<NSView> destination_;
    NSDragOperation operation_ = NSDragOperationNone;
    bool ended_ = false;
};
