/*
 * Builds the chooser request for opening by taking the save panel's request and overriding what
 * differs.
 */
#include "AppKit/NSOpenPanel.h"

std::shared_ptr<NSOpenPanel> NSOpenPanel::openPanel() { return std::make_shared<NSOpenPanel>(); }

FileChooserRequest NSOpenPanel::request() const {
    FileChooserRequest request = NSSavePanel::request();
    request.save = false;
    request.currentName.clear();
    request.multiple = allowsMultipleSelection_;
    // Files off and directories on gives folders; both off still gives files.
    request.directory = canChooseDirectories_ && (!canChooseFiles_ || desktopDialogChoosesDirectories_);
    if (request.directory) request.filters.clear();
    return request;
}
