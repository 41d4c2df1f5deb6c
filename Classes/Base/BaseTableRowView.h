#pragma once
// A table row that shows its selection as a rounded frame over the row
// instead of the system highlight, and never counts as emphasised. Main
// thread only.

#include <memory>

#include "AppKit/NSTableRowView.h"
#include "menu/view/BorderLayer.h"

class BaseTableRowView : public NSTableRowView {
public:
    explicit BaseTableRowView(CGRect frame = CGRectZero);
    static std::shared_ptr<BaseTableRowView> create(CGRect frame = CGRectZero) {
        return std::make_shared<BaseTableRowView>(frame);
    }
    std::string className() const override { return "BaseTableRowView"; }

    // The selection frame, made on first access.
    const std::shared_ptr<BorderLayer>& borderLayer();
    void setBorderLayer(std::shared_ptr<BorderLayer> layer) { borderLayer_ = std::move(layer); }

    void drawSelectionInRect(CGRect) override {}
    void setSelected(bool on) override;
    bool isEmphasized() const override { return false; }
    void setEmphasized(bool) override {}
    void layout() override;

private:
    std::shared_ptr<BorderLayer> borderLayer_;
};
