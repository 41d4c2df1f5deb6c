#pragma once
// Base of every reference type: shared/weak ownership, identity, equality,
// hash, description and the per-object attachment store.

#include <any>
#include <cstddef>
#include <memory>
#include <mutex>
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
    // Everything attached is released with the object.
    void setAttachment(const void* key, std::any value);
    std::any attachment(const void* key) const;
    bool hasAttachment(const void* key) const;
    template <class T>
    const T* attachmentAs(const void* key) const;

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
const T* NSObject::attachmentAs(const void* key) const {
    std::lock_guard lock(attachmentsMutex_);
    auto it = attachments_.find(key);
    if (it == attachments_.end()) return nullptr;
    return std::any_cast<T>(&it->second);
}

using NSObjectPtr = std::shared_ptr<NSObject>;

// Equality of two possibly-empty object references in the platform's sense.
bool NSObjectsEqual(const NSObject* a, const NSObject* b);
