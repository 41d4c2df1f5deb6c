/*
 * Places items, headers and footers line by line and answers queries from the stored result.
 * prepareLayout walks the sections once, moving a single running position forward, and fills the
 * attribute list, the map from item path to list slot and the content size. The queries only read
 * these, so they give the old frames until prepareLayout runs again. Each setter stores its value
 * and asks the collection view for a new pass through invalidateLayout. The delegate defaults at
 * the end read the same settings back, so a delegate that overrides some questions still gets the
 * layout's values for the others.
 */
#include "AppKit/NSCollectionViewFlowLayout.h"

#include <algorithm>

#include "AppKit/NSCollectionView.h"

// Like the other setters, this asks for a new pass even when the value is unchanged.
void NSCollectionViewFlowLayout::setItemSize(CGSize size) {
    itemSize_ = size;
    changed();
}

void NSCollectionViewFlowLayout::setSectionInset(NSEdgeInsets insets) {
    sectionInset_ = insets;
    changed();
}

void NSCollectionViewFlowLayout::setMinimumLineSpacing(CGFloat spacing) {
    minimumLineSpacing_ = spacing;
    changed();
}

void NSCollectionViewFlowLayout::setMinimumInteritemSpacing(CGFloat spacing) {
    minimumInteritemSpacing_ = spacing;
    changed();
}

void NSCollectionViewFlowLayout::setHeaderReferenceSize(CGSize size) {
    headerReferenceSize_ = size;
    changed();
}

void NSCollectionViewFlowLayout::setFooterReferenceSize(CGSize size) {
    footerReferenceSize_ = size;
    changed();
}

void NSCollectionViewFlowLayout::setScrollDirection(NSCollectionViewScrollDirection direction) {
    scrollDirection_ = direction;
    changed();
}

namespace {

// Geometry along the line ("main") and across it, in the direction the
// content grows ("cross"), so one pass serves both scroll directions.
struct Axes {
    bool vertical;
    CGFloat main(CGSize s) const { return vertical ? s.width : s.height; }
    CGFloat cross(CGSize s) const { return vertical ? s.height : s.width; }
    // Maps line coordinates back to x and y: mainPos 10 and crossPos 30 give the origin (10, 30)
    // when vertical, (30, 10) when horizontal.
    CGRect rect(CGFloat mainPos, CGFloat crossPos, CGFloat mainLen, CGFloat crossLen) const {
        return vertical ? CGRect{{mainPos, crossPos}, {mainLen, crossLen}} : CGRect{{crossPos, mainPos}, {crossLen, mainLen}};
    }
};

// Keeps a negative size or a negative remainder from moving positions backwards.
CGFloat nonNegative(CGFloat v) { return std::max(CGFloat{0}, v); }
CGSize nonNegative(CGSize s) { return {nonNegative(s.width), nonNegative(s.height)}; }

}  // namespace

void NSCollectionViewFlowLayout::prepareLayout() {
    // Cleared before the view is checked, so a layout without a view ends up empty instead of
    // keeping earlier frames.
    attributes_.clear();
    items_.clear();
    contentSize_ = {0, 0};
    auto view = collectionView();
    if (!view) return;
    // Null both without a delegate and with one that does not answer the flow questions; the
    // layout's own settings then apply.
    auto flow = std::dynamic_pointer_cast<NSCollectionViewDelegateFlowLayout>(view->delegate());
    Axes ax{scrollDirection_ == NSCollectionViewScrollDirection::vertical};
    // The line length comes from the visible area, not from the content, whose size is only known
    // at the end.
    CGFloat extent = ax.main(view->layoutAreaSize());
    CGFloat pos = 0;
    NSInteger sections = view->numberOfSections();
    for (NSInteger s = 0; s < sections; ++s) {
        NSEdgeInsets in = flow ? flow->collectionViewLayoutInsetForSectionAtIndex(*view, *this, s) : sectionInset_;
        CGFloat lineSpacing =
            flow ? flow->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(*view, *this, s) : minimumLineSpacing_;
        CGFloat itemSpacing = flow ? flow->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(*view, *this, s)
                                   : minimumInteritemSpacing_;
        CGSize header = nonNegative(flow ? flow->collectionViewLayoutReferenceSizeForHeaderInSection(*view, *this, s)
                                         : headerReferenceSize_);
        CGSize footer = nonNegative(flow ? flow->collectionViewLayoutReferenceSizeForFooterInSection(*view, *this, s)
                                         : footerReferenceSize_);
        // Header and footer share this path; only their kind tells them apart.
        NSIndexPath sectionPath{s, 0};
        if (ax.cross(header) > 0) {
            attributes_.push_back({sectionPath, ax.rect(0, pos, extent, ax.cross(header)),
                                   NSCollectionElementCategory::supplementaryView, NSCollectionElementKindSectionHeader});
            pos += ax.cross(header);
        }
        // The leading inset follows the header, so headers and footers span the full extent
        // outside the insets.
        pos += ax.vertical ? in.top : in.left;
        CGFloat lead = ax.vertical ? in.left : in.top, trail = ax.vertical ? in.right : in.bottom;
        CGFloat room = nonNegative(extent - lead - trail);

        NSInteger count = view->numberOfItemsInSection(s);
        // Sizes are gathered first because the wrapping and placing loops read them repeatedly;
        // the delegate is asked once per item in a pass.
        std::vector<CGSize> sizes;
        // A negative count must become 0 before the cast, which would otherwise turn it into a
        // huge unsigned number.
        sizes.reserve(static_cast<std::size_t>(std::max<NSInteger>(0, count)));
        for (NSInteger i = 0; i < count; ++i)
            sizes.push_back(nonNegative(flow ? flow->collectionViewLayoutSizeForItemAtIndexPath(*view, *this, {s, i})
                                             : itemSize_));
        std::size_t i = 0;
        while (i < sizes.size()) {
            // The line takes items while they fit; its first always goes in.
            std::size_t j = i + 1;
            CGFloat used = ax.main(sizes[i]);
            // With room 200, items 50 long and spacing 10, used grows 50, 110, 170; a fourth item
            // would need 230, so the line holds three.
            while (j < sizes.size() && used + itemSpacing + ax.main(sizes[j]) <= room) {
                used += itemSpacing + ax.main(sizes[j]);
                ++j;
            }
            CGFloat lineCross = 0;
            for (std::size_t k = i; k < j; ++k) lineCross = std::max(lineCross, ax.cross(sizes[k]));
            CGFloat gap = itemSpacing;
            bool wrapped = j < sizes.size();
            // Continuing that example, the spare 30 is shared by two gaps, giving 25 each and
            // items at 0, 75 and 150, the last ending at 200. A line of one item has no gap, and
            // the check avoids dividing by zero.
            if (wrapped && j - i > 1) gap += nonNegative(room - used) / static_cast<CGFloat>(j - i - 1);
            CGFloat at = lead;
            for (std::size_t k = i; k < j; ++k) {
                CGFloat crossAt = pos + (lineCross - ax.cross(sizes[k])) / 2;
                NSIndexPath path{s, static_cast<NSInteger>(k)};
                // Taken before the push, so it is the slot the item is about to get; reordering
                // attributes_ later would break the lookup.
                items_[path] = attributes_.size();
                attributes_.push_back({path, ax.rect(at, crossAt, ax.main(sizes[k]), ax.cross(sizes[k])),
                                       NSCollectionElementCategory::item, {}});
                at += ax.main(sizes[k]) + gap;
            }
            pos += lineCross;
            // Line spacing goes only between lines, not after a section's last one.
            if (wrapped) pos += lineSpacing;
            i = j;
        }
        // An empty section skips the line loop but still takes up its insets, header and footer.
        pos += ax.vertical ? in.bottom : in.right;
        if (ax.cross(footer) > 0) {
            attributes_.push_back({sectionPath, ax.rect(0, pos, extent, ax.cross(footer)),
                                   NSCollectionElementCategory::supplementaryView, NSCollectionElementKindSectionFooter});
            pos += ax.cross(footer);
        }
    }
    contentSize_ = ax.vertical ? CGSize{extent, pos} : CGSize{pos, extent};
}

std::vector<NSCollectionViewLayoutAttributes> NSCollectionViewFlowLayout::layoutAttributesForElementsInRect(
    CGRect rect) const {
    std::vector<NSCollectionViewLayoutAttributes> found;
    // An empty frame is also matched by its origin, so a zero-sized item is still found where it
    // lies. Results keep the order of placement.
    for (const auto& a : attributes_)
        if (CGRectIntersectsRect(a.frame, rect) || (CGRectIsEmpty(a.frame) && CGRectContainsPoint(rect, a.frame.origin)))
            found.push_back(a);
    return found;
}

std::optional<NSCollectionViewLayoutAttributes> NSCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const NSIndexPath& path) const {
    auto it = items_.find(path);
    if (it == items_.end()) return std::nullopt;
    return attributes_[it->second];
}

std::optional<NSCollectionViewLayoutAttributes> NSCollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath& path) const {
    // Only the section of the path counts; its item index is ignored.
    for (const auto& a : attributes_)
        if (a.representedElementKind == kind && a.indexPath.section == path.section) return a;
    return std::nullopt;
}

// --- the delegate's defaults: the flow layout's own settings

namespace {
// Null when the layout is of another kind, which makes the defaults below answer zero.
const NSCollectionViewFlowLayout* asFlow(NSCollectionViewLayout& layout) {
    return dynamic_cast<const NSCollectionViewFlowLayout*>(&layout);
}
}  // namespace

CGSize NSCollectionViewDelegateFlowLayout::collectionViewLayoutSizeForItemAtIndexPath(NSCollectionView&,
                                                                                      NSCollectionViewLayout& layout,
                                                                                      const NSIndexPath&) {
    auto flow = asFlow(layout);
    return flow ? flow->itemSize() : CGSize{0, 0};
}

NSEdgeInsets NSCollectionViewDelegateFlowLayout::collectionViewLayoutInsetForSectionAtIndex(NSCollectionView&,
                                                                                            NSCollectionViewLayout& layout,
                                                                                            NSInteger) {
    auto flow = asFlow(layout);
    return flow ? flow->sectionInset() : NSEdgeInsets{};
}

CGFloat NSCollectionViewDelegateFlowLayout::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    NSCollectionView&, NSCollectionViewLayout& layout, NSInteger) {
    auto flow = asFlow(layout);
    return flow ? flow->minimumLineSpacing() : 0;
}

CGFloat NSCollectionViewDelegateFlowLayout::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
    NSCollectionView&, NSCollectionViewLayout& layout, NSInteger) {
    auto flow = asFlow(layout);
    return flow ? flow->minimumInteritemSpacing() : 0;
}

CGSize NSCollectionViewDelegateFlowLayout::collectionViewLayoutReferenceSizeForHeaderInSection(
    NSCollectionView&, NSCollectionViewLayout& layout, NSInteger) {
    auto flow = asFlow(layout);
    return flow ? flow->headerReferenceSize() : CGSize{0, 0};
}

CGSize NSCollectionViewDelegateFlowLayout::collectionViewLayoutReferenceSizeForFooterInSection(
    NSCollectionView&, NSCollectionViewLayout& layout, NSInteger) {
    auto flow = asFlow(layout);
    return flow ? flow->footerReferenceSize() : CGSize{0, 0};
}
