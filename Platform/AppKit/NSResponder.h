#pragma once
// The chain of objects that receive events: each event message does nothing
// but hand the event to the next responder, so an object overrides what it
// handles and everything else travels up (view, superview, ..., window).
// Main thread only.

#include <memory>

#include "AppKit/NSEvent.h"
#include "Foundation/NSObject.h"

class NSResponder : public NSObject {
public:
    std::string className() const override { return "NSResponder"; }

    virtual std::shared_ptr<NSResponder> nextResponder() const { return nextResponder_.lock(); }
    virtual void setNextResponder(const std::shared_ptr<NSResponder>& next) { nextResponder_ = next; }

    virtual bool acceptsFirstResponder() { return false; }
    // Asked when this responder is about to become / stop being the window's
    // first responder; false refuses.
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    virtual void mouseDown(const std::shared_ptr<NSEvent>& e);
    virtual void mouseDragged(const std::shared_ptr<NSEvent>& e);
    virtual void mouseUp(const std::shared_ptr<NSEvent>& e);
    virtual void rightMouseDown(const std::shared_ptr<NSEvent>& e);
    virtual void rightMouseDragged(const std::shared_ptr<NSEvent>& e);
    virtual void rightMouseUp(const std::shared_ptr<NSEvent>& e);
    virtual void otherMouseDown(const std::shared_ptr<NSEvent>& e);
    virtual void otherMouseDragged(const std::shared_ptr<NSEvent>& e);
    virtual void otherMouseUp(const std::shared_ptr<NSEvent>& e);
    virtual void mouseMoved(const std::shared_ptr<NSEvent>& e);
    virtual void mouseEntered(const std::shared_ptr<NSEvent>& e);
    virtual void mouseExited(const std::shared_ptr<NSEvent>& e);
    // Sent to tracking-area owners whose area stops tracking while the
    // pointer is inside (the view left the window).
    virtual void mouseCancelled(const std::shared_ptr<NSEvent>& e);
    virtual void scrollWheel(const std::shared_ptr<NSEvent>& e);
    virtual void keyDown(const std::shared_ptr<NSEvent>& e);
    virtual void keyUp(const std::shared_ptr<NSEvent>& e);
    virtual void flagsChanged(const std::shared_ptr<NSEvent>& e);

private:
    std::weak_ptr<NSResponder> nextResponder_;
};
