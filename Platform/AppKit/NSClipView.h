#pragma once
// The scroll view's window onto its document view: the clip view's bounds
// origin is the scroll position, in the document's orientation (the clip
// view is flipped exactly when its document view is). Scrolling through
// scrollToPoint keeps the visible part inside the document; setting the
// bounds origin directly does not. The clip view follows its document's
// frame, so a document that shrinks pulls the visible part back inside it.
// Main thread only.

#include <memory>

#include "AppKit/NSColor.h"
#include "AppKit/NSView.h"

class NSClipView : public NSView {
public:
    static std::shared_ptr<NSClipView> create(CGRect frame = CGRectZero);
    explicit NSClipView(CGRect frame = CGRectZero);
    ~NSClipView() override;
    std::string className() const override { return "NSClipView"; }

    const std::shared_ptr<NSView>& documentView() const { return documentView_; }
    // Replaces the document view; the new one starts scrolled to its origin.
    void setDocumentView(std::shared_ptr<NSView> view);
    bool isFlipped() const override { return documentView_ && documentView_->isFlipped(); }

    // The document's frame, grown to at least the clip view's size.
    CGRect documentRect() const;
    // The part of the document shown, in the document view's coordinates.
    CGRect documentVisibleRect() const;
    // `proposed` (in this view's coordinates) moved so that it shows no more
    // than the document and the content insets allow.
    virtual CGRect constrainBoundsRect(CGRect proposed) const;
    void scrollToPoint(CGPoint origin);

    void setBoundsOrigin(CGPoint origin) override;
    void setFrame(CGRect frame) override;

    NSEdgeInsets contentInsets() const { return contentInsets_; }
    void setContentInsets(NSEdgeInsets insets);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    const std::shared_ptr<NSColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::shared_ptr<NSColor> color);

    void drawRect(CGRect dirtyRect) override;

private:
    void documentFrameChanged();
    void reflectInScrollView();

    std::shared_ptr<NSView> documentView_;
    std::shared_ptr<NSObject> frameObserver_;
    NSEdgeInsets contentInsets_{};
    bool drawsBackground_ = true;
    std::shared_ptr<NSColor> backgroundColor_ = NSColor::windowBackgroundColor();
};
