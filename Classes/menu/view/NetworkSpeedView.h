#pragma once
// One rate line of the network tile: an arrow icon and the rate text.
// Main thread only.

#include <cstdint>
#include <memory>

#include "AppKit/NSImageView.h"
#include "AppKit/NSTextField.h"
#include "ZrFlipView/ZrFlipView.h"

class NetworkSpeedView : public ZrFlipView {
public:
    explicit NetworkSpeedView(CGRect frame = CGRectZero);
    static std::shared_ptr<NetworkSpeedView> create(CGRect frame = CGRectZero) {
        return std::make_shared<NetworkSpeedView>(frame);
    }
    std::string className() const override { return "NetworkSpeedView"; }

    // Kept for reference; neither changes what is shown.
    std::uint64_t speed() const { return speed_; }
    void setSpeed(std::uint64_t speed) { speed_ = speed; }
    bool isUp() const { return isUp_; }
    void setIsUp(bool up) { isUp_ = up; }

    const std::shared_ptr<NSImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<NSTextField>& titleLabel();

    void layout() override;

private:
    std::uint64_t speed_ = 0;
    bool isUp_ = true;
    std::shared_ptr<NSImageView> iconView_;
    std::shared_ptr<NSTextField> titleLabel_;
};
