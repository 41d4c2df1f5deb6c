#pragma once
// The panel tests read the program's images from its bundle in the build
// folder, and render views at 2x.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AppKit/NSWorkspaceOpenConfiguration.h"
#include "AppManager/ZrURLScheme.h"
#include "menu/view/MenuBottomBarView.h"

#include "AppKit/NSControl.h"
#include "AppKit/NSWindow.h"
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

// Records what the panel sends out: commands to the main application (URL
// and whether it is activated), web pages, running checks and the end of
// the application; the main application is installed and runs as told.
struct RecordingWorkspace {
    RecordingWorkspace() {
        ZrURLScheme::setWorkspaceForTesting({
            [](const NSURLPtr&) -> NSURLPtr { return NSURL::fileURLWithPath("/usr/share/applications/main.desktop"); },
            [this](const NSURLPtr& url, const NSWorkspaceOpenConfigurationPtr& configuration) {
                commands.emplace_back(url->absoluteString(), configuration->activates());
            },
        });
        MenuBottomBarView::setWorkspaceForTesting({
            [this](const std::string& url) {
                pages.push_back(url);
                return true;
            },
            [this](const std::string& id) {
                asked.push_back(id);
                return running;
            },
            [this] { commands.emplace_back("terminate", false); },
        });
    }
    ~RecordingWorkspace() {
        ZrURLScheme::setWorkspaceForTesting({});
        MenuBottomBarView::setWorkspaceForTesting({});
    }
    RecordingWorkspace(const RecordingWorkspace&) = delete;
    RecordingWorkspace& operator=(const RecordingWorkspace&) = delete;

    bool running = false;
    std::vector<std::pair<std::string, bool>> commands;
    std::vector<std::string> pages;
    std::vector<std::string> asked;
};

// A click as the control delivers it: its action to its target.
inline bool click(NSControl& control) { return control.sendActionTo(control.action(), control.target()); }

// The middle of `view` in its window's coordinates.
inline CGPoint middleInWindow(const NSView& view) {
    CGRect r = view.convertRectToView(view.bounds(), nullptr);
    return {CGRectGetMidX(r), CGRectGetMidY(r)};
}

// The user's pointer and button at `point` of `window`, handed to the
// window as the window system hands them.
inline void deliverMouse(NSWindow& window, NSEventType type, CGPoint point) {
    window.deliverEvent(NSEvent::mouseEvent(type, point, 0, 0, window.self<NSWindow>()));
}
inline void pressAt(NSWindow& window, CGPoint point) {
    deliverMouse(window, NSEventType::leftMouseDown, point);
    deliverMouse(window, NSEventType::leftMouseUp, point);
}

}  // namespace paneltest
