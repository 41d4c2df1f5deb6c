/*
 * Rebuilds a store link as https from its still-encoded path and query; null and other URLs come
 * back unchanged.
 */
#include "AppKit/StoreScheme.h"

#include "Foundation/StoreSettings.h"

NSURLPtr StoreWebPageForURL(const NSURLPtr& url) {
    if (!url || !url->scheme() || (*url->scheme() != "itms-apps" && *url->scheme() != "macappstore")) return url;
    std::string text = "https://" + StoreSettings::webPagesHost() + url->percentEncodedPath();
    if (url->query()) text += "?" + *url->query();
    return NSURL::URLWithString(text);
}
