#pragma once
// The display settings of shortcut recorders: icon style, title font and
// the titles shown without a shortcut. A recorder without settings of its
// own uses the hot-key manager's.

#include <memory>
#include <string>

#include "AppKit/NSFont.h"
#include "ZrShortcutView/ZrShortcutStyle.h"

class ZrShortcutConfig {
public:
    ZrShortcutConfig();

    ZrShortcutStyle style() const { return style_; }
    void setStyle(ZrShortcutStyle style) { style_ = style; }
    // None: the button's own font.
    const std::shared_ptr<NSFont>& titleFont() const { return titleFont_; }
    void setTitleFont(std::shared_ptr<NSFont> font) { titleFont_ = std::move(font); }
    const std::string& titleForEmpty() const { return titleForEmpty_; }
    void setTitleForEmpty(std::string title) { titleForEmpty_ = std::move(title); }
    const std::string& titleForEmptyAndEditing() const { return titleForEmptyAndEditing_; }
    void setTitleForEmptyAndEditing(std::string title) { titleForEmptyAndEditing_ = std::move(title); }

private:
    ZrShortcutStyle style_ = ZrShortcutStyle::automatic;
    std::shared_ptr<NSFont> titleFont_;
    std::string titleForEmpty_;
    std::string titleForEmptyAndEditing_;
};
