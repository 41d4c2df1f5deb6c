#pragma once
// Base class of observable models: once observation is on, every change of a
// declared stored property, made through its setter, calls one handler with
// the property's name, the new value and the old value.

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ranges>
#include <string>
#include <type_traits>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSObject.h"

// A class as observation sees it: its name, its superclass (none for the
// root NSObject) and the names of its own stored properties in declaration
// order. Each observable class declares one, and returns it from
// KVO::dynamicClass().
struct KVOClass {
    std::string name;
    const KVOClass* superclass = nullptr;
    std::vector<std::string> properties;

    // The root class, where the walk up the class chain ends.
    static const KVOClass& nsObject();
};



// A value of a type that Any has no kind for, carried as an object. It
// compares with == where the type has one; collections never compare equal,
// and other types only by identity.
template <class T>
class KVOBoxedValue final : public NSObject {
public:
    explicit KVOBoxedValue(T value) : value_(std::move(value)) {}
    const T& value() const { return value_; }
    std::string className() const override { return "KVOBoxedValue"; }
    bool isEqual(const NSObject* other) const override {
        if constexpr (std::ranges::range<T>) {
            return false;
        } else if constexpr (std::equality_comparable<T>) {
            auto* box = dynamic_cast<const KVOBoxedValue<T>*>(other);
            return box && box->value_ == value_;
        } else {
            return other == this;
        }
    }

private:
    T value_;
};

// A property value as the change callback carries it: numbers, texts, data
// and dates by value, optionals empty as null, enumerations as their raw
// integers, lists and sets as arrays, maps with text keys as dictionaries,
// objects as they are; anything else boxed.
template <class T>
Any kvoValue(const T& value);

class KVO : public NSObject {
public:
    // Key path, new value, old value; a null Any is "no value".
    using Handler = std::function<void(const std::string& keyPath, const Any& newValue, const Any& oldValue)>;

    KVO() = default;
    std::string className() const override { return "KVO"; }

    // The handler lives in the object's attachment store (copied); an empty
    // handler detaches it. Read on every change, so a subclass may override.
    virtual Handler kvoHandler() const;
    virtual void setKvoHandler(Handler handler);

    // Turns observation of every stored property of the class chain on or
    // off. Each `true` registers every key path once more (two calls, two
    // handler calls per change); `false` removes one registration per path.
    virtual void kvo(bool on);

    // The platform's change callback: drops key paths that are not stored
    // properties, and changes that compare as the same; otherwise calls the
    // handler on the calling thread.
    virtual void observeValue(const std::optional<std::string>& keyPath, NSObject* object,
                              const std::optional<NSKeyValueChangeDictionary>& change, void* context);

    // Key-value observing of this object. The observer is not retained: a
    // registration of an observer that has gone is skipped. Removing a
    // registration that does not exist does nothing.
    void addObserver(KVO& observer, const std::string& keyPath, NSKeyValueObservingOptions options, void* context);
    void removeObserver(KVO& observer, const std::string& keyPath);

    static const KVOClass& kvoClass();
    // The object's own class; every observable subclass overrides it.
    virtual const KVOClass& dynamicClass() const { return kvoClass(); }

protected:
    // Names of the stored properties of `cls` and its superclasses, the
    // class's own first, up to (not including) NSObject.
    static std::vector<std::string> getAllProperties(const KVOClass& cls);

    // The setter of a stored property: assigns and reports the change to the
    // registered observers, equal values included.
    template <class T, class U>
    void setStoredProperty(const std::string& keyPath, T& storage, U&& value) {
        Any oldValue = kvoValue(storage);
        storage = std::forward<U>(value);
        didChangeValue(keyPath, oldValue, kvoValue(storage));
    }
    // Reports a change of `keyPath` to its observers (for properties whose
    // storage is not a plain member).
    void didChangeValue(const std::string& keyPath, const Any& oldValue, const Any& newValue);

private:
    struct Registration {
        KVO* observer;
        std::weak_ptr<NSObject> observerLife;  // empty when the object observes itself
        std::string keyPath;
        NSKeyValueObservingOptions options;
        void* context;
    };

    static bool isKVOValueEqual(const Any& a, const Any& b);

    std::mutex registrationsMutex_;
    std::vector<Registration> registrations_;
};

// ---------------------------------------------------------------------------

namespace kvo_detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsObjectPtr : std::false_type {};
template <class T>
struct IsObjectPtr<std::shared_ptr<T>> : std::is_base_of<NSObject, T> {};
template <class T>
concept TextKeyedMap = requires(const T& m) {
    typename T::key_type;
    typename T::mapped_type;
    requires std::convertible_to<typename T::key_type, std::string>;
    m.begin()->first;
};
}  // namespace kvo_detail

template <class T>
Any kvoValue(const T& value) {
    if constexpr (std::is_same_v<T, Any>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return Any(value);
    } else if constexpr (std::is_enum_v<T>) {
        return kvoValue(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return Any(static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<T>) {
        return Any(static_cast<unsigned long long>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return Any(static_cast<double>(value));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return Any(std::string_view(value));
    } else if constexpr (std::is_same_v<T, NSData> || std::is_same_v<T, NSDate>) {
        return Any(value);
    } else if constexpr (kvo_detail::IsOptional<T>::value) {
        return value ? kvoValue(*value) : Any();
    } else if constexpr (kvo_detail::IsObjectPtr<T>::value) {
        return Any(std::static_pointer_cast<NSObject>(value));
    } else if constexpr (kvo_detail::TextKeyedMap<T>) {
        Any::Dictionary dict;
        for (const auto& [key, element] : value) dict.emplace(std::string(key), kvoValue(element));
        return Any(std::move(dict));
    } else if constexpr (std::ranges::range<T> && !requires { typename T::mapped_type; }) {
        Any::Array array;
        for (const auto& element : value) array.push_back(kvoValue(element));
        return Any(std::move(array));
    } else {
        return Any(std::make_shared<KVOBoxedValue<T>>(value));
    }
}
