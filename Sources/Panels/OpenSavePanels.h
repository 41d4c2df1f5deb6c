#pragma once
// Open and save dialogs configured from one argument list, shown as a
// sheet on a window, free-standing, or modally, answering with the
// response and the chosen items. Main thread only.
//
//   zr::OpenPanelOptions o;
//   o.canChooseFiles = true;
//   zr::open(window, o, [](NSModalResponse r, auto urls) { if (urls) importAll(*urls); });

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppKit/NSOpenPanel.h"
#include "AppKit/NSSavePanel.h"

namespace zr {

struct OpenPanelOptions {
    std::optional<std::string> title, message, prompt;
    NSURLPtr directoryURL;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    bool canCreateDirectories = false;
    std::optional<std::vector<std::string>> allowedFileTypes;
    std::shared_ptr<NSView> accessoryView;
    std::optional<std::string> identifier;
};

struct SavePanelOptions {
    std::optional<std::string> title, message, prompt, nameFieldLabel;
    NSURLPtr directoryURL;
    std::string nameFieldStringValue;
    bool canCreateDirectories = true;
    bool canSelectHiddenExtension = false;
    bool showsHiddenFiles = false;
    bool isExtensionHidden = false;
    std::shared_ptr<NSView> accessoryView;
    std::optional<std::string> identifier;
};

using OpenPanelResult = std::pair<NSModalResponse, std::optional<std::vector<NSURLPtr>>>;
using SavePanelResult = std::pair<NSModalResponse, NSURLPtr>;

// As a sheet on `window`, else free-standing; returns the panel at once and
// later calls the handler on the main thread: the items only for an OK
// answer that chose some.
std::shared_ptr<NSOpenPanel> open(const std::shared_ptr<NSWindow>& window, const OpenPanelOptions& options,
                                  std::function<void(NSModalResponse, std::optional<std::vector<NSURLPtr>>)> handler);
// Modal: the items for every OK answer (also when none were chosen).
OpenPanelResult open(const OpenPanelOptions& options);

// As above; the handler gets the panel's URL whatever the response.
std::shared_ptr<NSSavePanel> save(const std::shared_ptr<NSWindow>& window, const SavePanelOptions& options,
                                  std::function<void(NSModalResponse, NSURLPtr)> handler);
SavePanelResult save(const SavePanelOptions& options);

namespace detail {
std::shared_ptr<NSOpenPanel> makeOpenPanel(const OpenPanelOptions& options);
std::shared_ptr<NSSavePanel> makeSavePanel(const SavePanelOptions& options);
}  // namespace detail

}  // namespace zr
