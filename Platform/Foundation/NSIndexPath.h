#pragma once
// A position in a sectioned list (the section and the item in it), and the
// ordered set of row indexes that tables select. Both are plain values,
// ordered so that they can key sets and maps.

#include <compare>
#include <set>

using NSInteger = long;

struct NSIndexPath {
    NSInteger section = 0;
    NSInteger item = 0;
    static NSIndexPath indexPathForItem(NSInteger item, NSInteger section) { return {section, item}; }
    friend auto operator<=>(const NSIndexPath&, const NSIndexPath&) = default;
};

using NSIndexPathSet = std::set<NSIndexPath>;
using NSIndexSet = std::set<NSInteger>;
