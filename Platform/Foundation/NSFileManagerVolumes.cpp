/*
 * Lists the mounted volumes as directory URLs, attaching the volume name when the caller asked for
 * that key.
 */
#include <algorithm>

#include "Foundation/MountedVolumes.h"
#include "Foundation/NSFileManager.h"

std::optional<std::vector<NSURLPtr>> NSFileManager::mountedVolumeURLsIncludingResourceValuesForKeys(
    const std::vector<NSURLResourceKey>& keys, unsigned long options) const {
    auto volumes = MountedVolumes();
    // No volumes at all gives none, whereas a list whose volumes were all skipped as hidden gives
    // an empty vector.
    if (volumes.empty()) return std::nullopt;
    bool wantsName = std::find(keys.begin(), keys.end(), NSURLVolumeNameKey) != keys.end();
    std::vector<NSURLPtr> urls;
    for (const auto& volume : volumes) {
        if ((options & NSVolumeEnumerationSkipHiddenVolumes) && volume.hidden) continue;
        auto url = NSURL::fileURLWithPath(volume.path, true);
        if (wantsName) url->setTemporaryResourceValues({{NSURLVolumeNameKey, VolumeName(volume)}});
        urls.push_back(url);
    }
    return urls;
}
