#pragma once
// The platform's range type, which the string helpers speak in.

#include "Foundation/NSRange.h"
