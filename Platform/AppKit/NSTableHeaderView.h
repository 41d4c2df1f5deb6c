#pragma once
// The strip above a table that shows its column titles. The enclosing
// scroll view places it above the clip view and scrolls it sideways with
// the table. Main thread only.

#include <memory>

#include "AppKit/NSView.h"

class NSTableView;

class NSTableHeaderView : public NSView {
public:
    static constexpr CGFloat kHeight = 28;
    static std::shared_ptr<NSTableHeaderView> create() {
        return std::make_shared<NSTableHeaderView>(CGRect{{0, 0}, {0, kHeight}});
    }
    using NSView::NSView;
    std::string className() const override { return "NSTableHeaderView"; }
    bool isFlipped() const override { return true; }

    std::shared_ptr<NSTableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<NSTableView>& table) { tableView_ = table; }

    void drawRect(CGRect dirtyRect) override;

private:
    std::weak_ptr<NSTableView> tableView_;
};
