#pragma once
// One column of a table: its identifier, title and width. The table it
// belongs to retiles when the width changes. Main thread only.

#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class NSTableView;

using NSUserInterfaceItemIdentifier = std::string;

class NSTableColumn : public NSObject {
public:
    static std::shared_ptr<NSTableColumn> create(NSUserInterfaceItemIdentifier identifier) {
        return std::make_shared<NSTableColumn>(std::move(identifier));
    }
    explicit NSTableColumn(NSUserInterfaceItemIdentifier identifier) : identifier_(std::move(identifier)) {}
    std::string className() const override { return "NSTableColumn"; }

    const NSUserInterfaceItemIdentifier& identifier() const { return identifier_; }
    void setIdentifier(NSUserInterfaceItemIdentifier identifier) { identifier_ = std::move(identifier); }
    // The header's text.
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    CGFloat width() const { return width_; }
    // Kept between the minimum and maximum width.
    void setWidth(CGFloat width);
    CGFloat minWidth() const { return minWidth_; }
    void setMinWidth(CGFloat width);
    CGFloat maxWidth() const { return maxWidth_; }
    void setMaxWidth(CGFloat width);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);

    std::shared_ptr<NSTableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<NSTableView>& table) { tableView_ = table; }

private:
    void changed();

    NSUserInterfaceItemIdentifier identifier_;
    std::string title_;
    CGFloat width_ = 100, minWidth_ = 10, maxWidth_ = 1e6;
    bool hidden_ = false;
    std::weak_ptr<NSTableView> tableView_;
};
