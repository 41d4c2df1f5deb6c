#pragma once
// What an open or save panel asks its delegate. The portal's dialog cannot
// grey out items, so the panel applies the answer to what the user chose:
// an item the delegate does not enable is not accepted, and a choice left
// without items answers as cancelled.

#include "Foundation/NSURL.h"

class NSSavePanel;

class NSOpenSavePanelDelegate {
public:
    virtual ~NSOpenSavePanelDelegate() = default;
    // panel:shouldEnableURL:
    virtual bool panelShouldEnableURL(NSSavePanel& panel, const NSURLPtr& url) = 0;
};
