#pragma once
// The machine as a network host: its display name.

#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSObject.h"

class NSHost : public NSObject {
public:
    static std::shared_ptr<NSHost> currentHost();
    // The name the machine's owner gave it (PRETTY_HOSTNAME of
    // /etc/machine-info), else its host name (/etc/hostname), both under
    // the platform root and read at each call; none when neither is set.
    std::optional<std::string> localizedName() const;
};
