/*
 * Holds one review period in a shared instance and tells whether the present moment lies inside
 * it. The period must be set first; until both dates exist the answer is false.
 */
#include "ZrAppleReview/ZrAppleReview.h"

#include "NSDate/DateFormatting.h"

const std::shared_ptr<ZrAppleReview>& ZrAppleReview::shared() {
    static const std::shared_ptr<ZrAppleReview> instance = std::make_shared<ZrAppleReview>();
    return instance;
}

void ZrAppleReview::setReviewPeriod(const std::string& begin, const std::string& end) {
    constexpr const char* kFormat = "yyyy-MM-dd HH:mm:ss";
    shared()->setBeginDate(zr::date(begin, kFormat, true));
    shared()->setEndDate(zr::date(end, kFormat, true));
}

bool ZrAppleReview::isInReviewPeriod() {
    const auto& review = *shared();
    if (!review.beginDate() || !review.endDate()) return false;
    const double now = NSDate::now().timeIntervalSinceReferenceDate();
    // Both comparisons are strict: with begin 100 and end 200, now 150 gives -50 and 50 and is
    // inside, while now 100 gives 0 and is outside.
    return review.beginDate()->timeIntervalSinceReferenceDate() - now < 0 &&
           review.endDate()->timeIntervalSinceReferenceDate() - now > 0;
}
