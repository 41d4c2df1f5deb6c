#pragma once
// How the running application was signed, and so how it reached the user
// (App Store, TestFlight, Developer ID, ad hoc, development, other), as the
// platform's code-signing tool tells it; and the process-wide flags beside it.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class AppEnvironment {
public:
    enum Case { appStore, testFlight, developerID, adHoc, development, other };

    constexpr AppEnvironment(Case c) : case_(c) {}
    constexpr operator Case() const { return case_; }

    // "App store", "TestFlight", "Developer ID", "Ad Hoc", "Development", "Other".
    std::string rawValue() const;
    // Exactly one of the six raw values (case-sensitive); none otherwise.
    static std::optional<AppEnvironment> fromRawValue(std::string_view text);

    // Runs the code-signing tool on the main bundle and reads its "Authority"
    // lines; `other` on any failure. AppRunningEnvironment() keeps its result.
    static AppEnvironment detect();
    // The rule applied to the tool's trimmed output: the last "Authority"
    // line whose value matches a rule decides; `other` when none does.
    static AppEnvironment fromAuthorityLines(std::string_view output);

private:
    Case case_;
};

template <>
struct std::hash<AppEnvironment> {
    std::size_t operator()(const AppEnvironment& environment) const noexcept {
        return std::hash<std::string>()(environment.rawValue());
    }
};

// Detected once, on first use (concurrent first uses wait for one detection).
AppEnvironment AppRunningEnvironment();
// A development or TestFlight build; kept from the first use.
bool IsTesting();
// The process runs in the app sandbox: its environment holds
// "APP_SANDBOX_CONTAINER_ID" (whatever the value); kept from the first use.
bool AppIsSanbox();

namespace zr::detail {
bool isTestingEnvironment(AppEnvironment environment);
bool environmentIsSandboxed(const std::map<std::string, std::string>& environment);
}
