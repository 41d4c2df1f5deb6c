/*
 * Turns a rating request into a web page. The main bundle's store receipt is read and parsed as a
 * property list, and the identifier found there becomes part of the write-review address that the
 * workspace opens. A failure at any step of reading the identifier comes back as an empty text,
 * which the request reports before returning false.
 */
#include "StoreKit/SKStoreReviewController.h"

#include <cstdio>
#include <string>

#include "AppKit/NSWorkspace.h"
#include "Foundation/BundleReceipt.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDataFile.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/StoreSettings.h"

namespace {

// Receipts are small; anything larger is not one.
constexpr std::size_t kReceiptMaximumSize = 64 * 1024;

std::string storeIdentifier() {
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return {};
    auto url = NSURL::URLWithString(NSBundleAppStoreReceiptURL(*bundle));
    if (!url) return {};
    auto data = NSDataFile::dataWithContentsOfFile(url->path());
    if (!data || data->length() > kReceiptMaximumSize) return {};
    auto receipt = NSPropertyListSerialization::propertyListWithData(*data);
    if (!receipt || !receipt->asDictionary()) return {};
    const Any& item = (*receipt)["ItemIdentifier"];
    std::string id;
    // A number counts when it is above zero. A text value replaces it and is checked below.
    if (auto number = item.asInteger(); number && *number > 0) id = std::to_string(*number);
    if (auto text = item.asString()) id = *text;
    // Twenty digits hold any unsigned 64-bit number.
    if (id.empty() || id.size() > 20) return {};
    // Digits alone can enter the address without escaping.
    for (char c : id)
        if (c < '0' || c > '9') return {};
    return id;
}

}  // namespace

bool SKStoreReviewController::requestReview() {
    const std::string id = storeIdentifier();
    if (id.empty()) {
        std::fprintf(stderr, "Review request: the store receipt names no application; nothing to open\n");
        return false;
    }
    auto page = NSURL::URLWithString("https://" + StoreSettings::webPagesHost() + "/app/id" + id +
                                     "?action=write-review");
    return page && NSWorkspace::sharedWorkspace()->openURL(page);
}
