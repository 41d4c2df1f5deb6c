#pragma once
// Save dialogs, shown by the desktop's file chooser portal (a dialog of
// the desktop, not a window of ours). The dialog has one text of its own,
// its title: a panel's message, which tells the user what to do, takes that
// place when there is one. Each enabled button of the accessory view that
// has an action becomes a check box of the dialog with the button's title;
// confirming the dialog with it ticked clicks the button, before the
// completion handler runs (and instead of it when the click closes the
// panel). The settings the portal cannot express (name-field label, hidden
// extensions and files, folder creation, the rest of the accessory view)
// are kept and reported as set. Without a portal a dialog ends at once with
// the cancel response, the reason logged. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppKit/FileChooserPortal.h"
#include "AppKit/NSModalResponse.h"
#include "AppKit/NSOpenSavePanelDelegate.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"
#include "UniformTypeIdentifiers/UTType.h"

class DBusConnection;
class NSButton;
class NSView;
class NSWindow;


class NSSavePanel : public NSObject {
public:
    static std::shared_ptr<NSSavePanel> savePanel();
    std::string className() const override { return "NSSavePanel"; }

    // The bus the dialogs go through: the process's session bus unless set
    // (null restores it).
    static void setPortalConnection(std::shared_ptr<DBusConnection> connection);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string prompt) { prompt_ = std::move(prompt); }
    const std::string& nameFieldLabel() const { return nameFieldLabel_; }
    void setNameFieldLabel(std::string label) { nameFieldLabel_ = std::move(label); }
    const std::string& nameFieldStringValue() const { return nameFieldStringValue_; }
    void setNameFieldStringValue(std::string value) { nameFieldStringValue_ = std::move(value); }
    const NSURLPtr& directoryURL() const { return directoryURL_; }
    void setDirectoryURL(NSURLPtr url) { directoryURL_ = std::move(url); }
    bool canCreateDirectories() const { return canCreateDirectories_; }
    void setCanCreateDirectories(bool on) { canCreateDirectories_ = on; }
    bool canSelectHiddenExtension() const { return canSelectHiddenExtension_; }
    void setCanSelectHiddenExtension(bool on) { canSelectHiddenExtension_ = on; }
    bool isExtensionHidden() const { return extensionHidden_; }
    void setExtensionHidden(bool on) { extensionHidden_ = on; }
    bool showsHiddenFiles() const { return showsHiddenFiles_; }
    void setShowsHiddenFiles(bool on) { showsHiddenFiles_ = on; }
    const std::shared_ptr<NSView>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<NSView> view) { accessoryView_ = std::move(view); }
    const std::optional<std::string>& identifier() const { return identifier_; }
    void setIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }
    // Filename extensions or type identifiers; none: any file.
    const std::optional<std::vector<std::string>>& allowedFileTypes() const { return allowedFileTypes_; }
    void setAllowedFileTypes(std::optional<std::vector<std::string>> types) { allowedFileTypes_ = std::move(types); }
    const std::vector<UTType>& allowedContentTypes() const { return allowedContentTypes_; }
    void setAllowedContentTypes(std::vector<UTType> types) { allowedContentTypes_ = std::move(types); }

    // Held weakly, as a panel holds its delegate.
    std::shared_ptr<NSOpenSavePanelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<NSOpenSavePanelDelegate>& delegate) { delegate_ = delegate; }

    // Takes a shown dialog away without an answer: its completion handler
    // is never called.
    void close();

    // The chosen file (save dialogs) or the first chosen item; none before
    // an OK answer.
    NSURLPtr URL() const { return urls_.empty() ? nullptr : urls_.front(); }
    // Why the last dialog failed (empty when it did not).
    const std::string& failureReason() const { return failureReason_; }

    // Shows the dialog and serves the main run loop until it is answered
    // (cancel when the panel is closed first).
    NSModalResponse runModal();
    using CompletionHandler = std::function<void(NSModalResponse)>;
    // Shows the dialog and returns; `handler` runs on the main thread with
    // the answer. The panel keeps itself alive until then.
    void beginWithCompletionHandler(CompletionHandler handler);
    // The same, attached to `window` as far as the desktop allows.
    void beginSheetModalForWindow(const std::shared_ptr<NSWindow>& window, CompletionHandler handler);

    // The portal request this panel makes.
    virtual FileChooserRequest request() const;
    // The filters from the allowed types (one filter of every pattern).
    std::vector<FileChooserFilter> filters() const;

    NSSavePanel() = default;

protected:
    std::vector<NSURLPtr> urls_;

private:
    void begin(CompletionHandler handler);
    NSModalResponse take(const FileChooserAnswer& answer);
    // The accessory view's buttons that the dialog offers as choices.
    std::vector<std::shared_ptr<NSButton>> choiceButtons() const;
    // Clicks the buttons whose choices the answer ticked.
    void clickChosenButtons(const FileChooserAnswer& answer,
                            const std::vector<std::weak_ptr<NSButton>>& buttons);

    std::string title_, message_, prompt_, nameFieldLabel_, nameFieldStringValue_;
    NSURLPtr directoryURL_;
    bool canCreateDirectories_ = true;
    bool canSelectHiddenExtension_ = false;
    bool extensionHidden_ = false;
    bool showsHiddenFiles_ = false;
    std::shared_ptr<NSView> accessoryView_;
    std::optional<std::string> identifier_;
    std::optional<std::vector<std::string>> allowedFileTypes_;
    std::vector<UTType> allowedContentTypes_;
    std::string failureReason_;
    std::unique_ptr<FileChooserPortal> chooser_;
    // close() was called since the dialog was shown.
    bool closed_ = false;
    std::weak_ptr<NSOpenSavePanelDelegate> delegate_;
};
