#pragma once
// The design the processor and graphics tiles share: a ring with the busy
// share, the percentage beside it and, under that, the device's name and
// core count. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "menu/view/HardwareBaseView.h"
#include "menu/view/ProgressCircleView.h"
#include "menu/view/TileText.h"

class UsageTileView : public HardwareBaseView {
public:
    using HardwareBaseView::HardwareBaseView;
    std::string className() const override { return "UsageTileView"; }

    const std::shared_ptr<NSTextField>& percentLabel();
    const std::shared_ptr<NSTextField>& infoLabel();
    const std::shared_ptr<ProgressCircleView>& progressView();

    void layout() override;

protected:
    // Adds the three views, sets the icon, title and ring colour.
    void setupUsageUI(const std::string& icon, const std::string& title, std::shared_ptr<NSColor> ringColor);
    // The name with " · " and the localised core count when there are cores;
    // without a share, an empty figure and an empty ring.
    void show(const std::string& name, std::int64_t cores, const std::optional<tile::Share>& share);

private:
    std::shared_ptr<NSTextField> percentLabel_;
    std::shared_ptr<NSTextField> infoLabel_;
    std::shared_ptr<ProgressCircleView> progressView_;
};
