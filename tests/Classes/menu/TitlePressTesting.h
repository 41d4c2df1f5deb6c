#pragma once
// A press on an operate button's words, through the window, as a user makes
// it: the tile's button shows only while the pointer is over the tile.

#include "AnimationTesting.h"
#include "PanelTestSupport.h"
#include "menu/view/OperateButton.h"

namespace paneltest {

// The pointer comes over the tile that fills `window` (its button fades
// in), then presses the middle of the button's title: the words themselves.
inline void hoverAndPressTitle(NSWindow& window, ScopedManualClock& clock, OperateButton& button) {
    const CGRect content = window.contentView()->bounds();
    deliverMouse(window, NSEventType::mouseMoved, {CGRectGetMidX(content), CGRectGetMidY(content)});
    zrtest::advanceAndTick(clock, 0.7);
    ASSERT_FALSE(button.isHidden());
    const auto& title = button.titleLabel();
    const CGPoint words = middleInWindow(*title);
    ASSERT_EQ(window.hitTest(words), title) << "the press is on the title itself";
    pressAt(window, words);
}

}  // namespace paneltest
