#pragma once
// The system's request for a rating. There is no store application on this
// platform, so the request opens the application's write-review page on the
// store's web pages (StoreSettings) through the workspace. The application
// is the one the main bundle's store receipt names: the receipt is a
// property list whose "ItemIdentifier" (a number or a decimal text) is the
// application's store identifier. Without a receipt or identifier the
// request is reported on standard error and nothing opens. Main thread.

class SKStoreReviewController {
public:
    SKStoreReviewController() = delete;
    // True when the page was handed to the workspace.
    static bool requestReview();
};
