#pragma once
// The page preferences a web view is configured with. Main thread only.

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class WKPreferences : public NSObject {
public:
    static std::shared_ptr<WKPreferences> create() { return std::make_shared<WKPreferences>(); }
    std::string className() const override { return "WKPreferences"; }

    // Whether scripts may open windows without a user's click; off by default.
    bool javaScriptCanOpenWindowsAutomatically() const { return canOpenWindows_; }
    void setJavaScriptCanOpenWindowsAutomatically(bool on) { canOpenWindows_ = on; }

private:
    bool canOpenWindows_ = false;
};
