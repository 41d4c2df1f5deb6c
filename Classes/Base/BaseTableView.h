#pragma once
// A table that starts editing a cell on a double-click in it, and that
// uses the application's header before macOS 26. Main thread only.

#include <memory>

#include "AppKit/NSTableView.h"

class BaseTableView : public NSTableView {
public:
    using NSTableView::NSTableView;
    // A table of class V with its header in place; tables are made this way.
    template <class V = BaseTableView>
    static std::shared_ptr<V> create(CGRect frame = CGRectZero) {
        auto table = std::make_shared<V>(frame);
        table->installHeader();
        return table;
    }
    std::string className() const override { return "BaseTableView"; }

    // The row and column under the click are taken before the table
    // handles it (selection may move rows); a second click edits that cell.
    void mouseDown(const std::shared_ptr<NSEvent>& e) override;

private:
    void installHeader();
};
