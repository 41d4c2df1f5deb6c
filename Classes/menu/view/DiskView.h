#pragma once
// The disk tile: the main volume's name as title, its available and total
// space, and the used share as a ring. Made through
// HardwareBoxView::create<DiskView>(). Main thread only.

#include <memory>

#include "HardwareManager/Disk.h"
#include "menu/view/HardwareBaseView.h"
#include "menu/view/ProgressCircleView.h"

class DiskView : public HardwareBaseView {
public:
    using HardwareBaseView::HardwareBaseView;
    std::string className() const override { return "DiskView"; }

    const std::shared_ptr<Disk>& disk() const { return disk_; }
    // Every assignment of a volume shows its current values. A volume of
    // no capacity, or one whose free figure exceeds it, shows an empty ring.
    void setDisk(std::shared_ptr<Disk> disk);
    // What an assignment shows, from the volume's values.
    void showVolume(const std::string& name, std::uint64_t total, std::uint64_t free);

    void setupUI();
    const std::shared_ptr<NSTextField>& totalLabel();
    const std::shared_ptr<NSTextField>& useableLabel();
    const std::shared_ptr<ProgressCircleView>& progressView();

    void layout() override;

protected:
    void setUp() override;

private:
    static constexpr CGFloat kUseableFontSize = 15;
    static constexpr CGFloat kSmallestUseableFontSize = 12;
    // Sizes the free-space label to its text within `room` points.
    void fitUseable(CGFloat room);

    std::shared_ptr<Disk> disk_;
    std::shared_ptr<NSTextField> totalLabel_;
    std::shared_ptr<NSTextField> useableLabel_;
    std::shared_ptr<ProgressCircleView> progressView_;
};
