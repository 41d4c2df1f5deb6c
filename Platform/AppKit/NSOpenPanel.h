#pragma once
// Open dialogs: files or folders, one or several, through the desktop's
// file chooser portal (see NSSavePanel). A portal dialog chooses either
// files or folders: a panel that allows both asks for files unless its
// owner, who knows what the user is meant to pick, says folders.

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
    // Whether the desktop's dialog chooses folders when the panel allows
    // files and folders alike (false: files).
    bool desktopDialogChoosesDirectories() const { return desktopDialogChoosesDirectories_; }
    void setDesktopDialogChoosesDirectories(bool on) { desktopDialogChoosesDirectories_ = on; }

    FileChooserRequest request() const override;

    NSOpenPanel() = default;

private:
    bool canChooseFiles_ = true;
    bool canChooseDirectories_ = false;
    bool allowsMultipleSelection_ = false;
    bool desktopDialogChoosesDirectories_ = false;
};
