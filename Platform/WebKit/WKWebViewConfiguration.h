#pragma once
// What a web view is made with: its preferences and its user content
// controller. A web view keeps the configuration it was made with. Main
// thread only.

#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "WebKit/WKPreferences.h"
#include "WebKit/WKUserContentController.h"

class WKWebViewConfiguration : public NSObject {
public:
    static std::shared_ptr<WKWebViewConfiguration> create() { return std::make_shared<WKWebViewConfiguration>(); }
    std::string className() const override { return "WKWebViewConfiguration"; }

    const std::shared_ptr<WKPreferences>& preferences() const { return preferences_; }
    void setPreferences(std::shared_ptr<WKPreferences> p) { preferences_ = p ? std::move(p) : WKPreferences::create(); }
    const std::shared_ptr<WKUserContentController>& userContentController() const { return content_; }
    void setUserContentController(std::shared_ptr<WKUserContentController> c) {
        content_ = c ? std::move(c) : WKUserContentController::create();
    }

private:
    std::shared_ptr<WKPreferences> preferences_ = WKPreferences::create();
    std::shared_ptr<WKUserContentController> content_ = WKUserContentController::create();
};
