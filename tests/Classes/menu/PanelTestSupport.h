#pragma once
// The panel tests read the program's images from its bundle in the build
// folder, and render views at 2x.

#include <gtest/gtest.h>

#include <string>

#include "AppKit/NSControl.h"
#include "Foundation/NSBundle.h"
#include "Support/Drawing/ImageTesting.h"
#include "Support/TestSupport.h"

namespace paneltest {

class ProgramBundle : public ::testing::Test {
protected:
    void SetUp() override { NSBundle::setMainBundlePath(zrtest::binaryDir() + "/bin/Velmora Menu.app"); }
    void TearDown() override { NSBundle::setMainBundlePath(std::nullopt); }
};

// The view drawn at its frame size, 2 pixels a point, on a clear canvas.
inline CGImageRef drawView(NSView& view, int scale = 2) {
    CGRect frame = view.frame();
    auto canvas = zrtest::makeCanvas(static_cast<int>(frame.size.width), static_cast<int>(frame.size.height), scale);
    view.layoutSubtreeIfNeeded();
    view.displayInContext(*canvas, frame);
    return canvas->makeImage();
}

// A click as the control delivers it: its action to its target.
inline bool click(NSControl& control) { return control.sendActionTo(control.action(), control.target()); }

}  // namespace paneltest
