#pragma once
// The Apple event that calls one handler of a script with parameters:
// class 'ascr', identifier 'psbr', the current process as target, the
// handler name under 'snam' and the parameters as a list under '----'.

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/NSAppleEventDescriptor.h"

// Adds the parameter's descriptor at list position `index` + 1: texts,
// integers (as 32-bit integers), Booleans, reals, dates and file URLs keep
// their kinds; anything else is skipped.
void appendEventParameter(const NSAppleEventDescriptorPtr& list, const Any& parameter, std::size_t index);
// None without a handler name.
NSAppleEventDescriptorPtr makeHandlerEvent(const std::optional<std::string>& handler,
                                           const std::optional<std::vector<Any>>& parameters);
