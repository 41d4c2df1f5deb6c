#pragma once
// The controller of one item of a collection view: it owns the item's view
// and knows whether the item is selected. Items are made by the collection
// view from a registered class and reused under their identifier. Main
// thread only.

#include <memory>
#include <string>

#include "AppKit/NSViewController.h"

class NSCollectionView;

class NSCollectionViewItem : public NSViewController {
public:
    std::string className() const override { return "NSCollectionViewItem"; }

    virtual bool isSelected() const { return selected_; }
    virtual void setSelected(bool on) { selected_ = on; }

    std::shared_ptr<NSCollectionView> collectionView() const { return collectionView_.lock(); }
    void setCollectionView(const std::shared_ptr<NSCollectionView>& view) { collectionView_ = view; }
    // The identifier it was made under.
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

private:
    bool selected_ = false;
    std::weak_ptr<NSCollectionView> collectionView_;
    std::string identifier_;
};
