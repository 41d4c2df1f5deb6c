/*
 * Turns an option struct into a configured open or save panel and shows it. Each public call first
 * builds its panel through the matching detail function, then either attaches a handler and
 * returns at once or blocks in runModal and returns the answer. The handler forms use a sheet when
 * a window is given and a free-standing panel otherwise. Open calls filter the chosen items by the
 * response, while save calls pass the panel's URL on unfiltered.
 */
#include "Panels/OpenSavePanels.h"

namespace zr {
namespace detail {

namespace {
// The panel's own texts stay unless the caller gives one.
void setTexts(NSSavePanel& panel, const std::optional<std::string>& title, const std::optional<std::string>& message,
              const std::optional<std::string>& prompt) {
    if (title) panel.setTitle(*title);
    if (message) panel.setMessage(*message);
    if (prompt) panel.setPrompt(*prompt);
}
}  // namespace

// Applies the options as they stand, apart from the three texts: an absent file type list, folder,
// accessory view or identifier is handed on as absent, not skipped.
std::shared_ptr<NSOpenPanel> makeOpenPanel(const OpenPanelOptions& o) {
    auto panel = std::make_shared<NSOpenPanel>();
    setTexts(*panel, o.title, o.message, o.prompt);
    panel->setDirectoryURL(o.directoryURL);
    panel->setCanChooseFiles(o.canChooseFiles);
    panel->setCanChooseDirectories(o.canChooseDirectories);
    panel->setAllowsMultipleSelection(o.allowsMultipleSelection);
    panel->setCanCreateDirectories(o.canCreateDirectories);
    panel->setAllowedFileTypes(o.allowedFileTypes);
    panel->setAccessoryView(o.accessoryView);
    panel->setIdentifier(o.identifier);
    return panel;
}

std::shared_ptr<NSSavePanel> makeSavePanel(const SavePanelOptions& o) {
    auto panel = std::make_shared<NSSavePanel>();
    setTexts(*panel, o.title, o.message, o.prompt);
    // Without a label the panel keeps its own, whereas the name value below is set even when it is
    // empty.
    if (o.nameFieldLabel) panel->setNameFieldLabel(*o.nameFieldLabel);
    panel->setNameFieldStringValue(o.nameFieldStringValue);
    panel->setDirectoryURL(o.directoryURL);
    panel->setCanCreateDirectories(o.canCreateDirectories);
    panel->setCanSelectHiddenExtension(o.canSelectHiddenExtension);
    panel->setExtensionHidden(o.isExtensionHidden);
    panel->setShowsHiddenFiles(o.showsHiddenFiles);
    panel->setAccessoryView(o.accessoryView);
    panel->setIdentifier(o.identifier);
    return panel;
}

}  // namespace detail

std::shared_ptr<NSOpenPanel> open(const std::shared_ptr<NSWindow>& window, const OpenPanelOptions& options,
                                  std::function<void(NSModalResponse, std::optional<std::vector<NSURLPtr>>)> handler) {
    auto panel = detail::makeOpenPanel(options);
    // The panel keeps itself alive until it answers; the completion must
    // not keep it alive beyond that.
    std::weak_ptr<NSOpenPanel> weak = panel;
    auto done = [weak, handler = std::move(handler)](NSModalResponse response) {
        auto p = weak.lock();
        std::optional<std::vector<NSURLPtr>> urls;
        // All three tests must hold: an OK answer whose panel is gone or has no items reaches the
        // handler as OK without a list, so callers must test the list as well as the response.
        if (response == NSModalResponseOK && p && !p->URLs().empty()) urls = p->URLs();
        if (handler) handler(response, std::move(urls));
    };
    if (window)
        panel->beginSheetModalForWindow(window, std::move(done));
    else
        panel->beginWithCompletionHandler(std::move(done));
    return panel;
}

OpenPanelResult open(const OpenPanelOptions& options) {
    auto panel = detail::makeOpenPanel(options);
    // Blocks until the user answers; the local pointer keeps the panel alive so that its URLs can
    // still be read afterwards.
    const NSModalResponse response = panel->runModal();
    if (response == NSModalResponseOK) return {response, panel->URLs()};
    return {response, std::nullopt};
}

std::shared_ptr<NSSavePanel> save(const std::shared_ptr<NSWindow>& window, const SavePanelOptions& options,
                                  std::function<void(NSModalResponse, NSURLPtr)> handler) {
    auto panel = detail::makeSavePanel(options);
    std::weak_ptr<NSSavePanel> weak = panel;
    auto done = [weak, handler = std::move(handler)](NSModalResponse response) {
        auto p = weak.lock();
        // The response is not consulted here, so callers must check it before using the URL; null
        // means the panel had none or was already gone.
        if (handler) handler(response, p ? p->URL() : nullptr);
    };
    if (window)
        panel->beginSheetModalForWindow(window, std::move(done));
    else
        panel->beginWithCompletionHandler(std::move(done));
    return panel;
}

SavePanelResult save(const SavePanelOptions& options) {
    auto panel = detail::makeSavePanel(options);
    const NSModalResponse response = panel->runModal();
    return {response, panel->URL()};
}

}  // namespace zr
