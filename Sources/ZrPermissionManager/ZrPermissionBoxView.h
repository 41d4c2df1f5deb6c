#pragma once
// The guide's rounded panel that holds the rows: a custom box without title
// or border whose fill follows the application's appearance (black at 0.15
// in the dark, white at 0.4 otherwise).

#include "AppKit/NSBox.h"

class ZrPermissionBoxView : public NSBox {
public:
    explicit ZrPermissionBoxView(CGRect frame = CGRectZero);
    std::string className() const override { return "ZrPermissionBoxView"; }

    void updateFillColor();
    void viewDidChangeEffectiveAppearance() override;
};
