#pragma once
// The store receipt of a bundle (appStoreReceiptURL): where a copy installed
// from the application store keeps its receipt, "Contents/_MASReceipt/receipt"
// inside the bundle. Whether a file is there is the caller's question.

#include <string>

class NSBundle;

// The receipt's file URL text; empty for a bundle without a folder.
std::string NSBundleAppStoreReceiptURL(const NSBundle& bundle);
