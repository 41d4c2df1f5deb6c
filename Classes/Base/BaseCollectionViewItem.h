#pragma once
// A collection item standing for one feature, whose selection shows as a
// rounded frame over its view instead of the system highlight. Main thread
// only.

#include <memory>

#include "AppKit/NSCollectionViewItem.h"
#include "Base/Function.h"
#include "menu/view/BorderLayer.h"

class BaseCollectionViewItem : public NSCollectionViewItem {
public:
    std::string className() const override { return "BaseCollectionViewItem"; }

    // Set by the screen that uses the item.
    Function function() const { return function_; }
    void setFunction(Function function) { function_ = function; }
    // The selection frame, made on first access.
    const std::shared_ptr<BorderLayer>& borderLayer();
    void setBorderLayer(std::shared_ptr<BorderLayer> layer) { borderLayer_ = std::move(layer); }

    void setSelected(bool on) override;
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    Function function_ = Function::smartScan;
    std::shared_ptr<BorderLayer> borderLayer_;
};
