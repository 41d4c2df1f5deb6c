#include "ZrFlipView/ZrFlipView.h"

// The base view starts untagged (-1); these views are numbered from 0.
ZrFlipView::ZrFlipView(CGRect frame) : NSView(frame) { setTag(0); }
