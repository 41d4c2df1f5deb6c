/*
 * Bundles a script's source text with the moment it is injected and the frames it applies to, so
 * that a content controller can store it and hand it to the engine later.
 */
#pragma once
// A script that a web view runs in each page it loads. Immutable.

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

enum class WKUserScriptInjectionTime : long { atDocumentStart = 0, atDocumentEnd = 1 };

class WKUserScript : public NSObject {
public:
    WKUserScript(std::string source, WKUserScriptInjectionTime injectionTime, bool forMainFrameOnly)
        : source_(std::move(source)), injectionTime_(injectionTime), forMainFrameOnly_(forMainFrameOnly) {}
    std::string className() const override { return "WKUserScript"; }

    const std::string& source() const { return source_; }
    WKUserScriptInjectionTime injectionTime() const { return injectionTime_; }
    bool isForMainFrameOnly() const { return forMainFrameOnly_; }

private:
    // Set by the constructor and without setters, so one script can be shared between controllers.
    std::string source_;
    WKUserScriptInjectionTime injectionTime_;
    bool forMainFrameOnly_;
};
