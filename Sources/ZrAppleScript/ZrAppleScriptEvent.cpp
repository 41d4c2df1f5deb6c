/*
 * Builds the Apple event that calls one named handler of a script. Each parameter is turned into a
 * descriptor of a matching kind and placed in a list, which goes into the event beside the
 * handler's name. The event is addressed to the running process itself, so the script executes
 * here. Nothing is sent: the caller gets the finished event, or null when no handler is named.
 */
#include "ZrAppleScript/ZrAppleScriptEvent.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

NSAppleEventDescriptorPtr currentProcess() {
    // A process serial number: high word 0, low word kCurrentProcess.
    const std::uint32_t psn[2] = {0, kCurrentProcess};
    return NSAppleEventDescriptor::descriptorWithDescriptorType(typeProcessSerialNumber, NSData(psn, sizeof psn));
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give a
// negative number.
std::int32_t clampedInt32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The first kind that matches wins, and null means the parameter has no counterpart.
NSAppleEventDescriptorPtr descriptorFor(const Any& parameter) {
    if (auto text = parameter.asString()) return NSAppleEventDescriptor::descriptorWithString(*text);
    // Booleans and reals are numbers of their own kinds here, so each keeps
    // its kind rather than turning into an integer.
    if (auto integer = parameter.asInteger()) return NSAppleEventDescriptor::descriptorWithInt32(clampedInt32(*integer));
    // The cap comes before the cast, since a value above INT64_MAX would turn negative and then
    // clamp to the wrong end.
    if (auto natural = parameter.asUnsigned())
        return NSAppleEventDescriptor::descriptorWithInt32(
            clampedInt32(static_cast<std::int64_t>(std::min<std::uint64_t>(*natural, INT64_MAX))));
    if (auto flag = parameter.asBool()) return NSAppleEventDescriptor::descriptorWithBoolean(*flag);
    if (auto real = parameter.asReal()) return NSAppleEventDescriptor::descriptorWithDouble(*real);
    if (auto date = parameter.asDate()) return NSAppleEventDescriptor::descriptorWithDate(*date);
    if (auto url = parameter.asObject<NSURL>()) return NSAppleEventDescriptor::descriptorWithFileURL(url);
    return nullptr;
}

}  // namespace

// Apple event lists count from 1, so index 0 goes to position 1; position 0 would mean "append".
void appendEventParameter(const NSAppleEventDescriptorPtr& list, const Any& parameter, std::size_t index) {
    if (auto descriptor = descriptorFor(parameter)) list->insertDescriptor(descriptor, static_cast<std::int64_t>(index) + 1);
}

NSAppleEventDescriptorPtr makeHandlerEvent(const std::optional<std::string>& handler,
                                           const std::optional<std::vector<Any>>& parameters) {
    if (!handler || handler->empty()) return nullptr;
    auto name = NSAppleEventDescriptor::descriptorWithString(*handler);
    auto list = NSAppleEventDescriptor::listDescriptor();
    // Absent parameters still leave an empty list, which is set as the direct object below.
    if (parameters)
        for (std::size_t i = 0; i < parameters->size(); ++i) appendEventParameter(list, (*parameters)[i], i);
    auto event = NSAppleEventDescriptor::appleEventWithEventClass(kASAppleScriptSuite, kASSubroutineEvent,
                                                                  currentProcess(), kAutoGenerateReturnID,
                                                                  kAnyTransactionID);
    event->setParamDescriptor(name, keyASSubroutineName);
    event->setParamDescriptor(list, keyDirectObject);
    return event;
}
