/*
 * Routes gesture callbacks to closures stored as attachments on the view. add() creates a
 * recogniser that targets the view and stores the closure under a key belonging to the recogniser
 * type; when the action fires, handle() uses the same key to find the closure and call it.
 */
#include "NSView/Gestures.h"

namespace zr {
namespace {

template <class Recognizer>
struct Kind {
    // Only the address matters: each recogniser type instantiates its own static, which keeps the
    // click, pan and press closures apart.
    static const char key;
};
template <class Recognizer>
const char Kind<Recognizer>::key = 0;

// The kind's action: the closure attached to the target view, if any.
template <class Recognizer>
void handle(NSObject& target, const std::shared_ptr<NSGestureRecognizer>& sender) {
    auto* view = dynamic_cast<NSView*>(&target);
    auto recognizer = std::dynamic_pointer_cast<Recognizer>(sender);
    if (!view || !recognizer) return;
    auto handler = view->attachmentAs<GestureHandler<Recognizer>>(&Kind<Recognizer>::key);
    // The second test covers an attached but empty std::function, which would throw when called.
    if (handler && *handler) (*handler)(*view, recognizer);
}

template <class Recognizer>
void add(NSView& view, GestureHandler<Recognizer> handler, const std::shared_ptr<NSGestureRecognizerDelegate>& delegate) {
    // The template argument ties the action to this recogniser type, so handle() casts and looks
    // up the same kind.
    auto recognizer = std::make_shared<Recognizer>(view.self(), &handle<Recognizer>);
    if (delegate) recognizer->setDelegate(delegate);
    view.addGestureRecognizer(recognizer);
    view.setAttachment(&Kind<Recognizer>::key, std::move(handler));
}

}  // namespace

void addClickGesture(NSView& view, GestureHandler<NSClickGestureRecognizer> handler,
                     const std::shared_ptr<NSGestureRecognizerDelegate>& delegate) {
    add(view, std::move(handler), delegate);
}

void addPanGesture(NSView& view, GestureHandler<NSPanGestureRecognizer> handler,
                   const std::shared_ptr<NSGestureRecognizerDelegate>& delegate) {
    add(view, std::move(handler), delegate);
}

void addPressGesture(NSView& view, GestureHandler<NSPressGestureRecognizer> handler,
                     const std::shared_ptr<NSGestureRecognizerDelegate>& delegate) {
    add(view, std::move(handler), delegate);
}

}  // namespace zr
