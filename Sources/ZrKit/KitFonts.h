#pragma once
// System fonts by weight, and the PingFang SC faces with the system font of
// the matching weight where they are not installed. Any thread.

#include <memory>

#include "AppKit/NSFont.h"

std::shared_ptr<NSFont> SystemFont(CGFloat size, NSFontWeight weight);
std::shared_ptr<NSFont> UltraLightFont(CGFloat size);
std::shared_ptr<NSFont> ThinFont(CGFloat size);
std::shared_ptr<NSFont> LightFont(CGFloat size);
// The system font without a weight argument.
std::shared_ptr<NSFont> Font(CGFloat size);
std::shared_ptr<NSFont> MediumFont(CGFloat size);
std::shared_ptr<NSFont> SemiboldFont(CGFloat size);
std::shared_ptr<NSFont> BoldFont(CGFloat size);
std::shared_ptr<NSFont> HeavyFont(CGFloat size);
std::shared_ptr<NSFont> BlackFont(CGFloat size);

// The PingFang SC faces; the argument is the size.
struct PingFang {
    CGFloat size;
};
std::shared_ptr<NSFont> UltralightFont(PingFang pingFang);
std::shared_ptr<NSFont> ThinFont(PingFang pingFang);
std::shared_ptr<NSFont> LightFont(PingFang pingFang);
std::shared_ptr<NSFont> Font(PingFang pingFang);
std::shared_ptr<NSFont> MediumFont(PingFang pingFang);
// "PingFangSC-Semibold", falling back to the semibold system font.
std::shared_ptr<NSFont> BoldFont(PingFang pingFang);
