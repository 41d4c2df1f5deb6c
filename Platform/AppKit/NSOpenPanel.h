#pragma once
// Open dialogs: files or folders, one or several, through the desktop's
// file chooser portal (see NSSavePanel). A portal dialog chooses either
// files or folders: a panel that allows both asks for files.

#include "AppKit/NSSavePanel.h"

class NSOpenPanel : public NSSavePanel {
public:
    static std::shared_ptr<NSOpenPanel> openPanel();
    std::string className() const override { return "NSOpenPanel"; }

    bool canChooseFiles() const { return canChooseFiles_; }
    void setCanChooseFiles(bool on) { canChooseFiles_ = on; }
    bool canChooseDirectories() const { return canChooseDirectories_; }
    void setCanChooseDirectories(bool on) { canChooseDirectories_ = on; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }
    // Every chosen item; empty before an OK answer.
    const std::vector<NSURLPtr>& URLs() const { return urls_; }

    FileChooserRequest request() const override;

    NSOpenPanel() = default;

private:
    bool canChooseFiles_ = true;
    bool canChooseDirectories_ = false;
    bool allowsMultipleSelection_ = false;
};
