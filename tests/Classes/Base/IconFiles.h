#pragma once
// Multi-frame files made by the tests: frame k of a strip is a width x
// height picture, white where the column k lies and clear elsewhere (in a
// GIF, palette colour 1 over colour 0).

#include <cstdint>
#include <string>
#include <vector>

namespace zrtest {

std::vector<std::uint8_t> makeStripGIF(int frames, int width, int height);
std::vector<std::uint8_t> makeStripAPNG(int frames, int width, int height);
// An animated PNG of two frames: a red canvas, then a blue square over its
// top-left quarter with the given dispose and blend operations, then a
// third frame that draws nothing (a 1 x 1 clear pixel, blended over).
std::vector<std::uint8_t> makeOverlayAPNG(int size, std::uint8_t dispose, std::uint8_t blend);
bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace zrtest
