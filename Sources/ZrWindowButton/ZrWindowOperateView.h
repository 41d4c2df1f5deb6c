#pragma once
// A row of window control buttons: hovering the row shows every button's
// glyph; a click performs the button's window action and then tells
// `operateHandler` which button it was. Flipped. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "AppKit/NSView.h"
#include "ZrWindowButton/ZrWindowButton.h"

class ZrWindowOperateView : public NSView {
public:
    using OperateHandler = std::function<void(ZrWindowButtonType)>;

    explicit ZrWindowOperateView(CGRect frame = CGRectZero);
    static std::shared_ptr<ZrWindowOperateView> create(CGRect frame = CGRectZero);
    // A row of `types`, built at once.
    static std::shared_ptr<ZrWindowOperateView> create(std::vector<ZrWindowButtonType> types);
    std::string className() const override { return "ZrWindowOperateView"; }

    virtual const OperateHandler& operateHandler() const { return operateHandler_; }
    virtual void setOperateHandler(OperateHandler handler) { operateHandler_ = std::move(handler); }
    virtual const std::optional<std::vector<ZrWindowButtonType>>& buttonTypes() const { return buttonTypes_; }
    virtual void setButtonTypes(std::optional<std::vector<ZrWindowButtonType>> types);
    CGFloat buttonWH() const { return buttonWH_; }
    CGFloat buttonMargin() const { return buttonMargin_; }

    // The first button of `type`, in subview order.
    virtual std::shared_ptr<ZrWindowButton> button(ZrWindowButtonType type) const;
    virtual void reloadButtons();
    // The buttons' action.
    virtual void opreateButtonClicked(const std::shared_ptr<ZrWindowButton>& sender);

    bool isFlipped() const override { return true; }
    void viewDidMoveToWindow() override;
    void layout() override;
    void updateTrackingAreas() override;
    void mouseEntered(const std::shared_ptr<NSEvent>& e) override;
    void mouseExited(const std::shared_ptr<NSEvent>& e) override;

private:
    void setHoverOnButtons(bool on);

    OperateHandler operateHandler_;
    std::optional<std::vector<ZrWindowButtonType>> buttonTypes_;
    CGFloat buttonWH_;
    CGFloat buttonMargin_;
};
