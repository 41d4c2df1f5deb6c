#pragma once
// What the three detail charts share when drawn: the faint background of
// the appearance, the percentage grid on top, and filling a load area.
// Main thread only.

#include <memory>
#include <vector>

#include "AppKit/NSColor.h"
#include "AppKit/NSView.h"
#include "CoreGraphics/CGContext.h"

namespace detailchart {

// Rounded corners of 5 points with the continuous curve, clipped.
void roundChart(NSView& chart);
// White at 0.04 on a dark appearance, black at 0.04 on a light one. Charts
// apply it when they join a window and on every appearance change, so
// they have it before any theme switch.
void applyChartBackground(NSView& chart);
// The grid of 0, 25, 50, 75 and 100 over the chart's bounds, with labels in
// the system font of size 10 and the secondary label colour, in the current
// graphics context.
void drawGrid(const NSView& chart);
// Strokes the segment with the width and colour.
void strokeLine(CGContext& context, CGPoint from, CGPoint to, CGFloat width, const NSColor& color);
// Fills the closed outline (non-zero winding); nothing for fewer than three
// points.
void fillOutline(CGContext& context, const std::vector<CGPoint>& outline, const NSColor& color);

}  // namespace detailchart

// The chart behaviour all three share, over the view class each builds on:
// rounded at creation, its background kept to the appearance, and the
// grid drawn by drawGrid().
template <class Base>
class HistoryChart : public Base {
public:
    explicit HistoryChart(CGRect frame) : Base(frame) { detailchart::roundChart(*this); }

    virtual void drawGrid() { detailchart::drawGrid(*this); }
    void viewDidChangeEffectiveAppearance() override {
        Base::viewDidChangeEffectiveAppearance();
        detailchart::applyChartBackground(*this);
    }
    void viewDidMoveToWindow() override {
        Base::viewDidMoveToWindow();
        if (this->window()) detailchart::applyChartBackground(*this);
    }
};
