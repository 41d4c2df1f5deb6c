#pragma once
// Which picture of the machine the health tile shows: the model name read
// from the system profiler's hardware overview, matched exactly against
// the known models, with the system's major version for the pictures that
// come per version, and the universal picture whenever a name does not
// match or its image is missing.

#include <functional>
#include <optional>
#include <string>

namespace health_picture {

// The picture shown for every other case.
inline constexpr const char* kFallback = "MacBookAir_os_27";

// The text after the last ":" of the first line containing "Model Name:",
// trimmed; none without such a line or output.
std::optional<std::string> modelName(const std::optional<std::string>& profilerOutput);
// The picture for the model on a system of major version `major`;
// `exists` tells whether the application has an image of a name.
std::string pictureName(const std::optional<std::string>& model, long major,
                        const std::function<bool(const std::string&)>& exists);
// Runs the profiler's hardware overview (waiting for it) and reads the
// model name. Not for the main thread.
std::optional<std::string> readModelName();

}  // namespace health_picture
