#pragma once
// Key-value observing as the platform shapes it: the options an observer
// asks for, the keys of the change dictionary it is handed, and the callback
// an observer of a platform object implements.

#include <map>
#include <optional>
#include <string>

#include "Foundation/Any.h"

class NSObject;

// The platform's observation options and change-dictionary keys.
enum class NSKeyValueObservingOptions : unsigned { new_ = 1, old = 2, initial = 4, prior = 8 };
constexpr NSKeyValueObservingOptions operator|(NSKeyValueObservingOptions a, NSKeyValueObservingOptions b) {
    return static_cast<NSKeyValueObservingOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool operator&(NSKeyValueObservingOptions a, NSKeyValueObservingOptions b) {
    return (static_cast<unsigned>(a) & static_cast<unsigned>(b)) != 0;
}
enum class NSKeyValueChangeKey { kindKey, newKey, oldKey, indexesKey, notificationIsPriorKey };
using NSKeyValueChangeDictionary = std::map<NSKeyValueChangeKey, Any>;

// An observer of the key paths that platform objects report (a web view's
// progress, title, address). The observed object does not retain it: an
// observer removes itself before it goes.
class NSKeyValueObserving {
public:
    virtual ~NSKeyValueObserving() = default;
    // Called on the thread that made the change. The base ignores it.
    virtual void observeValueForKeyPath(const std::optional<std::string>& keyPath, NSObject* object,
                                        const std::optional<NSKeyValueChangeDictionary>& change, void* context) {
        (void)keyPath, (void)object, (void)change, (void)context;
    }
};
