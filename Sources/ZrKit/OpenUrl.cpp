/*
 * Logs each request before trying it, then passes the URL to the shared workspace; text that makes
 * no URL, or a null URL, gives false.
 */
#include "AppKit/NSWorkspace.h"
#include "ZrKit/ProcessRunner.h"
#include "ZrKit/ZrLog.h"

bool OpenUrl(const std::string& url) {
    ZrLog({"Open url: " + url}, ZrLogStyle::default_());
    NSURLPtr made = NSURL::URLWithString(url);
    if (!made) return false;
    return NSWorkspace::sharedWorkspace()->openURL(made);
}

bool OpenUrl(const NSURLPtr& url) {
    ZrLog({"Open url: " + (url ? url->path() : std::string())}, ZrLogStyle::default_());
    return url && NSWorkspace::sharedWorkspace()->openURL(url);
}
