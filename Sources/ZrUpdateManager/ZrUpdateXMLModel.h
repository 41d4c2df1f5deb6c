#pragma once
// One update description: an XML document whose root element (of any name)
// names the application it is for and the conditions under which it must
// be updated or no longer runs. Read without DTD processing, so no entity
// (and no external entity) is ever expanded; documents above the size cap
// are not read.

#include <cstddef>
#include <optional>
#include <string>

#include "Foundation/NSData.h"

inline constexpr std::size_t kUpdateDescriptionMaximumSize = 1024 * 1024;

struct ZrUpdateXMLModel {
    std::optional<std::string> Name;
    std::optional<std::string> BundleId;
    std::optional<std::string> MiniVersion;
    std::optional<std::string> ExpiredOSVersion;
    std::optional<std::string> ExpiredDate;
    std::optional<bool> ForceUpdateToTheLatest;
};

// None when the data is too large, does not parse or has no root element.
std::optional<ZrUpdateXMLModel> parseUpdateXML(const NSData& data);
