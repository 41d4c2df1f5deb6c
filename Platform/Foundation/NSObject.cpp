/*
 * Implements the parts of the base object that need more than a line: the default description,
 * equality of references that may be null, and the attachment store. The store is a map guarded by
 * a mutex that is not recursive, so code run while it is held must not come back to the same
 * object's store.
 */
#include "Foundation/NSObject.h"

#include <cstdio>

NSObject::~NSObject() {
    // Release attachments outside the lock: their destructors may touch
    // other objects (and, rarely, this one's store through a weak path).
    std::unordered_map<const void*, std::any> released;
    {
        std::lock_guard lock(attachmentsMutex_);
        released.swap(attachments_);
    }
}

std::string NSObject::description() const {
    // The buffer holds just the address part; the class name, whose length is not bounded, is
    // joined on as a string.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, ": %p>", static_cast<const void*>(this));
    return "<" + className() + buffer;
}

void NSObject::setAttachment(const void* key, std::any value) {
    // Declared outside the locked block because the old value's destructor may use this store,
    // which would deadlock under the lock.
    std::any previous;
    {
        std::lock_guard lock(attachmentsMutex_);
        auto it = attachments_.find(key);
        if (it != attachments_.end()) previous = std::move(it->second);
        if (value.has_value())
            attachments_[key] = std::move(value);
        else if (it != attachments_.end())
            attachments_.erase(it);
    }
    // `previous` is released here, outside the lock.
}

void NSObject::updateAttachment(const void* key, const std::function<void(std::any& value)>& update) {
    std::lock_guard lock(attachmentsMutex_);
    auto it = attachments_.find(key);
    std::any value;
    if (it != attachments_.end()) value = std::move(it->second);
    update(value);
    if (value.has_value()) {
        if (it != attachments_.end())
            it->second = std::move(value);
        else
            attachments_.emplace(key, std::move(value));
    } else if (it != attachments_.end()) {
        attachments_.erase(it);  // holds nothing any more: moved out above
    }
}

std::any NSObject::attachment(const void* key) const {
    std::lock_guard lock(attachmentsMutex_);
    auto it = attachments_.find(key);
    return it == attachments_.end() ? std::any{} : it->second;
}

bool NSObject::hasAttachment(const void* key) const {
    std::lock_guard lock(attachmentsMutex_);
    return attachments_.count(key) != 0;
}

bool NSObjectsEqual(const NSObject* a, const NSObject* b) {
    // Also makes two null references equal; past the next check both are non-null, and a's
    // override decides.
    if (a == b) return true;
    if (!a || !b) return false;
    return a->isEqual(b);
}
