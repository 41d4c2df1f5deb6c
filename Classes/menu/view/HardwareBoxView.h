#pragma once
// The rounded translucent card every panel tile is built on: a material
// background, a content view with the edge highlight that holds the tile's
// subviews, and a report when the pointer enters or leaves the card.
// Main thread only.

#include <functional>
#include <memory>

#include "menu/view/GlassEdgeHighlightView.h"
#include "ZrFlipView/ZrFlipView.h"

class HardwareBoxView : public ZrFlipView {
public:
    explicit HardwareBoxView(CGRect frame = CGRectZero);
    // A card of class V, its hover tracker attached; tiles are made this way.
    template <class V = HardwareBoxView>
    static std::shared_ptr<V> create(CGRect frame = CGRectZero) {
        auto card = std::make_shared<V>(frame);
        card->attachHoverTracker();
        static_cast<HardwareBoxView&>(*card).setUp();
        return card;
    }
    std::string className() const override { return "HardwareBoxView"; }

    // Told true when the pointer enters the card, false when it leaves.
    const std::function<void(bool)>& mouseHoverHandler() const { return mouseHoverHandler_; }
    void setMouseHoverHandler(std::function<void(bool)> handler) { mouseHoverHandler_ = std::move(handler); }
    // Overrides call this first: it tells the handler.
    virtual void mouseHover(bool hover);

    // Glass on systems that have it, the popover material before.
    const std::shared_ptr<NSView>& bgView();
    const std::shared_ptr<GlassEdgeHighlightView>& contentView();

    // The background stays the card's own subview; everything else goes
    // into the content view, above the edge highlight.
    void addSubview(const std::shared_ptr<NSView>& view) override;
    void layout() override;

protected:
    // Runs once, right after creation, when the card has its shared owner:
    // subclasses hook up closures that hold the card weakly here, calling
    // the base first.
    virtual void setUp() {}

private:
    void attachHoverTracker();

    std::function<void(bool)> mouseHoverHandler_;
    std::shared_ptr<NSView> bgView_;
    std::shared_ptr<GlassEdgeHighlightView> contentView_;
};
