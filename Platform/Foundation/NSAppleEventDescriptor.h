#pragma once
// Apple event descriptors: typed values (text, 32-bit integer, Boolean,
// double, date, file URL, process serial number), lists of them, and Apple
// events (class, identifier, target, return and transaction identifiers and
// keyword parameters). On this platform they are plain values: a script
// task hands an event to its script as JSON (see NSUserScriptTask.h).
// Immutable except for the list and parameter setters. Any thread, one at
// a time per descriptor.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"

using DescType = std::uint32_t;
using AEKeyword = std::uint32_t;
using AEEventClass = std::uint32_t;
using AEEventID = std::uint32_t;
using AEReturnID = std::int16_t;
using AETransactionID = std::int32_t;

inline constexpr DescType typeUnicodeText = 0x75747874;        // 'utxt'
inline constexpr DescType typeSInt32 = 0x6c6f6e67;             // 'long'
inline constexpr DescType typeBoolean = 0x626f6f6c;            // 'bool'
inline constexpr DescType typeIEEE64BitFloatingPoint = 0x646f7562;  // 'doub'
inline constexpr DescType typeLongDateTime = 0x6c647420;       // 'ldt '
inline constexpr DescType typeFileURL = 0x6675726c;            // 'furl'
inline constexpr DescType typeAEList = 0x6c697374;             // 'list'
inline constexpr DescType typeProcessSerialNumber = 0x70736e20;  // 'psn '
inline constexpr DescType typeAppleEvent = 0x61657674;         // 'aevt'
inline constexpr DescType typeNull = 0x6e756c6c;               // 'null'
inline constexpr AEKeyword keyDirectObject = 0x2d2d2d2d;       // '----'
inline constexpr AEKeyword keyASSubroutineName = 0x736e616d;   // 'snam'
inline constexpr AEEventClass kASAppleScriptSuite = 0x61736372;  // 'ascr'
inline constexpr AEEventID kASSubroutineEvent = 0x70736272;    // 'psbr'
inline constexpr AEReturnID kAutoGenerateReturnID = -1;
inline constexpr AETransactionID kAnyTransactionID = 0;
inline constexpr std::uint32_t kCurrentProcess = 2;

class NSAppleEventDescriptor;
using NSAppleEventDescriptorPtr = std::shared_ptr<NSAppleEventDescriptor>;

class NSAppleEventDescriptor : public NSObject {
public:
    static NSAppleEventDescriptorPtr nullDescriptor();
    static NSAppleEventDescriptorPtr descriptorWithString(const std::string& text);
    static NSAppleEventDescriptorPtr descriptorWithInt32(std::int32_t value);
    static NSAppleEventDescriptorPtr descriptorWithBoolean(bool value);
    static NSAppleEventDescriptorPtr descriptorWithDouble(double value);
    static NSAppleEventDescriptorPtr descriptorWithDate(const NSDate& date);
    // None for a URL that is not a file URL.
    static NSAppleEventDescriptorPtr descriptorWithFileURL(const NSURLPtr& url);
    // A descriptor of raw bytes of a type ('psn ' with the 8 bytes of a
    // process serial number, for instance).
    static NSAppleEventDescriptorPtr descriptorWithDescriptorType(DescType type, const NSData& bytes);
    static NSAppleEventDescriptorPtr listDescriptor();
    static NSAppleEventDescriptorPtr appleEventWithEventClass(AEEventClass eventClass, AEEventID eventID,
                                                             const NSAppleEventDescriptorPtr& target,
                                                             AEReturnID returnID, AETransactionID transactionID);

    std::string className() const override { return "NSAppleEventDescriptor"; }
    DescType descriptorType() const { return type_; }
    const NSData& data() const { return bytes_; }

    std::optional<std::string> stringValue() const;
    std::int32_t int32Value() const;
    bool booleanValue() const;
    double doubleValue() const;
    std::optional<NSDate> dateValue() const;
    NSURLPtr fileURLValue() const;

    // Lists: positions count from 1. Inserting at 0 or past the end appends.
    std::int64_t numberOfItems() const { return static_cast<std::int64_t>(items_.size()); }
    void insertDescriptor(const NSAppleEventDescriptorPtr& descriptor, std::int64_t index);
    NSAppleEventDescriptorPtr descriptorAtIndex(std::int64_t index) const;

    // Apple events.
    AEEventClass eventClass() const { return eventClass_; }
    AEEventID eventID() const { return eventID_; }
    AEReturnID returnID() const { return returnID_; }
    AETransactionID transactionID() const { return transactionID_; }
    const NSAppleEventDescriptorPtr& target() const { return target_; }
    void setParamDescriptor(const NSAppleEventDescriptorPtr& descriptor, AEKeyword keyword);
    NSAppleEventDescriptorPtr paramDescriptorForKeyword(AEKeyword keyword) const;

    NSAppleEventDescriptor(DescType type, NSData bytes);

private:
    DescType type_;
    NSData bytes_;
    std::vector<NSAppleEventDescriptorPtr> items_;
    std::map<AEKeyword, NSAppleEventDescriptorPtr> params_;
    AEEventClass eventClass_ = 0;
    AEEventID eventID_ = 0;
    AEReturnID returnID_ = 0;
    AETransactionID transactionID_ = 0;
    NSAppleEventDescriptorPtr target_;
};
