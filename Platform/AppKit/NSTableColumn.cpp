/*
 * Keeps a column's width within its limits and has the owning table, if there is one, lay itself
 * out again after a change.
 */
#include "AppKit/NSTableColumn.h"

#include <algorithm>

#include "AppKit/NSTableView.h"

void NSTableColumn::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void NSTableColumn::setWidth(CGFloat width) {
    // The minimum wins over a smaller maximum: limits of 50 and 20 give 50.
    width_ = std::clamp(width, minWidth_, std::max(minWidth_, maxWidth_));
    changed();
}

void NSTableColumn::setMinWidth(CGFloat width) {
    minWidth_ = std::max(CGFloat{0}, width);
    setWidth(width_);
}

void NSTableColumn::setMaxWidth(CGFloat width) {
    maxWidth_ = width;
    setWidth(width_);
}

void NSTableColumn::setHidden(bool hidden) {
    hidden_ = hidden;
    changed();
}

void NSTableColumn::changed() {
    if (auto table = tableView()) table->tile();
}
