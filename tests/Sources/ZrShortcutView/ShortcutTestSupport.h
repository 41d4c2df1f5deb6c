#pragma once
// Shared pieces of the shortcut tests: a hot-key service that records its
// claims and presses keys on request, and fixed keyboard layouts.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AppKit/NSEvent.h"
#include "Carbon/HotKeyService.h"
#include "Carbon/TextInputSources.h"

namespace shortcuttest {

// The modifier flags as the events carry them.
inline constexpr NSEventModifierFlags kShift = 0x20000, kControl = 0x40000, kOption = 0x80000, kCommand = 0x100000,
                                      kFunction = 0x800000, kCapsLock = 0x10000, kNumericPad = 0x200000;

// Combinations as (platform key code, Carbon modifiers).
using Combo = std::pair<std::uint16_t, UInt32>;

class FakeHotKeyService : public HotKeyService {
public:
    OSStatus claim(std::uint16_t keyCode, UInt32 modifiers, std::uint64_t owner) override {
        log.push_back("claim " + std::to_string(keyCode) + "/" + std::to_string(modifiers));
        if (refused.count({keyCode, modifiers})) return eventHotKeyExistsErr;
        claims[owner] = {keyCode, modifiers};
        return noErr;
    }
    void release(std::uint16_t keyCode, UInt32 modifiers, std::uint64_t owner) override {
        log.push_back("release " + std::to_string(keyCode) + "/" + std::to_string(modifiers));
        claims.erase(owner);
    }
    // The user presses the combination: each claim of it reports.
    void press(Combo combo) {
        std::vector<std::uint64_t> owners;
        for (auto& [owner, c] : claims)
            if (c == combo) owners.push_back(owner);
        for (auto owner : owners) HotKeyService::deliverPress(owner);
    }
    std::size_t claimsOf(Combo combo) const {
        std::size_t n = 0;
        for (auto& [owner, c] : claims) n += c == combo;
        return n;
    }

    std::map<std::uint64_t, Combo> claims;
    std::set<Combo> refused;
    std::vector<std::string> log;
};

// Installs a fake service for the scope.
class ScopedFakeService {
public:
    ScopedFakeService() : service(std::make_shared<FakeHotKeyService>()) { HotKeyService::install(service); }
    ~ScopedFakeService() { HotKeyService::install(nullptr); }
    std::shared_ptr<FakeHotKeyService> service;
};

// A keyboard layout by XKB names for the scope.
class ScopedLayout {
public:
    explicit ScopedLayout(const char* layout, const char* variant = nullptr) {
        TISSetKeyboardLayoutNamesForTesting(std::string(layout),
                                            variant ? std::optional<std::string>(variant) : std::nullopt);
    }
    ~ScopedLayout() { TISSetKeyboardLayoutNamesForTesting(std::nullopt); }
};

}  // namespace shortcuttest
