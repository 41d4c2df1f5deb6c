#pragma once
// The base of the panel's hardware tiles: an icon and a title at the top
// left, and a "more" chevron at the top right that fades in while the
// pointer is over the tile and calls a closure when clicked. Tiles are made
// through HardwareBoxView::create<Tile>() and set their icon and title in
// their own setUp(). Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "AppKit/NSButton.h"
#include "AppKit/NSImageView.h"
#include "AppKit/NSTextField.h"
#include "menu/view/HardwareBoxView.h"

class HardwareBaseView : public HardwareBoxView {
public:
    using MoreHandler = std::function<void(const std::shared_ptr<HardwareBaseView>& tile)>;

    explicit HardwareBaseView(CGRect frame = CGRectZero);
    std::string className() const override { return "HardwareBaseView"; }

    // Called with the tile when its more button is clicked.
    const MoreHandler& moreHandler() const { return moreHandler_; }
    void setMoreHandler(MoreHandler handler) { moreHandler_ = std::move(handler); }
    // The name of the application image the icon view shows.
    const std::string& icon() const { return icon_; }
    void setIcon(std::string name);
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // Tiles with no detail to show keep the more button hidden.
    bool isHideMoreButton() const { return isHideMoreButton_; }
    void setIsHideMoreButton(bool on) { isHideMoreButton_ = on; }

    const std::shared_ptr<NSImageView>& iconView();
    const std::shared_ptr<NSTextField>& titleLabel();
    const std::shared_ptr<NSButton>& moreBtn();

    void mouseHover(bool hover) override;
    void layout() override;

protected:
    void setUp() override;

private:
    MoreHandler moreHandler_;
    std::string icon_;
    std::string title_;
    bool isHideMoreButton_ = false;
    std::shared_ptr<NSImageView> iconView_;
    std::shared_ptr<NSTextField> titleLabel_;
    std::shared_ptr<NSButton> moreBtn_;
};
