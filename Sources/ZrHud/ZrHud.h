#pragma once
// The package's transient message panel: a small rounded vibrant panel
// centred over a window with a line or paragraph of text, optionally under
// an accessory (success or error image, spinner, progress ring, any view).
// Each panel sits on its own nearly transparent background window that
// covers the window it floats over (and catches clicks meant for it); the
// panel hides after a duration or when asked. Images come from the module
// bundle "ZrCategory-MacOS_ZrHud.bundle". Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppKit/NSImageView.h"
#include "AppKit/NSTextField.h"
#include "CoreImage/CIFilter.h"
#include "ZrHud/ZrHudContentView.h"
#include "ZrHud/ZrHudProgressView.h"
#include "ZrHud/ZrHudStyle.h"
#include "ZrHud/ZrHudWindow.h"

class ZrHud : public ZrHudWindow {
public:
    using Completion = std::function<void()>;

    // Read when a panel is created and shown; later changes reach only
    // later panels.
    static ZrHudConfig config;

    // Image view tags of the two image accessories.
    static constexpr long kSuccessTag = 10000;
    static constexpr long kErrorTag = 20000;
    // Accessories are this wide and high.
    static constexpr CGFloat kAccessorySize = 40;
    // Text wider than this wraps.
    static constexpr CGFloat kTextWidth = 260;

    // A panel that is not shown yet (the only way to make one).
    static std::shared_ptr<ZrHud> create();
    ZrHud();
    ~ZrHud() override;
    std::string className() const override { return "ZrHud"; }

    // --- showing. A null window means the application's key window; with
    // neither, the panel returned is never shown. A duration (seconds) that
    // is absent or negative keeps the panel up until it is hidden.
    static std::shared_ptr<ZrHud> showSuccess(const std::string& text, std::shared_ptr<NSWindow> window = nullptr,
                                              std::optional<double> duration = std::nullopt,
                                              Completion completion = nullptr);
    static std::shared_ptr<ZrHud> showError(const std::string& text, std::shared_ptr<NSWindow> window = nullptr,
                                            std::optional<double> duration = std::nullopt,
                                            Completion completion = nullptr);
    static std::shared_ptr<ZrHud> showText(const std::string& text, std::shared_ptr<NSWindow> window = nullptr,
                                           std::optional<double> duration = std::nullopt,
                                           Completion completion = nullptr);
    // A spinner; stays until hidden.
    static std::shared_ptr<ZrHud> showLoading(const std::string& text, std::shared_ptr<NSWindow> window = nullptr);
    // A progress ring; the text defaults to the percentage. Stays until hidden.
    static std::shared_ptr<ZrHud> showProgress(float progress, std::optional<std::string> text = std::nullopt,
                                               std::shared_ptr<NSWindow> window = nullptr);
    static std::shared_ptr<ZrHud> showCustomView(std::shared_ptr<NSView> view, const std::string& text,
                                                 std::shared_ptr<NSWindow> window = nullptr,
                                                 std::optional<double> duration = std::nullopt,
                                                 Completion completion = nullptr);
    // Hides every panel over `window` (or the key window), however deep
    // under other child windows.
    static void hideAll(std::shared_ptr<NSWindow> window = nullptr);
    // Takes the panel and its background window off screen and calls its
    // completion handler (again, each time it is hidden).
    static void hide(const std::shared_ptr<ZrHud>& hud);

    // --- changing a panel that is up
    // Replaces the completion handler; hides now for an absent or negative
    // delay, else after it.
    void hide(std::optional<double> afterDelay, Completion completion);
    void setText(const std::string& text);
    void changeToText(const std::string& text, std::optional<double> duration = std::nullopt,
                      Completion completion = nullptr);
    void changeToSuccess(const std::string& text, std::optional<double> duration = std::nullopt,
                         Completion completion = nullptr);
    void changeToError(const std::string& text, std::optional<double> duration = std::nullopt,
                       Completion completion = nullptr);
    // Shows a progress ring (reusing one already there) and the text, or
    // the percentage when there is none. Never hides by itself.
    void setProgress(float progress, std::optional<std::string> text = std::nullopt);
    // Sizes the label, the body and the panel and centres the panel over
    // its background window.
    void relayout();

    ZrHudStyle style() const { return style_; }
    // Automatic is resolved now; the body's material and the text colour
    // follow.
    void setStyle(ZrHudStyle style);
    const std::shared_ptr<ZrHudContentView>& hudView() const { return hudView_; }
    const std::shared_ptr<NSView>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<NSView> view) { customView_ = std::move(view); }
    const std::shared_ptr<NSTextField>& textLabel() const { return textLabel_; }
    // The drag monitor's token; only movable panels have one.
    const std::shared_ptr<NSObject>& monitor() const { return monitor_; }
    const Completion& completionHandler() const { return completionHandler_; }
    void setCompletionHandler(Completion handler) { completionHandler_ = std::move(handler); }

    // --- helpers
    // Dark or light: automatic becomes light when the application looks
    // dark and dark otherwise, so the panel stands out from what it covers.
    static ZrHudStyle resolvedStyle(ZrHudStyle style);
    // The resource of exactly that name in the module bundle; an empty
    // image when it is missing or unreadable.
    static std::shared_ptr<NSImage> image(const std::string& named);
    // The success or error image for `style`, chosen by the view's tag;
    // other tags leave the image alone.
    static void setImage(const std::shared_ptr<NSImageView>& of, ZrHudStyle style);
    // The colour clamp that paints the spinner black or white for `style`;
    // null when the filter cannot be made.
    static std::shared_ptr<CIFilter> spinnerFilter(ZrHudStyle style);

private:
    void installDragMonitor();
    void replaceAccessory(std::shared_ptr<NSView> view);
    void changeToImage(long tag, const std::string& text, std::optional<double> duration, Completion completion);
    void finishChange(const std::string& text, std::optional<double> duration, Completion completion);
    static void hideLater(const std::shared_ptr<ZrHud>& hud, double seconds);
    static std::shared_ptr<NSImageView> makeImageView(long tag, ZrHudStyle style);

    ZrHudStyle style_ = ZrHudStyle::automatic;
    std::shared_ptr<ZrHudContentView> hudView_;
    std::shared_ptr<NSView> customView_;
    std::shared_ptr<NSTextField> textLabel_;
    std::shared_ptr<NSObject> monitor_;
    Completion completionHandler_;
};
