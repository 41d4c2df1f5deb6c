#pragma once
// What places a collection view's items: a layout computes, for the
// collection view it serves, the frame of every item and supplementary
// view and the size of the whole content. Layouts are recomputed when
// invalidated (data reloaded, the visible width changed). Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSObject.h"

class NSCollectionView;

using NSCollectionViewSupplementaryElementKind = std::string;
inline const NSCollectionViewSupplementaryElementKind NSCollectionElementKindSectionHeader =
    "UICollectionElementKindSectionHeader";
inline const NSCollectionViewSupplementaryElementKind NSCollectionElementKindSectionFooter =
    "UICollectionElementKindSectionFooter";

enum class NSCollectionElementCategory : long { item = 0, supplementaryView = 1, decorationView = 2, interItemGap = 3 };

struct NSCollectionViewLayoutAttributes {
    NSIndexPath indexPath;
    CGRect frame{};
    NSCollectionElementCategory representedElementCategory = NSCollectionElementCategory::item;
    // The kind of a supplementary view; empty for items.
    NSCollectionViewSupplementaryElementKind representedElementKind;
    friend bool operator==(const NSCollectionViewLayoutAttributes&, const NSCollectionViewLayoutAttributes&) = default;
};

class NSCollectionViewLayout : public NSObject {
public:
    std::string className() const override { return "NSCollectionViewLayout"; }

    std::shared_ptr<NSCollectionView> collectionView() const { return collectionView_.lock(); }
    // Set by the collection view that takes the layout.
    void setCollectionView(const std::shared_ptr<NSCollectionView>& view) { collectionView_ = view; }

    // Computes the attributes; the collection view calls this before asking.
    virtual void prepareLayout() {}
    virtual CGSize collectionViewContentSize() const { return {0, 0}; }
    virtual std::vector<NSCollectionViewLayoutAttributes> layoutAttributesForElementsInRect(CGRect) const { return {}; }
    virtual std::optional<NSCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const NSIndexPath&) const {
        return std::nullopt;
    }
    virtual std::optional<NSCollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const NSCollectionViewSupplementaryElementKind&, const NSIndexPath&) const {
        return std::nullopt;
    }
    // Asks the collection view to lay out again.
    void invalidateLayout();

private:
    std::weak_ptr<NSCollectionView> collectionView_;
};
