#pragma once
// The view behind one row of a table: it holds the row's cell views and
// paints the row's background and, while the row is selected, the
// selection (subclasses restyle either by overriding the two drawing
// hooks). Flipped, as rows are laid out top down. Main thread only.

#include <memory>

#include "AppKit/NSColor.h"
#include "AppKit/NSView.h"

enum class NSTableViewSelectionHighlightStyle : long { none = -1, regular = 0, sourceList = 1 };

class NSTableRowView : public NSView {
public:
    static std::shared_ptr<NSTableRowView> create(CGRect frame = CGRectZero) {
        return std::make_shared<NSTableRowView>(frame);
    }
    using NSView::NSView;
    std::string className() const override { return "NSTableRowView"; }
    bool isFlipped() const override { return true; }

    virtual bool isSelected() const { return selected_; }
    virtual void setSelected(bool on);
    // Emphasised selections (the table is first responder of the key
    // window) take the accent colour, others a grey.
    virtual bool isEmphasized() const { return emphasized_; }
    virtual void setEmphasized(bool on);
    NSTableViewSelectionHighlightStyle selectionHighlightStyle() const { return highlightStyle_; }
    void setSelectionHighlightStyle(NSTableViewSelectionHighlightStyle style);
    const std::shared_ptr<NSColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::shared_ptr<NSColor> color);

    virtual void drawBackgroundInRect(CGRect dirtyRect);
    virtual void drawSelectionInRect(CGRect dirtyRect);
    void drawRect(CGRect dirtyRect) override;

private:
    bool selected_ = false;
    bool emphasized_ = false;
    NSTableViewSelectionHighlightStyle highlightStyle_ = NSTableViewSelectionHighlightStyle::regular;
    std::shared_ptr<NSColor> backgroundColor_;
};
