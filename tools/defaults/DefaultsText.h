#pragma once
// How `defaults read` shows values: a text, number or boolean (as 1 or 0) by
// itself, containers in the old-style property-list layout.

#include <string>

#include "Foundation/Any.h"

std::string DefaultsDescription(const Any& value, int indent = 0);
