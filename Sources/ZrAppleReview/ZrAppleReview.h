#pragma once
// A review period: a begin and an end moment given as "yyyy-MM-dd HH:mm:ss"
// in the time zone "Asia/Shanghai", and whether now lies inside it. Kept in
// memory only. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"

class ZrAppleReview : public NSObject {
public:
    static const std::shared_ptr<ZrAppleReview>& shared();
    ZrAppleReview() = default;
    std::string className() const override { return "ZrAppleReview"; }

    const std::optional<NSDate>& beginDate() const { return beginDate_; }
    void setBeginDate(std::optional<NSDate> date) { beginDate_ = date; }
    const std::optional<NSDate>& endDate() const { return endDate_; }
    void setEndDate(std::optional<NSDate> date) { endDate_ = date; }

    // A text that does not parse leaves its date unset.
    static void setReviewPeriod(const std::string& begin, const std::string& end);
    // True strictly between the two moments; false unless both are set.
    static bool isInReviewPeriod();

private:
    std::optional<NSDate> beginDate_, endDate_;
};
