#pragma once
// The header the application's tables use before macOS 26. The system
// header of those systems restyles a private blur view behind its titles;
// the header of this platform draws its own background and has no such
// view, so there is nothing to restyle and it draws as the system header.
// BaseTableHeadView is the same header under the name some screens make it
// by. Main thread only.

#include <memory>

#include "AppKit/NSTableHeaderView.h"

class BaseTableHeaderView : public NSTableHeaderView {
public:
    using NSTableHeaderView::NSTableHeaderView;
    static std::shared_ptr<BaseTableHeaderView> create() {
        return std::make_shared<BaseTableHeaderView>(CGRect{{0, 0}, {0, kHeight}});
    }
    std::string className() const override { return "BaseTableHeaderView"; }
};

class BaseTableHeadView : public BaseTableHeaderView {
public:
    using BaseTableHeaderView::BaseTableHeaderView;
    static std::shared_ptr<BaseTableHeadView> create() {
        return std::make_shared<BaseTableHeadView>(CGRect{{0, 0}, {0, kHeight}});
    }
    std::string className() const override { return "BaseTableHeadView"; }
};
