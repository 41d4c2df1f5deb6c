#pragma once
// A flipped view painting a vertical gradient from its top to its bottom
// over its whole bounds, at 0.7 opacity. The colours it was given when it
// was set up are the gradient's. Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "QuartzCore/CAGradientLayer.h"
#include "ZrFlipView/ZrFlipView.h"

class BackgroudGradientView : public ZrFlipView {
public:
    // The colours are set before the view sets itself up, so they are the
    // gradient's from the start.
    explicit BackgroudGradientView(CGRect frame = CGRectZero,
                                   std::optional<std::vector<CGColor>> colors = std::nullopt);
    static std::shared_ptr<BackgroudGradientView> create(CGRect frame = CGRectZero,
                                                         std::optional<std::vector<CGColor>> colors = std::nullopt) {
        return std::make_shared<BackgroudGradientView>(frame, std::move(colors));
    }
    std::string className() const override { return "BackgroudGradientView"; }

    // Read by setupUI only; assigning later changes nothing by itself.
    const std::optional<std::vector<CGColor>>& colors() const { return colors_; }
    void setColors(std::optional<std::vector<CGColor>> colors) { colors_ = std::move(colors); }
    const std::shared_ptr<CAGradientLayer>& gradientLayer();

    // Backs the view with a layer holding the gradient and applies colors.
    virtual void setupUI();
    void layout() override;

private:
    std::optional<std::vector<CGColor>> colors_;
    std::shared_ptr<CAGradientLayer> gradientLayer_;
};
