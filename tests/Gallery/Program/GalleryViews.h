#pragma once
// The small views the gallery builds its windows from: a section caption,
// a control that draws a rounded face with its click count, a colour swatch
// item for the collection view and a drawn icon for the tip button.

#include <memory>
#include <string>

#include "AppKit/NSCollectionViewItem.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSTextField.h"
#include "ZrFlipView/ZrControl.h"

namespace gallery {

// A bold caption at the top left of a section.
std::shared_ptr<NSTextField> caption(const std::string& text, CGPoint origin);

// ZrControl draws nothing itself: this face shows where it is and how often
// it was clicked.
class CountingControl : public ZrControl {
public:
    using ZrControl::ZrControl;
    int clicks = 0;
    void drawRect(CGRect dirtyRect) override;
};

// A collection view item whose view is a rounded swatch of one colour.
class SwatchItem : public NSCollectionViewItem {
public:
    void loadView() override;
    void setColor(const std::shared_ptr<NSColor>& color);
};

// A 16-point gear-like glyph, a template image for tinting.
std::shared_ptr<NSImage> settingsIcon();

}  // namespace gallery
