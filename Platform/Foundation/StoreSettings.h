#pragma once
// Where the application store's services are reached, read from the
// environment at every call (so tests can point them at a loopback server):
//
//   ZR_STORE_WEB_SERVICE_HOST  host of the store's application links (the
//                              "itms-apps" scheme). Default "apps.apple.com".
//   ZR_STORE_LOOKUP_HOST       host (optionally with ":port") of the version
//                              lookup service. Default "itunes.apple.com".
//   ZR_STORE_WEB_PAGES_HOST    host of the store's web pages, which stand in
//                              for the store application on this platform.
//                              Default "apps.apple.com".
//   ZR_ALLOW_LOOPBACK_HTTP     "1" lets plain http reach loopback hosts
//                              (127.0.0.0/8, ::1, localhost) where https is
//                              otherwise required. For tests only; unset by
//                              default.

#include <string>

#include "Foundation/NSURL.h"

namespace StoreSettings {

std::string webServiceHost();
std::string lookupHost();
std::string webPagesHost();
bool allowsLoopbackHTTP();

// The scheme for a request to `host`: "https", or "http" for a loopback
// host while loopback http is allowed.
std::string schemeForHost(const std::string& host);
// Whether a request may go to `url`: https, or plain http to a loopback host
// while that is allowed.
bool isPermittedRequestURL(const NSURLPtr& url);
// Whether `host` (without port) is a loopback name or address.
bool isLoopbackHost(const std::string& host);

}  // namespace StoreSettings
