/*
 * Stores pasteboard text by type and runs a drag from its first move to the drop. Each move finds
 * the destination anew, compares it with the remembered one and sends exit, enter or update
 * accordingly; the masked answer decides whether endAt() drops. Window and destination are held
 * weakly, so either may vanish during the drag.
 */
#include "AppKit/NSDragging.h"

#include <algorithm>

#include "AppKit/NSView.h"
#include "AppKit/NSWindow.h"

bool NSPasteboardItem::setStringForType(std::string text, const NSPasteboardType& type) {
    // types_ and values_ are parallel arrays, so an index in one is valid in the other. Setting a
    // known type again replaces its text and keeps its position.
    auto it = std::find(types_.begin(), types_.end(), type);
    if (it != types_.end()) {
        values_[static_cast<std::size_t>(it - types_.begin())] = std::move(text);
    } else {
        types_.push_back(type);
        values_.push_back(std::move(text));
    }
    return true;
}

std::optional<std::string> NSPasteboardItem::stringForType(const NSPasteboardType& type) const {
    auto it = std::find(types_.begin(), types_.end(), type);
    if (it == types_.end()) return std::nullopt;
    return values_[static_cast<std::size_t>(it - types_.begin())];
}

NSDraggingSession::NSDraggingSession(const std::shared_ptr<NSWindow>& window, std::shared_ptr<NSPasteboard> pasteboard,
                                     std::weak_ptr<NSObject> source, NSDragOperation mask)
    : window_(window), info_(std::make_shared<NSDraggingInfo>(std::move(pasteboard), std::move(source), mask)) {}

std::shared_ptr<NSView> NSDraggingSession::destinationAt(CGPoint windowPoint) const {
    auto window = window_.lock();
    if (!window || !window->contentView()) return nullptr;
    auto types = info_->draggingPasteboard()->types();
    // Climbs from the hit view to its ancestors; the first with a matching type wins.
    for (auto view = window->contentView()->hitTest(windowPoint); view; view = view->superview()) {
        for (const auto& t : view->registeredDraggedTypes())
            if (std::find(types.begin(), types.end(), t) != types.end()) return view;
    }
    return nullptr;
}

void NSDraggingSession::movedTo(CGPoint windowPoint) {
    if (ended_) return;
    // Set before the callbacks, which may read the location.
    info_->setDraggingLocation(windowPoint);
    auto now = destinationAt(windowPoint);
    auto before = destination_.lock();
    if (now != before) {
        if (before) before->draggingExited(info_);
        destination_ = now;
        operation_ = now ? now->draggingEntered(info_) : NSDragOperationNone;
    } else if (now) {
        operation_ = now->draggingUpdated(info_);
    }
    // Keeps only operations the source allows: an answer of copy and move, 17, under a copy-only
    // mask of 1 becomes 1.
    operation_ &= info_->draggingSourceOperationMask();
}

bool NSDraggingSession::endAt(CGPoint windowPoint) {
    if (ended_) return false;
    // Brings destination and operation up to date for the drop point. It must precede setting
    // ended_, after which movedTo() returns at once.
    movedTo(windowPoint);
    ended_ = true;
    auto destination = destination_.lock();
    destination_.reset();
    if (!destination) return false;
    if (operation_ == NSDragOperationNone) {
        // This view was entered but no operation was agreed, so it gets an exit to balance the
        // enter.
        destination->draggingExited(info_);
        return false;
    }
    return destination->performDragOperation(info_);
}
