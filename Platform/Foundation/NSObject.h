#pragma once
// Base of every reference type: shared/weak ownership, identity, equality,
// hash, description and the per-object attachment store.

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    virtual ~NSObject();

    // Equality defaults to identity; value-like subclasses override both.
    virtual bool isEqual(const NSObject* other) const { return other == this; }
    virtual std::size_t hash() const { return std::hash<const void*>{}(this); }
    virtual std::string description() const;
    // The class name used in descriptions; subclasses name themselves.
    virtual std::string className() const { return "NSObject"; }

    // Attachments: state that other code hangs on this object under a key of
    // its own. Closures are copied and objects retained by value (std::any
    // holding a std::function or a shared_ptr); storing an empty any detaches.
    // Everything attached is released with the object. Readers get copies:
    // another thread may replace or detach the stored value at any time.
    void setAttachment(const void* key, std::any value);
    std::any attachment(const void* key) const;
    bool hasAttachment(const void* key) const;
    // A copy of the value when one of type T is attached.
    template <class T>
    std::optional<T> attachmentAs(const void* key) const;
    // Reads, changes and writes back the value under `key` as one step, so
    // that concurrent updates of the same key are not lost. `update` gets the
    // stored value (empty when none; leaving it empty detaches) and runs with
    // the store locked: it must not use this object's attachments itself.
    // What it takes out of the value (old entries, an old closure) should go
    // into variables of the caller, so that it is released after the lock.
    void updateAttachment(const void* key, const std::function<void(std::any& value)>& update);

    // shared_ptr to this object cast to its dynamic type; null while the
    // object is being constructed or destroyed, or when it is not owned by a
    // shared_ptr.
    template <class T = NSObject>
    std::shared_ptr<T> self() {
        auto strong = weak_from_this().lock();
        return std::dynamic_pointer_cast<T>(strong);
    }
    template <class T = NSObject>
    std::weak_ptr<T> weakSelf() {
        return self<T>();
    }

private:
    mutable std::mutex attachmentsMutex_;
    std::unordered_map<const void*, std::any> attachments_;
};

template <class T>
std::optional<T> NSObject::attachmentAs(const void* key) const {
    std::lock_guard lock(attachmentsMutex_);
    auto it = attachments_.find(key);
    if (it == attachments_.end()) return std::nullopt;
    if (const T* value = std::any_cast<T>(&it->second)) return *value;
    return std::nullopt;
}

using NSObjectPtr = std::shared_ptr<NSObject>;

// Equality of two possibly-empty object references in the platform's sense.
bool NSObjectsEqual(const NSObject* a, const NSObject* b);
