/*
 * Each function asks AppKit afresh and turns a missing screen or menu into 0, so a caller that
 * divides by a result must check it first.
 */
#include "ZrKit/ScreenMetrics.h"

#include "AppKit/NSApplication.h"
#include "AppKit/NSScreen.h"

CGFloat kScreenScale() {
    auto main = NSScreen::mainScreen();
    return main ? main->backingScaleFactor() : 0;
}

CGFloat kScreenWidth() {
    auto main = NSScreen::mainScreen();
    return main ? main->frame().size.width : 0;
}

CGFloat kScreenHeight() {
    auto main = NSScreen::mainScreen();
    return main ? main->frame().size.height : 0;
}

CGFloat kStatusBarHeight() {
    const auto& menu = NSApp()->mainMenu();
    return menu ? menu->menuBarHeight() : 0;
}
