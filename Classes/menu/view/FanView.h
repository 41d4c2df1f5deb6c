#pragma once
// The fan tile: up to two fans, each a spinning fan icon whose speed
// follows the fan's revolutions per minute with the number beside it, or
// "No Built-in Fan" on a machine without fans. No detail view: the more
// button stays hidden. Made through HardwareBoxView::create<FanView>().
// Main thread only.

#include <memory>
#include <optional>

#include "HardwareManager/Fan.h"
#include "menu/view/FanIconView.h"
#include "menu/view/HardwareBaseView.h"
#include "ZrFlipView/ZrFlipView.h"

// One fan's row; used by the fan tile only.
class FanSubView : public ZrFlipView {
public:
    explicit FanSubView(CGRect frame = CGRectZero);
    std::string className() const override { return "FanSubView"; }

    const std::optional<FanModel>& fan() const { return fan_; }
    // Shows the speed as a bare number and sets the icon turning for it.
    void setFan(std::optional<FanModel> fan);

    const std::shared_ptr<FanIconView>& iconView() const { return iconView_; }
    const std::shared_ptr<NSTextField>& titleLabel();

    void layout() override;

private:
    std::optional<FanModel> fan_;
    std::shared_ptr<FanIconView> iconView_;
    std::shared_ptr<NSTextField> titleLabel_;
};

class FanView : public HardwareBaseView {
public:
    using HardwareBaseView::HardwareBaseView;
    std::string className() const override { return "FanView"; }

    const std::shared_ptr<Fan>& fan() const { return fan_; }
    void setFan(std::shared_ptr<Fan> fan);
    // What an assignment shows, from the reader's values.
    void showFans(std::int64_t count, const std::vector<FanModel>& fans);

    void setupUI();
    const std::shared_ptr<FanSubView>& fan1View();
    const std::shared_ptr<FanSubView>& fan2View();
    const std::shared_ptr<NSTextField>& noFanLabel();

    void layout() override;

protected:
    void setUp() override;

private:
    std::shared_ptr<Fan> fan_;
    std::shared_ptr<FanSubView> fan1View_;
    std::shared_ptr<FanSubView> fan2View_;
    std::shared_ptr<NSTextField> noFanLabel_;
};
