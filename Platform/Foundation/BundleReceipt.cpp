/*
 * Builds the receipt's URL text by appending a fixed path to the bundle's folder, or gives an
 * empty string.
 */
#include "Foundation/BundleReceipt.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSURL.h"

std::string NSBundleAppStoreReceiptURL(const NSBundle& bundle) {
    if (bundle.bundlePath().empty()) return {};
    auto url = NSURL::fileURLWithPath(bundle.bundlePath() + "/Contents/_MASReceipt/receipt", false);
    return url ? url->absoluteString() : std::string();
}
