/*
 * Fills the memory page from a reader: setRam writes the texts, copies the history into the chart
 * and marks both for an update.
 */
#include "menu/view/RamDetailView.h"

#include <vector>

#include "NSString/StringLocal.h"
#include "ZrKit/ByteCountText.h"

RamDetailView::RamDetailView(CGRect frame) : HardwareDetailBaseView(frame) { addSubview(chartView()); }

const std::shared_ptr<RamChartView>& RamDetailView::chartView() {
    if (!chartView_) chartView_ = RamChartView::create();
    return chartView_;
}

void RamDetailView::setRam(std::shared_ptr<RAM> ram) {
    ram_ = std::move(ram);
    // A null reader replaces the stored one, while the texts and chart keep their last content.
    if (!ram_) return;
    showTexts("RAM (" + zr::memorySizeString(ram_->total(), NSByteCountFormatterUseAll) + ")",
              zr::local("RAM Usage History"));
    const auto& records = ram_->useRecords();
    chartView()->setLevels(std::vector<RAMUseRecord>(records.begin(), records.end()));
    // Needed because setLevels only stores the samples.
    chartView()->setNeedsDisplay(true);
    setNeedsLayout(true);
}

void RamDetailView::layout() {
    HardwareDetailBaseView::layout();
    placeChart(*chartView());
}
