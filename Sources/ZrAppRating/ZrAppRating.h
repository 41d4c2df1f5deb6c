#pragma once
// Asks the user to rate the application once it has been launched often
// enough over enough days (and, after an earlier prompt, enough further
// days have passed), or at once. Only copies installed from the store (with
// a store receipt) count launches. The counts live in the user defaults
// under "ZrAppRating". Main thread.

#include <string>

#include "Foundation/NSObject.h"

inline constexpr const char* kZrAppRatingKey = "ZrAppRating";
inline constexpr const char* kAppRateFirstLaunchTimeKey = "AppRateFirstLaunchTime";
inline constexpr const char* kAppRateExecCountKey = "AppRateExecCount";
inline constexpr const char* kAppRateLastShowTimeKey = "AppRateLastShowTime";

class ZrAppRating : public NSObject {
public:
    ZrAppRating() = default;
    std::string className() const override { return "ZrAppRating"; }

    // Counts this launch; when due, asks for a rating `delay` seconds later.
    static void requestReview(const std::string& appID, long minLaunches, long minDays, long daysBetweenPrompts,
                              double delay);
    // Asks for a rating now, without counting.
    static void openReviewPage(const std::string& appID);
};
