#pragma once
// Push, toggle and borderless image buttons: a title, an image placed and
// scaled as asked (template images take the content tint), a state that
// toggle types flip on each click, and a bezel when bordered.

#include <memory>
#include <string>

#include "AppKit/NSColor.h"
#include "AppKit/NSControl.h"
#include "AppKit/NSImage.h"

enum class NSButtonType : unsigned long {
    momentaryLight = 0,
    pushOnPushOff = 1,
    toggle = 2,
    switch_ = 3,
    radio = 4,
    momentaryChange = 5,
    onOff = 6,
    momentaryPushIn = 7,
};

enum class NSBezelStyle : unsigned long { rounded = 1, regularSquare = 2, smallSquare = 10, inline_ = 15 };

enum class NSCellImagePosition : unsigned long {
    noImage = 0,
    imageOnly = 1,
    imageLeft = 2,
    imageRight = 3,
    imageBelow = 4,
    imageAbove = 5,
    imageOverlaps = 6,
    imageLeading = 7,
    imageTrailing = 8,
};

enum class NSImageScaling : unsigned long {
    proportionallyDown = 0,
    axesIndependently = 1,
    none = 2,
    proportionallyUpOrDown = 3,
};

using NSControlStateValue = long;
inline constexpr NSControlStateValue NSControlStateValueMixed = -1;
inline constexpr NSControlStateValue NSControlStateValueOff = 0;
inline constexpr NSControlStateValue NSControlStateValueOn = 1;

// Where an image of `imageSize` goes in `box` under `scaling`, centred.
CGRect NSImageRectForScaling(CGSize imageSize, CGRect box, NSImageScaling scaling);

class NSButton : public NSControl {
public:
    static std::shared_ptr<NSButton> buttonWithTitle(std::string title, const std::shared_ptr<NSObject>& target,
                                                     NSControlAction action);
    static std::shared_ptr<NSButton> buttonWithImage(std::shared_ptr<NSImage> image,
                                                     const std::shared_ptr<NSObject>& target, NSControlAction action);
    static std::shared_ptr<NSButton> buttonWithTitleImage(std::string title, std::shared_ptr<NSImage> image,
                                                          const std::shared_ptr<NSObject>& target,
                                                          NSControlAction action);
    // A check box: a switch-type button with a box before its title.
    static std::shared_ptr<NSButton> checkboxWithTitle(std::string title, const std::shared_ptr<NSObject>& target,
                                                       NSControlAction action);
    using NSControl::NSControl;
    std::string className() const override { return "NSButton"; }

    NSButtonType buttonType() const { return type_; }
    void setButtonType(NSButtonType type) { type_ = type; }
    NSBezelStyle bezelStyle() const { return bezel_; }
    void setBezelStyle(NSBezelStyle style);
    bool isBordered() const { return bordered_; }
    void setBordered(bool on);
    const std::string& title() const { return title_; }
    // A plain title drops any attributed one.
    void setTitle(std::string title);
    // The title with the attributes it is drawn with: the ones given, or
    // the button's own for a plain title.
    std::shared_ptr<NSAttributedString> attributedTitle() const;
    // Sets the title's text and draws it with the string's attributes.
    void setAttributedTitle(std::shared_ptr<NSAttributedString> title);
    // The bezel's fill when bordered; none draws the standard fill.
    const std::shared_ptr<NSColor>& bezelColor() const { return bezelColor_; }
    void setBezelColor(std::shared_ptr<NSColor> color);
    const std::shared_ptr<NSImage>& image() const { return image_; }
    // An image given to a button without an image position shows alone (no
    // title) or before the title.
    virtual void setImage(std::shared_ptr<NSImage> image);
    const std::shared_ptr<NSImage>& alternateImage() const { return alternateImage_; }
    void setAlternateImage(std::shared_ptr<NSImage> image);
    NSCellImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(NSCellImagePosition p);
    NSImageScaling imageScaling() const { return imageScaling_; }
    void setImageScaling(NSImageScaling s);
    const std::shared_ptr<NSColor>& contentTintColor() const { return tint_; }
    void setContentTintColor(std::shared_ptr<NSColor> color);
    NSControlStateValue state() const { return state_; }
    // Clicks on toggling types change the state through this too.
    virtual void setState(NSControlStateValue state);

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect dirtyRect) override;

protected:
    void performClickEffect() override;

private:
    NSStringAttributes titleAttributes() const;
    // The title colour a solid custom bezel asks for; null: none.
    std::shared_ptr<NSColor> titleColorOnBezel() const;
    bool isCheckbox() const { return type_ == NSButtonType::switch_; }
    void drawCheckbox(CGContext& cg, CGRect box);

    NSButtonType type_ = NSButtonType::momentaryPushIn;
    NSBezelStyle bezel_ = NSBezelStyle::rounded;
    bool bordered_ = true;
    std::string title_;
    std::shared_ptr<NSAttributedString> attributedTitle_;
    std::shared_ptr<NSColor> bezelColor_;
    std::shared_ptr<NSImage> image_, alternateImage_;
    NSCellImagePosition imagePosition_ = NSCellImagePosition::noImage;
    NSImageScaling imageScaling_ = NSImageScaling::proportionallyDown;
    std::shared_ptr<NSColor> tint_;
    NSControlStateValue state_ = NSControlStateValueOff;
};
