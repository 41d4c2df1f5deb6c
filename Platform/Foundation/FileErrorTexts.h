#pragma once
// The platform's wording of the Cocoa file errors (private to the Foundation
// stand-in): the sentence for a code, chosen by the user info's file path,
// destination and wording variant.

#include <optional>
#include <string>

#include "Foundation/Any.h"

// The sentence for a Cocoa-domain code, or none for codes without a text of
// their own.
std::optional<std::string> cocoaFileErrorText(long code, const AnyDictionary& userInfo);
