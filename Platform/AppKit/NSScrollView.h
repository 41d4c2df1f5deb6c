#pragma once
// A view that shows part of a larger document through its clip view and
// scrolls it by wheel events that travel up the responder chain to it. The
// clip view (replaceable) fills the scroll view less any border and any
// legacy scrollers; a table's header view sits above it and follows the
// horizontal position. Overlay scrollers take no room and, as on the
// platform when idle, are not drawn; legacy scrollers show a track and a
// knob. Main thread only.

#include <memory>

#include "AppKit/NSClipView.h"

inline const NSNotificationName NSScrollViewDidLiveScrollNotification = "NSScrollViewDidLiveScrollNotification";

enum class NSBorderType : unsigned long { noBorder = 0, lineBorder = 1, bezelBorder = 2, grooveBorder = 3 };
enum class NSScrollerStyle : long { legacy = 0, overlay = 1 };

class NSScrollView : public NSView {
public:
    static std::shared_ptr<NSScrollView> create(CGRect frame = CGRectZero);
    explicit NSScrollView(CGRect frame = CGRectZero);
    std::string className() const override { return "NSScrollView"; }

    const std::shared_ptr<NSClipView>& contentView() const { return contentView_; }
    // The new clip view takes the old one's place; the old document view
    // stays with the old clip view.
    void setContentView(std::shared_ptr<NSClipView> clip);
    std::shared_ptr<NSView> documentView() const { return contentView_->documentView(); }
    void setDocumentView(std::shared_ptr<NSView> view);
    CGRect documentVisibleRect() const { return contentView_->documentVisibleRect(); }
    // The size of the area the clip view gets.
    CGSize contentSize() const { return contentFrame().size; }

    bool hasVerticalScroller() const { return hasVerticalScroller_; }
    void setHasVerticalScroller(bool on);
    bool hasHorizontalScroller() const { return hasHorizontalScroller_; }
    void setHasHorizontalScroller(bool on);
    NSScrollerStyle scrollerStyle() const { return scrollerStyle_; }
    void setScrollerStyle(NSScrollerStyle style);
    NSBorderType borderType() const { return borderType_; }
    void setBorderType(NSBorderType type);
    // Both forward to the clip view, which paints the background.
    bool drawsBackground() const { return contentView_->drawsBackground(); }
    void setDrawsBackground(bool on) { contentView_->setDrawsBackground(on); }
    std::shared_ptr<NSColor> backgroundColor() const { return contentView_->backgroundColor(); }
    void setBackgroundColor(std::shared_ptr<NSColor> color) { contentView_->setBackgroundColor(std::move(color)); }
    bool automaticallyAdjustsContentInsets() const { return automaticallyAdjustsContentInsets_; }
    void setAutomaticallyAdjustsContentInsets(bool on) { automaticallyAdjustsContentInsets_ = on; }
    NSEdgeInsets contentInsets() const { return contentView_->contentInsets(); }
    void setContentInsets(NSEdgeInsets insets) { contentView_->setContentInsets(insets); }

    // How far one line of a line-based wheel scrolls, in points.
    CGFloat lineScroll() const { return lineScroll_; }
    void setLineScroll(CGFloat points) { lineScroll_ = points; }

    // Places the clip view, the header and the scrollers.
    void tile();
    // Called by the clip view whenever its scroll position or size changed.
    virtual void reflectScrolledClipView(NSClipView& clip);

    void scrollWheel(const std::shared_ptr<NSEvent>& e) override;
    void layout() override { tile(); }
    void drawRect(CGRect dirtyRect) override;

    static constexpr CGFloat kLegacyScrollerWidth = 15;

private:
    CGRect contentFrame() const;
    std::shared_ptr<NSView> headerView() const;
    bool showsVertical() const { return hasVerticalScroller_ && scrollerStyle_ == NSScrollerStyle::legacy; }
    bool showsHorizontal() const { return hasHorizontalScroller_ && scrollerStyle_ == NSScrollerStyle::legacy; }
    void drawScroller(CGContext& cg, CGRect track, bool vertical) const;

    std::shared_ptr<NSClipView> contentView_;
    std::weak_ptr<NSView> header_;
    bool hasVerticalScroller_ = false;
    bool hasHorizontalScroller_ = false;
    NSScrollerStyle scrollerStyle_ = NSScrollerStyle::overlay;
    NSBorderType borderType_ = NSBorderType::noBorder;
    bool automaticallyAdjustsContentInsets_ = true;
    CGFloat lineScroll_ = 10;
};
