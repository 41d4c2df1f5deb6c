#pragma once
// What an open or save panel asks its delegate. The portal's dialog cannot
// grey out items, so the panel applies the answer to what the user chose:
// an item the delegate does not enable is dropped from the answer, and a
// choice left without items is an OK answer without a URL.

#include "Foundation/NSURL.h"

class NSSavePanel;

class NSOpenSavePanelDelegate {
public:
    virtual ~NSOpenSavePanelDelegate() = default;
    // panel:shouldEnableURL:
    virtual bool panelShouldEnableURL(NSSavePanel& panel, const NSURLPtr& url) = 0;
};
