#pragma once
// Click, pan and press recognisers whose action calls a closure kept on the
// view, one closure per kind: a second recogniser of a kind makes every
// recogniser of that kind call the newest closure. Recognisers are never
// removed. Main thread only.

#include <functional>
#include <memory>

#include "AppKit/NSGestureRecognizer.h"
#include "AppKit/NSView.h"

namespace zr {

template <class Recognizer>
using GestureHandler = std::function<void(NSView& view, const std::shared_ptr<Recognizer>& recognizer)>;

// Each adds one recogniser with the view as its target and the delegate
// (held weakly) when one is given.
void addClickGesture(NSView& view, GestureHandler<NSClickGestureRecognizer> handler,
                     const std::shared_ptr<NSGestureRecognizerDelegate>& delegate = nullptr);
void addPanGesture(NSView& view, GestureHandler<NSPanGestureRecognizer> handler,
                   const std::shared_ptr<NSGestureRecognizerDelegate>& delegate = nullptr);
void addPressGesture(NSView& view, GestureHandler<NSPressGestureRecognizer> handler,
                     const std::shared_ptr<NSGestureRecognizerDelegate>& delegate = nullptr);

}  // namespace zr
