/*
 * Keeps the current drawing context and a stack of saved ones, and maps compositing operations to
 * Core Graphics blend modes. Saving records which context is current as well as that context's own
 * graphics state, so code may switch contexts in between and a matching restore brings both back.
 */
#include "AppKit/NSGraphicsContext.h"

#include <vector>

namespace {

// Each thread has its own current context and stack, so a save must be restored on the same
// thread.
thread_local std::shared_ptr<NSGraphicsContext> current;
thread_local std::vector<std::shared_ptr<NSGraphicsContext>> saved;

}  // namespace

CGBlendMode NSBlendModeForCompositingOperation(NSCompositingOperation op) {
    switch (op) {
    case NSCompositingOperation::clear: return CGBlendMode::clear;
    case NSCompositingOperation::copy: return CGBlendMode::copy;
    case NSCompositingOperation::sourceOver: return CGBlendMode::normal;
    case NSCompositingOperation::sourceIn: return CGBlendMode::sourceIn;
    case NSCompositingOperation::sourceOut: return CGBlendMode::sourceOut;
    case NSCompositingOperation::sourceAtop: return CGBlendMode::sourceAtop;
    case NSCompositingOperation::destinationOver: return CGBlendMode::destinationOver;
    case NSCompositingOperation::destinationIn: return CGBlendMode::destinationIn;
    case NSCompositingOperation::destinationOut: return CGBlendMode::destinationOut;
    case NSCompositingOperation::destinationAtop: return CGBlendMode::destinationAtop;
    case NSCompositingOperation::xor_: return CGBlendMode::xor_;
    case NSCompositingOperation::plusDarker: return CGBlendMode::plusDarker;
    case NSCompositingOperation::plusLighter: return CGBlendMode::plusLighter;
    }
    // A value with no case above falls back to normal blending.
    return CGBlendMode::normal;
}

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::graphicsContextWithCGContext(std::shared_ptr<::CGContext> c,
                                                                                   bool flipped) {
    if (!c) return nullptr;
    return std::make_shared<NSGraphicsContext>(std::move(c), flipped);
}

std::shared_ptr<NSGraphicsContext> NSGraphicsContext::currentContext() { return current; }
void NSGraphicsContext::setCurrentContext(std::shared_ptr<NSGraphicsContext> c) { current = std::move(c); }

void NSGraphicsContext::saveGraphicsState() {
    // Pushed even when null, so that saves and restores stay paired when no context is set.
    saved.push_back(current);
    if (current) current->context_->saveGState();
}

void NSGraphicsContext::restoreGraphicsState() {
    // A restore without a matching save is ignored.
    if (saved.empty()) return;
    auto previous = saved.back();
    saved.pop_back();
    // Switches back before restoring, so the state is popped from the context that was saved and
    // not from one made current since.
    current = previous;
    if (current) current->context_->restoreGState();
}

void NSGraphicsContext::setCompositingOperation(NSCompositingOperation op) {
    operation_ = op;
    context_->setBlendMode(NSBlendModeForCompositingOperation(op));
}

void NSRectFillUsingOperation(CGRect rect, NSCompositingOperation op) {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    auto& cg = *ctx->CGContext();
    // The save and restore confine the blend mode to this one fill; the context's recorded
    // compositing operation is not touched.
    cg.saveGState();
    cg.setBlendMode(NSBlendModeForCompositingOperation(op));
    cg.fill(rect);
    cg.restoreGState();
}
