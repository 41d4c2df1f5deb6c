#pragma once
// Alerts: a message, informative text, an icon for the style, buttons that
// answer 1000, 1001, 1002, ... in the order they were added (the first is
// the default, Return presses it; Escape presses a button titled "Cancel"),
// an optional suppression check box and accessory view. runModal shows the
// alert as an application-modal panel in a nested modal session;
// beginSheetModalForWindow shows it on a window and calls back later. A
// process-wide hook answers in place of the user (tests, non-interactive
// runs). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppKit/NSButton.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSPanel.h"

enum class NSAlertStyle : unsigned long { warning = 0, informational = 1, critical = 2 };

inline constexpr NSModalResponse NSAlertFirstButtonReturn = 1000;
inline constexpr NSModalResponse NSAlertSecondButtonReturn = 1001;
inline constexpr NSModalResponse NSAlertThirdButtonReturn = 1002;

class NSAlert : public NSObject {
public:
    static std::shared_ptr<NSAlert> create() { return std::make_shared<NSAlert>(); }
    std::string className() const override { return "NSAlert"; }

    const std::string& messageText() const { return messageText_; }
    void setMessageText(std::string text) { messageText_ = std::move(text); }
    const std::string& informativeText() const { return informativeText_; }
    void setInformativeText(std::string text) { informativeText_ = std::move(text); }
    NSAlertStyle alertStyle() const { return style_; }
    void setAlertStyle(NSAlertStyle style) { style_ = style; }
    // The picture beside the text; null draws the style's own mark.
    const std::shared_ptr<NSImage>& icon() const { return icon_; }
    void setIcon(std::shared_ptr<NSImage> icon) { icon_ = std::move(icon); }

    // Adds a button on the left of those before it; its answer is 1000 plus
    // its position.
    std::shared_ptr<NSButton> addButtonWithTitle(std::string title);
    const std::vector<std::shared_ptr<NSButton>>& buttons() const { return buttons_; }

    bool showsSuppressionButton() const { return showsSuppression_; }
    void setShowsSuppressionButton(bool on) { showsSuppression_ = on; }
    // A check box, "Do not show this message again" unless retitled.
    std::shared_ptr<NSButton> suppressionButton();
    const std::shared_ptr<NSView>& accessoryView() const { return accessory_; }
    void setAccessoryView(std::shared_ptr<NSView> view) { accessory_ = std::move(view); }

    // The panel that shows the alert (laid out on first use, and again by
    // layout() and each time the alert is shown).
    std::shared_ptr<NSPanel> window();
    void layout();

    // NSModalResponseAbort at once when there is no display to show it on.
    NSModalResponse runModal();
    void beginSheetModalForWindow(const std::shared_ptr<NSWindow>& window,
                                  std::function<void(NSModalResponse)> completionHandler);

    // When set, alerts are not shown: the hook answers for the user (it may
    // tick the suppression button) and that answer is returned.
    using Responder = std::function<NSModalResponse(NSAlert& alert)>;
    static void setResponder(Responder responder);

    NSAlert() = default;

private:
    void buttonPressed(std::size_t index);

    std::string messageText_, informativeText_;
    NSAlertStyle style_ = NSAlertStyle::warning;
    std::shared_ptr<NSImage> icon_;
    std::vector<std::shared_ptr<NSButton>> buttons_;
    bool showsSuppression_ = false;
    std::shared_ptr<NSButton> suppression_;
    std::shared_ptr<NSView> accessory_;
    std::shared_ptr<NSPanel> panel_;
    // Where an answer goes: the modal session or the sheet's window.
    std::weak_ptr<NSWindow> sheetParent_;
    bool modal_ = false;
};
