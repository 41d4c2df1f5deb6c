#pragma once
// What a web view asks its delegates about: a navigation about to happen
// (its request, whether it targets a new window, whether the page asked for
// it to be downloaded), a response that arrived, and the policies that
// answer them. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSURLRequest.h"

enum class WKNavigationActionPolicy : long { cancel = 0, allow = 1, download = 2 };
enum class WKNavigationResponsePolicy : long { cancel = 0, allow = 1, download = 2 };
enum class WKNavigationType : long {
    linkActivated = 0,
    formSubmitted = 1,
    backForward = 2,
    reload = 3,
    formResubmitted = 4,
    other = -1,
};

// One load the web view started.
class WKNavigation : public NSObject {
public:
    std::string className() const override { return "WKNavigation"; }
};

class WKNavigationAction : public NSObject {
public:
    struct Facts {
        NSURLRequestPtr request;
        WKNavigationType navigationType = WKNavigationType::other;
        // False for a navigation that wants a new window.
        bool targetsFrame = true;
        bool shouldPerformDownload = false;
        bool userGesture = false;
    };
    explicit WKNavigationAction(Facts facts) : facts_(std::move(facts)) {}
    std::string className() const override { return "WKNavigationAction"; }

    const NSURLRequestPtr& request() const { return facts_.request; }
    WKNavigationType navigationType() const { return facts_.navigationType; }
    bool targetsFrame() const { return facts_.targetsFrame; }
    bool shouldPerformDownload() const { return facts_.shouldPerformDownload; }
    bool isUserGesture() const { return facts_.userGesture; }

private:
    Facts facts_;
};

class WKNavigationResponse : public NSObject {
public:
    struct Facts {
        NSURLPtr url;
        std::string mimeType;
        long statusCode = 0;
        bool forMainFrame = true;
        bool canShowMIMEType = true;
    };
    explicit WKNavigationResponse(Facts facts) : facts_(std::move(facts)) {}
    std::string className() const override { return "WKNavigationResponse"; }

    const NSURLPtr& URL() const { return facts_.url; }
    const std::string& MIMEType() const { return facts_.mimeType; }
    long statusCode() const { return facts_.statusCode; }
    bool isForMainFrame() const { return facts_.forMainFrame; }
    bool canShowMIMEType() const { return facts_.canShowMIMEType; }

private:
    Facts facts_;
};

// The features a script asked for with window.open; all unset here.
class WKWindowFeatures : public NSObject {
public:
    std::string className() const override { return "WKWindowFeatures"; }
};
