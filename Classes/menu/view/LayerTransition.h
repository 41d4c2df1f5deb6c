#pragma once
// Moves one animatable property of a layer to a new value in a basic
// animation that starts from what is on screen now (the presentation value,
// else the model's), so that a change of mind turns round smoothly: the
// model takes the new value at once without an implicit animation, and the
// animation runs under `key`, replacing one still running there. Main
// thread only.

#include <string>

#include "QuartzCore/CALayer.h"

void animateLayerValue(CALayer& layer, const std::string& keyPath, const std::string& key, const CAValue& to,
                       double duration, const std::string& timingName);
