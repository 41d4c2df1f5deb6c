#pragma once
// The drawing destination of AppKit-level drawing: a Core Graphics context
// plus whether its user space is flipped (y down). Each thread has its own
// current context and its own stack of saved ones.

#include <memory>

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSObject.h"

// Raw values of the platform's compositing operations.
enum class NSCompositingOperation : unsigned long {
    clear = 0,
    copy = 1,
    sourceOver = 2,
    sourceIn = 3,
    sourceOut = 4,
    sourceAtop = 5,
    destinationOver = 6,
    destinationIn = 7,
    destinationOut = 8,
    destinationAtop = 9,
    xor_ = 10,
    plusDarker = 11,
    plusLighter = 13,
};
CGBlendMode NSBlendModeForCompositingOperation(NSCompositingOperation op);

// Fills `rect` of the current context with its fill colour, composited
// with `op`; nothing without a current context.
void NSRectFillUsingOperation(CGRect rect, NSCompositingOperation op);

class NSGraphicsContext : public NSObject {
public:
    static std::shared_ptr<NSGraphicsContext> graphicsContextWithCGContext(std::shared_ptr<::CGContext> context,
                                                                           bool flipped);
    static std::shared_ptr<NSGraphicsContext> currentContext();
    static void setCurrentContext(std::shared_ptr<NSGraphicsContext> context);
    // Pushes the current context (and its graphics state) / pops it again.
    static void saveGraphicsState();
    static void restoreGraphicsState();

    std::string className() const override { return "NSGraphicsContext"; }
    const std::shared_ptr<::CGContext>& CGContext() const { return context_; }
    bool isFlipped() const { return flipped_; }
    NSCompositingOperation compositingOperation() const { return operation_; }
    void setCompositingOperation(NSCompositingOperation op);
    void saveGraphicsStateOfContext() { context_->saveGState(); }
    void restoreGraphicsStateOfContext() { context_->restoreGState(); }

    NSGraphicsContext(std::shared_ptr<::CGContext> context, bool flipped)
        : context_(std::move(context)), flipped_(flipped) {}

private:
    std::shared_ptr<::CGContext> context_;
    bool flipped_;
    NSCompositingOperation operation_ = NSCompositingOperation::sourceOver;
};
