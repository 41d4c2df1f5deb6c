/*
 * Gives the workspace's icon for folders, looked up by type code.
 */
#include "AppKit/NSImage.h"
#include "AppKit/NSWorkspace.h"
#include "ZrKit/FileHelpers.h"

std::shared_ptr<NSImage> folderIcon() {
    return NSWorkspace::sharedWorkspace()->iconForFileType(NSFileTypeForHFSTypeCode(0x666c6472 /* fldr */));
}
