/*
 * Implements key-value observing for models that declare their properties in a KVOClass chain.
 * kvo(true) registers the object as its own observer for each declared name; a setter then reaches
 * didChangeValue, which builds a change dictionary for each matching registration and passes it to
 * observeValue. That drops unknown names and equal values before calling the attached handler. The
 * registration list is guarded by a mutex that is released before observers run.
 */
#include "NSObject/KVO.h"

#include <algorithm>

namespace {

const char kHandlerKey = 0;

constexpr bool has(NSKeyValueObservingOptions options, NSKeyValueObservingOptions option) {
    return (static_cast<unsigned>(options) & static_cast<unsigned>(option)) != 0;
}

// The platform's change kind for an assignment.
constexpr long long kNSKeyValueChangeSetting = 1;

}  // namespace

const KVOClass& KVOClass::nsObject() {
    // A local static gives the root one fixed address, which getAllProperties compares against.
    static const KVOClass root{"NSObject", nullptr, {}};
    return root;
}

const KVOClass& KVO::kvoClass() {
    static const KVOClass cls{"KVO", &KVOClass::nsObject(), {}};
    return cls;
}

KVO::Handler KVO::kvoHandler() const {
    // With no attachment the result is an empty Handler, which observeValue tests before calling.
    return attachmentAs<Handler>(&kHandlerKey).value_or(Handler{});
}

void KVO::setKvoHandler(Handler handler) {
    if (handler)
        setAttachment(&kHandlerKey, std::move(handler));
    else
        setAttachment(&kHandlerKey, std::any());
}

std::vector<std::string> KVO::getAllProperties(const KVOClass& cls) {
    std::vector<std::string> names;
    // The root is recognised by address, not by name; a null superclass also ends the walk. If B
    // with {"b"} extends A with {"a"}, the result is "b", "a". Duplicates are kept, so a name
    // declared at both levels is registered twice.
    if (&cls == &KVOClass::nsObject()) return names;
    for (const std::string& name : cls.properties) {
        if (!name.empty()) names.push_back(name);
    }
    if (!cls.superclass) return names;
    std::vector<std::string> inherited = getAllProperties(*cls.superclass);
    names.insert(names.end(), inherited.begin(), inherited.end());
    return names;
}

void KVO::kvo(bool on) {
    for (const std::string& keyPath : getAllProperties(dynamicClass())) {
        if (on)
            addObserver(*this, keyPath, NSKeyValueObservingOptions::new_ | NSKeyValueObservingOptions::old, nullptr);
        else
            removeObserver(*this, keyPath);
    }
}

void KVO::addObserver(KVO& observer, const std::string& keyPath, NSKeyValueObservingOptions options, void* context) {
    Registration registration{&observer, {}, keyPath, options, context};
    // Self-observation leaves observerLife empty; didChangeValue recognises that case by comparing
    // pointers and skips the lifetime check.
    if (&observer != this) registration.observerLife = observer.weak_from_this();
    std::lock_guard lock(registrationsMutex_);
    registrations_.push_back(std::move(registration));
}

void KVO::removeObserver(KVO& observer, const std::string& keyPath) {
    std::lock_guard lock(registrationsMutex_);
    // The latest matching registration goes, as the platform removes them.
    auto it = std::find_if(registrations_.rbegin(), registrations_.rend(), [&](const Registration& r) {
        return r.observer == &observer && r.keyPath == keyPath;
    });
    // A reverse iterator's base() lies one element further on, so it must be advanced first: for a
    // match at index 1, it.base() is index 2 and next(it).base() is index 1.
    if (it != registrations_.rend()) registrations_.erase(std::next(it).base());
}

void KVO::didChangeValue(const std::string& keyPath, const Any& oldValue, const Any& newValue) {
    // Being a snapshot, this makes registrations added or removed by a running observer count from
    // the next change on.
    std::vector<Registration> matching;
    {
        std::lock_guard lock(registrationsMutex_);
        for (const Registration& r : registrations_) {
            if (r.keyPath == keyPath) matching.push_back(r);
        }
    }
    // Observers run outside the lock, so that a handler may turn observation
    // off or on.
    for (const Registration& r : matching) {
        std::shared_ptr<NSObject> keepAlive;
        if (r.observer != this) {
            // Holding the observer until the end of this pass keeps the raw pointer valid during
            // the call.
            keepAlive = r.observerLife.lock();
            if (!keepAlive) continue;
        }
        NSKeyValueChangeDictionary change;
        change[NSKeyValueChangeKey::kindKey] = Any(kNSKeyValueChangeSetting);
        if (has(r.options, NSKeyValueObservingOptions::new_)) change[NSKeyValueChangeKey::newKey] = newValue;
        if (has(r.options, NSKeyValueObservingOptions::old)) change[NSKeyValueChangeKey::oldKey] = oldValue;
        r.observer->observeValue(keyPath, this, change, r.context);
    }
}

void KVO::observeValue(const std::optional<std::string>& keyPath, NSObject*,
                       const std::optional<NSKeyValueChangeDictionary>& change, void*) {
    if (!keyPath) return;
    std::vector<std::string> names = getAllProperties(dynamicClass());
    if (std::find(names.begin(), names.end(), *keyPath) == names.end()) return;
    auto entry = [&change](NSKeyValueChangeKey key) {
        if (!change) return Any();
        auto it = change->find(key);
        return it == change->end() ? Any() : it->second;
    };
    Any newValue = entry(NSKeyValueChangeKey::newKey);
    Any oldValue = entry(NSKeyValueChangeKey::oldKey);
    // A change that carries neither value reads as two nulls, which are equal, so no handler runs.
    // kvo asks for both new and old for this reason.
    if (isKVOValueEqual(newValue, oldValue)) return;
    if (Handler handler = kvoHandler()) handler(*keyPath, newValue, oldValue);
}

// Null equals only null. Two arrays, or two dictionaries, are unequal even with the same contents,
// so assigning a list to itself still reaches the handler.
bool KVO::isKVOValueEqual(const Any& a, const Any& b) {
    if (a.isNull() && b.isNull()) return true;
    if (a.isNull() || b.isNull()) return false;
    // Collections count as changed whatever they hold.
    if (a.asArray() && b.asArray()) return false;
    if (a.asDictionary() && b.asDictionary()) return false;
    // Every other value is an object on the platform: numbers, texts, data
    // and dates compare by value, objects with isEqual.
    return a == b;
}
