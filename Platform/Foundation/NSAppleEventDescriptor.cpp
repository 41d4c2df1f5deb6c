/*
 * Builds typed values and reads them back. Each value factory pairs a type code with a byte
 * buffer; a reader tests the code, turns the bytes back into a C++ value, and gives an empty or
 * zero result for a type it does not handle. Lists and events have empty buffers and keep their
 * content in separate members. Items, parameters and targets are held as shared pointers, so a
 * later change to a child shows in every parent that holds it.
 */
#include "Foundation/NSAppleEventDescriptor.h"

#include <cstring>

namespace {

// Uses the value's in-memory form in the machine's own byte order, so T must be a plain type
// without pointers. On a little-endian machine the 32-bit integer 1 becomes 01 00 00 00.
template <class T>
NSData bytesOf(const T& value) {
    return NSData(&value, sizeof value);
}

template <class T>
std::optional<T> valueOf(const NSData& data) {
    // descriptorWithDescriptorType() accepts bytes of any length, so the size must match exactly
    // before the copy: two bytes labelled 'long' give nullopt, not a read past the end.
    if (data.length() != sizeof(T)) return std::nullopt;
    T value;
    // Copied rather than read through a cast pointer, because the buffer need not be aligned for
    // T.
    std::memcpy(&value, data.bytes(), sizeof value);
    return value;
}

}  // namespace

NSAppleEventDescriptor::NSAppleEventDescriptor(DescType type, NSData bytes) : type_(type), bytes_(std::move(bytes)) {}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::nullDescriptor() {
    return std::make_shared<NSAppleEventDescriptor>(typeNull, NSData());
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorWithString(const std::string& text) {
    return std::make_shared<NSAppleEventDescriptor>(typeUnicodeText, NSData::fromString(text));
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorWithInt32(std::int32_t value) {
    return std::make_shared<NSAppleEventDescriptor>(typeSInt32, bytesOf(value));
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorWithBoolean(bool value) {
    // One explicit byte, matching the std::uint8_t that booleanValue() reads; the size of bool
    // itself is up to the compiler.
    const std::uint8_t byte = value ? 1 : 0;
    return std::make_shared<NSAppleEventDescriptor>(typeBoolean, bytesOf(byte));
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorWithDouble(double value) {
    return std::make_shared<NSAppleEventDescriptor>(typeIEEE64BitFloatingPoint, bytesOf(value));
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorWithDate(const NSDate& date) {
    // dateValue() expects this same double of seconds since 1970, so the two must change together.
    const double seconds = date.timeIntervalSince1970();
    return std::make_shared<NSAppleEventDescriptor>(typeLongDateTime, bytesOf(seconds));
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorWithFileURL(const NSURLPtr& url) {
    if (!url || !url->isFileURL()) return nullptr;
    return std::make_shared<NSAppleEventDescriptor>(typeFileURL, NSData::fromString(url->absoluteString()));
}

// The bytes are not checked against the type here; a wrong length shows only when a reader falls
// back to its empty or zero result.
NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorWithDescriptorType(DescType type, const NSData& bytes) {
    return std::make_shared<NSAppleEventDescriptor>(type, bytes);
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::listDescriptor() {
    return std::make_shared<NSAppleEventDescriptor>(typeAEList, NSData());
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::appleEventWithEventClass(AEEventClass eventClass, AEEventID eventID,
                                                                          const NSAppleEventDescriptorPtr& target,
                                                                          AEReturnID returnID,
                                                                          AETransactionID transactionID) {
    auto event = std::make_shared<NSAppleEventDescriptor>(typeAppleEvent, NSData());
    event->eventClass_ = eventClass;
    event->eventID_ = eventID;
    event->target_ = target;
    // Stored as passed: kAutoGenerateReturnID stays -1, and no number is generated here.
    event->returnID_ = returnID;
    event->transactionID_ = transactionID;
    return event;
}

std::optional<std::string> NSAppleEventDescriptor::stringValue() const {
    switch (type_) {
    case typeUnicodeText: return bytes_.string();
    case typeSInt32: return std::to_string(int32Value());
    case typeFileURL: return bytes_.string();
    default: return std::nullopt;
    }
}

std::int32_t NSAppleEventDescriptor::int32Value() const {
    // Zero may mean a stored 0, bytes of the wrong length or an unhandled type; descriptorType()
    // rules out the last.
    if (type_ == typeSInt32) return valueOf<std::int32_t>(bytes_).value_or(0);
    if (type_ == typeBoolean) return booleanValue() ? 1 : 0;
    return 0;
}

// This and int32Value() call each other, but only for the type the other decodes directly, so the
// recursion ends after one step.
bool NSAppleEventDescriptor::booleanValue() const {
    if (type_ == typeBoolean) return valueOf<std::uint8_t>(bytes_).value_or(0) != 0;
    if (type_ == typeSInt32) return int32Value() != 0;
    return false;
}

double NSAppleEventDescriptor::doubleValue() const {
    if (type_ == typeIEEE64BitFloatingPoint) return valueOf<double>(bytes_).value_or(0);
    // Every 32-bit integer fits a double exactly. A Boolean gives 0 here, unlike in int32Value().
    if (type_ == typeSInt32) return int32Value();
    return 0;
}

std::optional<NSDate> NSAppleEventDescriptor::dateValue() const {
    if (type_ != typeLongDateTime) return std::nullopt;
    auto seconds = valueOf<double>(bytes_);
    if (!seconds) return std::nullopt;
    return NSDate::dateWithTimeIntervalSince1970(*seconds);
}

NSURLPtr NSAppleEventDescriptor::fileURLValue() const {
    return type_ == typeFileURL ? NSURL::URLWithString(bytes_.string()) : nullptr;
}

void NSAppleEventDescriptor::insertDescriptor(const NSAppleEventDescriptorPtr& descriptor, std::int64_t index) {
    if (!descriptor) return;
    // With three items, index 2 inserts before the second, 4 inserts at the end, and 0 or 9
    // appends.
    if (index < 1 || index > numberOfItems() + 1)
        items_.push_back(descriptor);
    else
        items_.insert(items_.begin() + (index - 1), descriptor);
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::descriptorAtIndex(std::int64_t index) const {
    if (index < 1 || index > numberOfItems()) return nullptr;
    return items_[static_cast<std::size_t>(index - 1)];
}

// A null descriptor removes the parameter; otherwise any earlier value for the keyword is
// replaced.
void NSAppleEventDescriptor::setParamDescriptor(const NSAppleEventDescriptorPtr& descriptor, AEKeyword keyword) {
    if (descriptor)
        params_[keyword] = descriptor;
    else
        params_.erase(keyword);
}

NSAppleEventDescriptorPtr NSAppleEventDescriptor::paramDescriptorForKeyword(AEKeyword keyword) const {
    auto found = params_.find(keyword);
    return found == params_.end() ? nullptr : found->second;
}
