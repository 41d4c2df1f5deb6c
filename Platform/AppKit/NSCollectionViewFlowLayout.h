#pragma once
// The line-by-line layout: items flow along a line (left to right when
// scrolling vertically, top to bottom when scrolling horizontally) and wrap
// to a new line where the next item would pass the section's inset edge.
// Between items at least the minimum inter-item spacing, between lines the
// minimum line spacing; a line that had to wrap spreads its spare room
// evenly over its gaps, the last line of a section keeps the minimum.
// Items are centred across their line. Each section has its header and
// footer (when their reference size is not zero) spanning the line
// direction, and its insets. Sizes, insets and spacings come from the
// collection view's delegate where it answers the flow-layout questions.
// Main thread only.

#include <map>
#include <vector>

#include "AppKit/NSCollectionViewLayout.h"

enum class NSCollectionViewScrollDirection : long { vertical = 0, horizontal = 1 };

class NSCollectionViewFlowLayout : public NSCollectionViewLayout {
public:
    static std::shared_ptr<NSCollectionViewFlowLayout> create() { return std::make_shared<NSCollectionViewFlowLayout>(); }
    std::string className() const override { return "NSCollectionViewFlowLayout"; }

    CGSize itemSize() const { return itemSize_; }
    void setItemSize(CGSize size);
    NSEdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(NSEdgeInsets insets);
    CGFloat minimumLineSpacing() const { return minimumLineSpacing_; }
    void setMinimumLineSpacing(CGFloat spacing);
    CGFloat minimumInteritemSpacing() const { return minimumInteritemSpacing_; }
    void setMinimumInteritemSpacing(CGFloat spacing);
    CGSize headerReferenceSize() const { return headerReferenceSize_; }
    void setHeaderReferenceSize(CGSize size);
    CGSize footerReferenceSize() const { return footerReferenceSize_; }
    void setFooterReferenceSize(CGSize size);
    NSCollectionViewScrollDirection scrollDirection() const { return scrollDirection_; }
    void setScrollDirection(NSCollectionViewScrollDirection direction);

    void prepareLayout() override;
    CGSize collectionViewContentSize() const override { return contentSize_; }
    std::vector<NSCollectionViewLayoutAttributes> layoutAttributesForElementsInRect(CGRect rect) const override;
    std::optional<NSCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const NSIndexPath& path) const override;
    std::optional<NSCollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath& path) const override;

private:
    void changed() { invalidateLayout(); }

    CGSize itemSize_{50, 50};
    NSEdgeInsets sectionInset_{};
    CGFloat minimumLineSpacing_ = 10;
    CGFloat minimumInteritemSpacing_ = 10;
    CGSize headerReferenceSize_{};
    CGSize footerReferenceSize_{};
    NSCollectionViewScrollDirection scrollDirection_ = NSCollectionViewScrollDirection::vertical;

    CGSize contentSize_{};
    std::vector<NSCollectionViewLayoutAttributes> attributes_;
    std::map<NSIndexPath, std::size_t> items_;
};
