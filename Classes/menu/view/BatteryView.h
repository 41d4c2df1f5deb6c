#pragma once
// The battery tile: the charge level in large type, the power status with
// an icon, the battery's temperature, its health figure and cycle count
// (each behind an icon that explains it in a tip), and the chart of the
// last 24 hours from the battery history. No detail view: the more button
// stays hidden. Made through HardwareBoxView::create<BatteryView>().
//
// Threads: main thread; the history is copied through the store's queue.

#include <memory>
#include <string>

#include "HardwareManager/Battery.h"
#include "menu/view/BatteryChartView.h"
#include "menu/view/HardwareBaseView.h"
#include "ZrTipButton/ZrTipButton.h"

class BatteryView : public HardwareBaseView {
public:
    explicit BatteryView(CGRect frame = CGRectZero);
    std::string className() const override { return "BatteryView"; }

    const std::shared_ptr<Battery>& battery() const { return battery_; }
    void setBattery(std::shared_ptr<Battery> battery);
    // What an assignment shows, from the reader's values and the history.
    void showBattery(const PowerSourceInfo& power, const ServiceInfo& service, const std::string& health,
                     std::vector<BatteryChartPoint> points);

    void setupUI();
    const std::shared_ptr<NSTextField>& levelLabel();
    const std::shared_ptr<NSTextField>& temperatureTitleLabel();
    const std::shared_ptr<NSTextField>& temperatureValueLabel();
    const std::shared_ptr<NSImageView>& statusIconView() const { return statusIconView_; }
    const std::shared_ptr<NSTextField>& statusLabel();
    const std::shared_ptr<ZrTipButton>& healthIconBtn();
    const std::shared_ptr<NSTextField>& healthValueLabel();
    const std::shared_ptr<ZrTipButton>& loopIconBtn();
    const std::shared_ptr<NSTextField>& loopValueLabel();
    const std::shared_ptr<BatteryChartView>& chartView();

    // The status icon's image name and the status text's key for a reading.
    struct PowerStatus {
        std::string icon;
        std::string text;
    };
    static PowerStatus status(const PowerSourceInfo& info);

    void layout() override;

protected:
    void setUp() override;

private:
    std::shared_ptr<Battery> battery_;
    std::shared_ptr<NSTextField> levelLabel_;
    std::shared_ptr<NSTextField> temperatureTitleLabel_;
    std::shared_ptr<NSTextField> temperatureValueLabel_;
    std::shared_ptr<NSImageView> statusIconView_;
    std::shared_ptr<NSTextField> statusLabel_;
    std::shared_ptr<ZrTipButton> healthIconBtn_;
    std::shared_ptr<NSTextField> healthValueLabel_;
    std::shared_ptr<ZrTipButton> loopIconBtn_;
    std::shared_ptr<NSTextField> loopValueLabel_;
    std::shared_ptr<BatteryChartView> chartView_;
};
