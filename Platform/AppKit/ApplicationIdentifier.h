#pragma once
// The name this program goes by towards the desktop (tray items, the
// URL hand-over's bus name): the main bundle's identifier, else the
// process's name.

#include <string>

std::string currentApplicationIdentifier();
