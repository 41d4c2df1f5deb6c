#pragma once
// The few Core Foundation value types that the C-level calls of this layer
// take: nullable texts, dictionaries as property-list values, option flags.

#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/Any.h"

using CFIndex = long;
using CFOptionFlags = unsigned long;
using Boolean = unsigned char;

// A CFStringRef: a text or NULL. Constructing from a null `const char*` or
// nullptr gives NULL, never a crash.
class CFStringRef {
public:
    CFStringRef() = default;
    CFStringRef(std::nullptr_t) {}
    CFStringRef(const char* text) {
        if (text) value_ = std::string(text);
    }
    CFStringRef(std::string text) : value_(std::move(text)) {}
    CFStringRef(std::optional<std::string> text) : value_(std::move(text)) {}

    bool isNull() const { return !value_.has_value(); }
    explicit operator bool() const { return value_.has_value(); }
    // The text; empty for NULL.
    const std::string& string() const {
        static const std::string empty;
        return value_ ? *value_ : empty;
    }
    const std::optional<std::string>& optional() const { return value_; }

    bool operator==(const CFStringRef&) const = default;

private:
    std::optional<std::string> value_;
};

// A CFDictionaryRef: a dictionary value, or null for NULL.
using CFDictionaryRef = Any;
using CFMutableDictionaryRef = Any;
// Any property-list value (CFTypeRef, CFArrayRef, CFPropertyListRef): null for NULL.
using CFTypeRef = Any;
using CFArrayRef = Any;
using CFPropertyListRef = Any;

// Values are owned by the variables that hold them; allocators have nothing
// to choose and releasing has nothing left to do.
using CFAllocatorRef = const void*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
inline void CFRelease(const Any&) {}
