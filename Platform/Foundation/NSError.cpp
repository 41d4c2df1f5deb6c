/*
 * Turns an error value into text and compares such values. Each text is found by falling back: a
 * string in the user info wins, then the domain's own wording, then a generic sentence built from
 * domain and code. description() wraps the chosen text together with the user info, whose values
 * describeValue() renders recursively. An error nested in the user info is shown in a short form
 * without its own user info, so a chain of underlying errors prints one level deep.
 */
#include "Foundation/NSError.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "Foundation/FileErrorTexts.h"

namespace {

// The pointer leads into `info`, so it must not outlive the dictionary. Null means there is no
// text to use, and callers then move on to their next fallback.
const std::string* stringValue(const AnyDictionary& info, const char* key) {
    auto it = info.find(key);
    return it == info.end() ? nullptr : it->second.asString();
}

std::string posixText(long code) {
    // The range is checked before the cast because narrowing could turn a foreign code into a real
    // errno: 4294967298 would become 2. Codes in range but without a text give null and end in the
    // "Unknown error" form too.
    if (code >= 0 && code <= 4095) {
        if (const char* text = strerrordesc_np(static_cast<int>(code))) return text;
    }
    return "Unknown error: " + std::to_string(code);
}

// The sentence the platform starts with when it has nothing more specific.
const std::string kCouldNotComplete = "The operation couldn’t be completed.";

// How a user-info value looks inside a description.
std::string describeValue(const Any& value) {
    switch (value.kind()) {
        case Any::Kind::null:
            return "(null)";
        case Any::Kind::boolean:
            return *value.asBool() ? "1" : "0";
        case Any::Kind::integer:
            return std::to_string(*value.asInteger());
        case Any::Kind::unsignedInteger:
            return std::to_string(*value.asUnsigned());
        case Any::Kind::real: {
            char buffer[32];
            // %g keeps six significant digits, so 0.5 shows as 0.5 but 1234567.0 as 1.23457e+06.
            std::snprintf(buffer, sizeof buffer, "%g", *value.asReal());
            return buffer;
        }
        case Any::Kind::string:
            return *value.asString();
        case Any::Kind::data:
            return "{length = " + std::to_string(value.asData()->length()) + "}";
        case Any::Kind::date: {
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "%.3f", value.asDate()->timeIntervalSince1970());
            return buffer;
        }
        case Any::Kind::array: {
            std::string text = "(\n";
            const auto& array = *value.asArray();
            // The comma goes after each item but the last: 1 and 2 give "(", "    1,", "    2",
            // ")" on four lines. An empty array leaves just the two parentheses on separate lines.
            for (std::size_t i = 0; i < array.size(); ++i)
                text += "    " + describeValue(array[i]) + (i + 1 < array.size() ? ",\n" : "\n");
            return text + ")";
        }
        case Any::Kind::dictionary: {
            std::string text = "{";
            bool first = true;
            for (const auto& [key, item] : *value.asDictionary()) {
                text += (first ? "" : ", ") + key + " = " + describeValue(item);
                first = false;
            }
            return text + "}";
        }
        case Any::Kind::object: {
            auto object = value.asObject();
            if (auto error = std::dynamic_pointer_cast<NSError>(object)) {
                // The nested form names the reason alone, as the platform does.
                std::string reason = error->localizedFailureReason();
                if (reason.empty()) reason = error->localizedDescription();
                return "{Error Domain=" + error->domain() + " Code=" + std::to_string(error->code()) + " \"" +
                       reason + "\"}";
            }
            return object->description();
        }
    }
    return {};
}

}  // namespace

NSError::NSError(NSErrorDomain domain, long code, AnyDictionary userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

std::string NSError::localizedFailureReason() const {
    if (auto* reason = stringValue(userInfo_, NSLocalizedFailureReasonErrorKey)) return *reason;
    if (domain_ == NSPOSIXErrorDomain) return posixText(code_);
    return {};
}

// An empty reason counts as none. POSIX code 2 gives the generic sentence followed by "No such
// file or directory"; code 5 of a domain "Demo" without user info gives it followed by "(Demo
// error 5.)".
std::string NSError::localizedDescription() const {
    if (auto* text = stringValue(userInfo_, NSLocalizedDescriptionKey)) return *text;
    if (domain_ == NSCocoaErrorDomain) {
        if (auto text = cocoaFileErrorText(code_, userInfo_)) return *text;
    }
    std::string reason = localizedFailureReason();
    if (!reason.empty()) return kCouldNotComplete + " " + reason;
    return kCouldNotComplete + " (" + domain_ + " error " + std::to_string(code_) + ".)";
}

std::shared_ptr<NSError> NSError::underlyingError() const {
    auto it = userInfo_.find(NSUnderlyingErrorKey);
    return it == userInfo_.end() ? nullptr : it->second.asObject<NSError>();
}

std::string NSError::description() const {
    // A POSIX error without its own description shows the bare reason here, without the "couldn’t
    // be completed" sentence that localizedDescription() puts in front.
    std::string shown = domain_ == NSPOSIXErrorDomain && !stringValue(userInfo_, NSLocalizedDescriptionKey)
                            ? localizedFailureReason()
                            : localizedDescription();
    std::string text = "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + shown + "\"";
    if (!userInfo_.empty()) {
        text += " UserInfo={";
        bool first = true;
        for (const auto& [key, value] : userInfo_) {
            text += (first ? "" : ", ") + key + "=" + describeValue(value);
            first = false;
        }
        text += "}";
    }
    return text;
}

// A null `other` or an object of another class fails the cast and compares unequal.
bool NSError::isEqual(const NSObject* other) const {
    auto* error = dynamic_cast<const NSError*>(other);
    return error && error->domain_ == domain_ && error->code_ == code_ && Any(error->userInfo_) == Any(userInfo_);
}

// The user info is left out: equal errors share domain and code, so they still hash alike, and
// errors that differ only in user info merely collide.
std::size_t NSError::hash() const { return std::hash<std::string>{}(domain_) ^ static_cast<std::size_t>(code_); }
