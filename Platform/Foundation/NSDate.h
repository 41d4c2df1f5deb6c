/*
 * Keeps one double and makes each operation a shift of it or a difference between two. The
 * constructor taking a raw number is private, so callers have to name the epoch through a factory.
 * Values based on 1970 are converted on the way in and out, while comparison and subtraction use
 * the stored number directly.
 */
#pragma once
// A point in time, as seconds since the platform's reference date
// (2001-01-01 00:00:00 UTC); "now" comes from the process clock.

#include <compare>

class NSDate {
public:
    static constexpr double kReferenceDateSince1970 = 978307200.0;

    constexpr NSDate() = default;
    static NSDate now();
    static constexpr NSDate dateWithTimeIntervalSinceReferenceDate(double seconds) { return NSDate(seconds); }
    static constexpr NSDate dateWithTimeIntervalSince1970(double seconds) {
        // A 1970-based 978307260 is stored as 60, and timeIntervalSince1970() adds the same
        // constant back.
        return NSDate(seconds - kReferenceDateSince1970);
    }
    static NSDate dateWithTimeIntervalSinceNow(double seconds);
    static constexpr NSDate distantFuture() { return NSDate(63113904000.0); }
    static constexpr NSDate distantPast() { return NSDate(-63114076800.0); }

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double timeIntervalSince1970() const { return seconds_ + kReferenceDateSince1970; }
    double timeIntervalSinceNow() const;
    constexpr double timeIntervalSinceDate(const NSDate& other) const { return seconds_ - other.seconds_; }
    constexpr NSDate dateByAddingTimeInterval(double seconds) const { return NSDate(seconds_ + seconds); }

    constexpr auto operator<=>(const NSDate&) const = default;
    constexpr bool operator==(const NSDate&) const = default;

private:
    constexpr explicit NSDate(double seconds) : seconds_(seconds) {}
    double seconds_ = 0;
};
