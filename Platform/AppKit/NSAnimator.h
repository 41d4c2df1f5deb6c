#pragma once
// The engine behind `animator()` proxies: a property of an object moves
// from one value to another over the current animation context's duration
// and timing, one frame per display tick, and a new animation of the same
// object and key replaces the running one (which stops where it was). The
// view classes build their `animator()` proxies on `animate`: alpha fades,
// hidden (a fade with the flag set at the start or the end), frames.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "QuartzCore/CAValue.h"

class NSAnimator {
public:
    using Apply = std::function<void(const CAValue&)>;
    // `done` is told true when the value reached `to`, false when replaced
    // or when the object went away. Outside any group, or with a duration of
    // 0, the value is applied at once and `done` told true.
    static void animate(const std::shared_ptr<NSObject>& object, const std::string& key, CAValue from, CAValue to,
                        Apply apply, std::function<void(bool)> done = {});
    // Stops the running animation of the object and key where it is.
    static void stop(const NSObject* object, const std::string& key);
    static bool isAnimating(const NSObject* object, const std::string& key);
};
