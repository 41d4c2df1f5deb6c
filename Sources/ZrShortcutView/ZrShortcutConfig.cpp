/*
 * Gives each new settings object localized default titles, which the setters can later replace.
 */
#include "ZrShortcutView/ZrShortcutConfig.h"

#include "ZrShortcutView/ZrShortcutResources.h"

ZrShortcutConfig::ZrShortcutConfig()
    : titleForEmpty_(zr::shortcutLocalized("Set shortcut keys")),
      titleForEmptyAndEditing_(zr::shortcutLocalized("Enter shortcut keys")) {}
