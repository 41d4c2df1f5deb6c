#pragma once
// How the workspace opens an application or a URL.

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

class NSWorkspaceOpenConfiguration : public NSObject {
public:
    static std::shared_ptr<NSWorkspaceOpenConfiguration> configuration() {
        return std::make_shared<NSWorkspaceOpenConfiguration>();
    }
    std::string className() const override { return "NSWorkspaceOpenConfiguration"; }

    // Passed to a newly started application after its own program name.
    const std::vector<std::string>& arguments() const { return arguments_; }
    void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    // Without a window system nothing is brought to the front; kept for the
    // caller's intent.
    bool activates() const { return activates_; }
    void setActivates(bool activates) { activates_ = activates; }
    // False: an application already running is returned instead of starting
    // a second copy.
    bool createsNewApplicationInstance() const { return createsNewApplicationInstance_; }
    void setCreatesNewApplicationInstance(bool creates) { createsNewApplicationInstance_ = creates; }
    // Kept for the caller's intent; nothing keeps a recent-items list.
    bool addsToRecentItems() const { return addsToRecentItems_; }
    void setAddsToRecentItems(bool adds) { addsToRecentItems_ = adds; }
    bool hides() const { return hides_; }
    void setHides(bool hides) { hides_ = hides; }

private:
    std::vector<std::string> arguments_;
    bool activates_ = true;
    bool createsNewApplicationInstance_ = false;
    bool addsToRecentItems_ = true;
    bool hides_ = false;
};

using NSWorkspaceOpenConfigurationPtr = std::shared_ptr<NSWorkspaceOpenConfiguration>;
