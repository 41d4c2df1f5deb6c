#pragma once
// The battery level of the last 24 hours inside the battery tile: smooth
// curves through the history's points, green, orange or red by level and by
// the speed of discharge, filled below with a fading gradient, over a level
// grid with labels and hour marks every four hours. It keeps only its
// configuration and the last points it was given, and draws everything
// anew in each display pass. Main thread only.

#include <memory>
#include <vector>

#include "HardwareManager/BatteryChartPoint.h"
#include "menu/view/BatteryChartConfiguration.h"
#include "menu/view/BatteryChartGeometry.h"
#include "ZrFlipView/ZrFlipView.h"

class BatteryChartView : public ZrFlipView {
public:
    using Configuration = BatteryChartConfiguration;

    explicit BatteryChartView(CGRect frame = CGRectZero);
    static std::shared_ptr<BatteryChartView> create(CGRect frame = CGRectZero) {
        return std::make_shared<BatteryChartView>(frame);
    }
    std::string className() const override { return "BatteryChartView"; }

    const Configuration& configuration() const { return configuration_; }
    void setConfiguration(Configuration configuration) { configuration_ = std::move(configuration); }
    // Stored as given; the view filters and sorts when it draws. The caller
    // marks the view for display.
    const std::vector<BatteryChartPoint>& points() const { return points_; }
    void setPoints(std::vector<BatteryChartPoint> points) { points_ = std::move(points); }

    void drawRect(CGRect dirtyRect) override;

private:
    void drawAxes(CGContext& cg, const BatteryChartGeometry& geometry) const;
    void drawRun(CGContext& cg, const BatteryChartGeometry& geometry, const ColoredRun& run) const;

    Configuration configuration_;
    std::vector<BatteryChartPoint> points_;
};
