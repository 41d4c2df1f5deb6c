#pragma once
// Colours from 8-bit components, grey levels and 0xRRGGBB numbers, the
// standard colours made once per process, and a random colour. Any thread.

#include <cstdint>
#include <memory>

#include "AppKit/NSColor.h"

std::shared_ptr<NSColor> RGBA(std::uint8_t red, std::uint8_t green, std::uint8_t blue, CGFloat alpha);
// A grey of `level` / 255, opaque.
std::shared_ptr<NSColor> RGB(std::uint8_t level);
// Bits 16-23 red, 8-15 green, 0-7 blue; higher bits ignored; opaque.
std::shared_ptr<NSColor> Hex(long long rgb);
// Each component one of 0/255 ... 254/255 (never full), opaque.
std::shared_ptr<NSColor> RandomColor();
std::shared_ptr<NSColor> BlackColorAlpha(CGFloat alpha);
std::shared_ptr<NSColor> WhiteColorAlpha(CGFloat alpha);
std::shared_ptr<NSColor> WhiteColor(CGFloat white, CGFloat alpha);

// The platform's named colours, each made on first use and then the same
// object for the life of the process.
const std::shared_ptr<NSColor>& WhiteColor();
const std::shared_ptr<NSColor>& BlackColor();
const std::shared_ptr<NSColor>& ClearColor();
const std::shared_ptr<NSColor>& GrayColor();
const std::shared_ptr<NSColor>& DarkGrayColor();
const std::shared_ptr<NSColor>& LightGrayColor();
const std::shared_ptr<NSColor>& RedColor();
const std::shared_ptr<NSColor>& GreenColor();
const std::shared_ptr<NSColor>& OrangeColor();
const std::shared_ptr<NSColor>& YellowColor();
const std::shared_ptr<NSColor>& BlueColor();
const std::shared_ptr<NSColor>& SystemBlueColor();
const std::shared_ptr<NSColor>& ControlAccentColor();
