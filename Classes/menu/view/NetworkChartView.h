#pragma once
// The network tile's mirrored area chart: upload above the middle line in
// yellow, download below it in green, one step per sample with the newest
// at the right edge, each side scaled to its recent peak within fixed
// bounds. Unflipped (y grows upwards). Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "AppKit/NSColor.h"
#include "AppKit/NSView.h"
#include "HardwareManager/Network.h"

class NetworkChartView : public NSView {
public:
    explicit NetworkChartView(CGRect frame = CGRectZero) : NSView(frame) {}
    static std::shared_ptr<NetworkChartView> create(CGRect frame = CGRectZero) {
        return std::make_shared<NetworkChartView>(frame);
    }
    std::string className() const override { return "NetworkChartView"; }

    const std::vector<NetworkRecord>& records() const { return records_; }
    // The caller marks the view for display.
    void setRecords(std::vector<NetworkRecord> records) { records_ = std::move(records); }

    static const std::shared_ptr<NSColor>& uploadColor();
    static const std::shared_ptr<NSColor>& downloadColor();

    // The scale of each side: the peak held to 50 KiB/s ... 2 MiB/s for
    // upload and 200 KiB/s ... 10 MiB/s for download.
    static double uploadScale(const std::vector<NetworkRecord>& records);
    static double downloadScale(const std::vector<NetworkRecord>& records);
    // A sample's height: its share of the scale times the amplitude, at
    // least 1 point, at most the amplitude (or 1 when that is smaller).
    static double barHeight(std::uint64_t value, double scale, double amplitude);
    // The x of record j of n in a chart `width` wide.
    static double recordX(std::size_t j, std::size_t n, double width);

    void drawRect(CGRect dirtyRect) override;

private:
    std::vector<NetworkRecord> records_;
};
