#pragma once
// The translucent material behind panels and tool tips. There is no blur
// here: the view paints a translucent fill that suits its material and
// appearance, inside its layer's rounded corners when it has any.

#include "AppKit/NSView.h"

enum class NSVisualEffectMaterial : long {
    appearanceBased = 0,
    light = 1,
    dark = 2,
    titlebar = 3,
    selection = 4,
    menu = 5,
    popover = 6,
    sidebar = 7,
    mediumLight = 8,
    ultraDark = 9,
    headerView = 10,
    sheet = 11,
    windowBackground = 12,
    hudWindow = 13,
    fullScreenUI = 15,
    toolTip = 17,
    contentBackground = 18,
    underWindowBackground = 21,
    underPageBackground = 22,
};
enum class NSVisualEffectBlendingMode : long { behindWindow = 0, withinWindow = 1 };
enum class NSVisualEffectState : long { followsWindowActiveState = 0, active = 1, inactive = 2 };

class NSVisualEffectView : public NSView {
public:
    using NSView::NSView;
    std::string className() const override { return "NSVisualEffectView"; }

    NSVisualEffectMaterial material() const { return material_; }
    void setMaterial(NSVisualEffectMaterial m);
    NSVisualEffectBlendingMode blendingMode() const { return blending_; }
    void setBlendingMode(NSVisualEffectBlendingMode m);
    NSVisualEffectState state() const { return state_; }
    void setState(NSVisualEffectState s);
    bool isEmphasized() const { return emphasized_; }
    void setEmphasized(bool on) { emphasized_ = on; }

    // The fill for the material under `appearance`.
    static CGColor materialColor(NSVisualEffectMaterial material, bool dark);
    void drawRect(CGRect dirtyRect) override;

private:
    NSVisualEffectMaterial material_ = NSVisualEffectMaterial::appearanceBased;
    NSVisualEffectBlendingMode blending_ = NSVisualEffectBlendingMode::behindWindow;
    NSVisualEffectState state_ = NSVisualEffectState::followsWindowActiveState;
    bool emphasized_ = false;
};
