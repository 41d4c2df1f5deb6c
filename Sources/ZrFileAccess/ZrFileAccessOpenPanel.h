#pragma once
// The open panel of one access request and the delegate that lets the user
// choose only the item asked for (module-internal).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppKit/NSOpenPanel.h"
#include "AppKit/NSOpenSavePanelDelegate.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"

class ZrFileAccessOpenPanelDelegate : public NSObject, public NSOpenSavePanelDelegate {
public:
    ZrFileAccessOpenPanelDelegate() = delete;
    ZrFileAccessOpenPanelDelegate(NSURLPtr url, std::vector<std::string> paths)
        : url(std::move(url)), paths(std::move(paths)) {}
    std::string className() const override { return "ZrFileAccessOpenPanelDelegate"; }

    // Enabled exactly when the path components equal the target's.
    bool panelShouldEnableURL(NSSavePanel& panel, const NSURLPtr& candidate) override;

    NSURLPtr url;
    std::vector<std::string> paths;
};

struct ZrFileAccessOpenPanelModel {
    std::shared_ptr<NSOpenPanel> openPanel;
    std::shared_ptr<ZrFileAccessOpenPanelDelegate> delegate;
    std::function<void(bool)> completionHandler;
    bool tempAuth = false;
};
