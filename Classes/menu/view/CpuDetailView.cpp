/*
 * Spreads a CPU reader's current sample and history over the title texts, a chart and three swatch
 * rows. setCpu() copies the totals into the chart, writes the percentages into the rows and asks
 * for a layout. layout() then places the rows from the title's position and narrows the title to
 * end before them.
 */
#include "menu/view/CpuDetailView.h"

#include <string>
#include <vector>

#include "menu/view/DetailColors.h"
#include "NSString/StringLocal.h"
#include "NSResponder/ThemeObservation.h"
#include "NSView/FrameGeometry.h"
#include "NSView/ViewLayer.h"

namespace {

// The handler owns the colour through its capture and gets the swatch as an argument, so it holds
// no reference back to the view it is attached to.
std::shared_ptr<CpuDataSubView> makeRow(const std::string& title, const std::shared_ptr<NSColor>& color) {
    auto row = CpuDataSubView::create();
    row->titleLabel()->setStringValue(title);
    // A layer keeps a colour as resolved once: the swatch resolves it again
    // under each appearance it is shown in, so the idle swatch turns white
    // on dark and black on light.
    zr::setThemeChangedHandler(*row->colorView(), [color](NSView& swatch, bool) {
        if (auto appearance = swatch.effectiveAppearance())
            appearance->performAsCurrentDrawingAppearance([&] { zr::setBgColor(swatch, color); });
        else
            zr::setBgColor(swatch, color);
    });
    return row;
}

// Writes the stored text and the label together so the two agree. A new text can change the
// label's width, as from 9% to 10%, so the row has to be laid out again.
void showValue(CpuDataSubView& row, std::int64_t percent) {
    row.setValue(std::to_string(percent) + "%");
    row.valueLabel()->setStringValue(row.value());
    row.setNeedsLayout(true);
}

}  // namespace

CpuDetailView::CpuDetailView(CGRect frame) : HardwareDetailBaseView(frame) {
    addSubview(chartView());
    addSubview(userDataView());
    addSubview(systemDataView());
    addSubview(idleDataView());
}

const std::shared_ptr<CpuChartView>& CpuDetailView::chartView() {
    if (!chartView_) chartView_ = CpuChartView::create();
    return chartView_;
}

const std::shared_ptr<CpuDataSubView>& CpuDetailView::userDataView() {
    if (!userDataView_) userDataView_ = makeRow(zr::local("User"), detailcolors::user());
    return userDataView_;
}

const std::shared_ptr<CpuDataSubView>& CpuDetailView::systemDataView() {
    if (!systemDataView_) systemDataView_ = makeRow(zr::local("System"), detailcolors::system());
    return systemDataView_;
}

const std::shared_ptr<CpuDataSubView>& CpuDetailView::idleDataView() {
    if (!idleDataView_) idleDataView_ = makeRow(zr::local("Idle"), detailcolors::idle());
    return idleDataView_;
}

void CpuDetailView::setCpu(std::shared_ptr<CPU> cpu) {
    cpu_ = std::move(cpu);
    // The reader is already stored here, so cpu() returns the new one even when the page keeps its
    // old contents. The usage test also guards the dereference further down.
    if (!cpu_ || !cpu_->usage()) return;
    showTexts("CPU (" + cpu_->name() + ")", zr::local("CPU Load History"));
    std::vector<CPUUsage> totals;
    totals.reserve(cpu_->records().size());
    for (const CPURecord& record : cpu_->records()) totals.push_back(record.total);
    chartView()->setRecords(std::move(totals));
    chartView()->setNeedsDisplay(true);
    const CPUUsage& usage = *cpu_->usage();
    showValue(*userDataView(), usage.user);
    showValue(*systemDataView(), usage.system);
    showValue(*idleDataView(), usage.idle);
    setNeedsLayout(true);
}

void CpuDetailView::layout() {
    HardwareDetailBaseView::layout();
    auto& title = *titleLabel();
    auto& user = *userDataView();
    auto& system = *systemDataView();
    auto& idle = *idleDataView();
    for (NSView* row : {&user, &system, &idle}) zr::sizeIs(*row, 100, 10);
    zr::y(user, title);
    // The right margin mirrors the title's left one: with the title at 20 in a page 400 wide, the
    // rows end at 380 and start at 280.
    zr::right(user, bounds().size.width - zr::x(title));
    zr::right(system, user);
    zr::topSpaceTo(system, user, 5);
    zr::right(idle, user);
    zr::topSpaceTo(idle, system, 5);
    // Comes after the rows because it reads the user row's left edge: 280 - 20 - 10 leaves the
    // title 250 points and a gap of 10.
    zr::width(title, zr::x(user) - zr::x(title) - 10);
    placeChart(*chartView());
}
