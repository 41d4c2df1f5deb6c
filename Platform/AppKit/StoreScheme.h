#pragma once
// The store application's link schemes ("itms-apps", "macappstore"). There
// is no store application on this platform: a store link opens the same
// path on the store's web pages (StoreSettings), over https.

#include "Foundation/NSURL.h"

// The web page of a store link; the URL itself for any other URL.
NSURLPtr StoreWebPageForURL(const NSURLPtr& url);
