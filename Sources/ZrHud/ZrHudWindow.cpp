/*
 * Builds the panel's window from rectangle and style alone; the other two arguments are accepted
 * and ignored.
 */
#include "ZrHud/ZrHudWindow.h"

ZrHudWindow::ZrHudWindow(CGRect contentRect, NSWindowStyleMask style, NSBackingStoreType, bool)
    : NSWindow(contentRect, style) {}
