/*
 * Records one shortcut from the keyboard and keeps the title, icons and focus in step with it. A
 * click on the main button toggles setRecording, which installs or removes the event monitors. The
 * key monitor gives presses to handleKey, which ends the recording, deletes the shortcut, refuses
 * the press or takes it. While recording, the stored shortcut is on the manager's ignore list, so
 * pressing it again doesn't run its action. Setters only store and ask for a display pass;
 * updateLayer then draws from the stored state.
 */
#include "ZrShortcutView/ZrShortcutView.h"

#include "AppKit/NSAlert.h"
#include "AppKit/NSAppearance.h"
#include "AppKit/NSApplication.h"
#include "AppKit/NSBeep.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSStringDrawing.h"
#include "AppKit/NSWindow.h"
#include "ZrKit/OS.h"
#include "ZrShortcutView/ZrShortcutManager.h"
#include "ZrShortcutView/ZrShortcutResources.h"
#include "ZrShortcutView/ZrShortcutRefusal.h"

namespace {

constexpr const char* kRecoverWhite = "shortcut_recover_white_icon@2x.png";
constexpr const char* kRecoverBlack = "shortcut_recover_black_icon@2x.png";
constexpr const char* kCloseWhite = "shortcut_close_white_icon@2x.png";
constexpr const char* kCloseBlack = "shortcut_close_black_icon@2x.png";

// Turns a member function into a button action. The target arrives as a plain NSObject, and one of
// another class is passed over silently.
template <class Self>
NSControlAction call(void (Self::*method)()) {
    return [method](NSObject& target, const std::shared_ptr<NSControl>&) {
        if (auto* self = dynamic_cast<Self*>(&target)) (self->*method)();
    };
}

}  // namespace

// Made in two steps because the buttons take shared_from_this() as their target, which doesn't
// work inside a constructor.
std::shared_ptr<ZrShortcutView> ZrShortcutView::create(CGRect frame) {
    auto view = std::make_shared<ZrShortcutView>(frame);
    view->initialize();
    return view;
}

ZrShortcutView::ZrShortcutView(CGRect frame) : NSView(frame) {}

// The monitors hold only weak pointers and so don't keep a recording view alive; they and the
// ignore entry have to be taken away here.
ZrShortcutView::~ZrShortcutView() { stopMonitoring(); }

void ZrShortcutView::initialize() {
    // Drawn through its layer, so that each display pass refreshes the
    // icons and the title.
    setWantsLayer(true);
    addSubview(shortcutBtn());
    addSubview(recoverBtn());
    addSubview(clearBtn());
}

// Made on first use, which needs a view already owned by a shared_ptr.
const std::shared_ptr<NSButton>& ZrShortcutView::shortcutBtn() {
    if (!shortcutBtn_) {
        shortcutBtn_ = NSButton::buttonWithTitle("", shared_from_this(), call(&ZrShortcutView::beginEdit));
        shortcutBtn_->setState(NSControlStateValueOff);
    }
    return shortcutBtn_;
}

const std::shared_ptr<NSButton>& ZrShortcutView::recoverBtn() {
    if (!recoverBtn_) {
        recoverBtn_ = NSButton::buttonWithImage(zr::shortcutImage(kRecoverWhite), shared_from_this(),
                                                call(&ZrShortcutView::recoverShortcut));
        recoverBtn_->setBordered(false);
        recoverBtn_->setHidden(true);
        recoverBtn_->setToolTip(zr::shortcutLocalized("End editing"));
    }
    return recoverBtn_;
}

const std::shared_ptr<NSButton>& ZrShortcutView::clearBtn() {
    if (!clearBtn_) {
        clearBtn_ = NSButton::buttonWithImage(zr::shortcutImage(kCloseWhite), shared_from_this(),
                                              call(&ZrShortcutView::clearShortcut));
        clearBtn_->setBordered(false);
        clearBtn_->setHidden(true);
        clearBtn_->setToolTip(zr::shortcutLocalized("Delete shortcut"));
    }
    return clearBtn_;
}

// Neither registers anything nor calls the changed handler; the new title appears at the next
// display pass.
void ZrShortcutView::setShortcut(ZrShortcutPtr shortcut) {
    shortcut_ = std::move(shortcut);
    setNeedsDisplay(true);
}

void ZrShortcutView::setConfig(std::shared_ptr<ZrShortcutConfig> config) {
    config_ = std::move(config);
    setNeedsDisplay(true);
}

// Looked up at each use, so a view without its own settings follows the manager's.
std::shared_ptr<ZrShortcutConfig> ZrShortcutView::settings() const {
    return config_ ? config_ : ZrShortcutManager::shared()->config();
}

void ZrShortcutView::setRecording(bool recording) {
    recording_ = recording;
    // Must come after recording_ is set, because the title's text, colour and tooltip depend on
    // it.
    updateTitle();
    auto w = window();
    if (recording_) {
        shortcutBtn()->setState(NSControlStateValueOn);
        clearBtn()->setHidden(false);
        recoverBtn()->setHidden(false);
        if (w) w->makeFirstResponder(shortcutBtn());
        startMonitoring();
    } else {
        shortcutBtn()->setState(NSControlStateValueOff);
        clearBtn()->setHidden(true);
        recoverBtn()->setHidden(true);
        if (w) w->makeFirstResponder(nullptr);
        stopMonitoring();
    }
}

void ZrShortcutView::beginEdit() { setRecording(!recording_); }

void ZrShortcutView::recoverShortcut() { setRecording(false); }

// The manager and the owner hear of it only if there was a shortcut; the recording ends either
// way.
void ZrShortcutView::clearShortcut() {
    if (shortcut_) {
        ZrShortcutManager::shared()->unregister(shortcut_);
        setShortcut(nullptr);
        if (changedHandler_) changedHandler_(*this, nullptr);
    }
    setRecording(false);
}

void ZrShortcutView::startMonitoring() {
    std::weak_ptr<ZrShortcutView> weak = std::static_pointer_cast<ZrShortcutView>(shared_from_this());
    auto keys = NSEvent::addLocalMonitorForEventsMatchingMask(
        NSEventMaskKeyDown | NSEventMaskFlagsChanged, [weak](const std::shared_ptr<NSEvent>& event) {
            auto self = weak.lock();
            // A monitor that returns the event passes it on, and one that returns null swallows
            // it.
            return self ? self->handleKey(event) : event;
        });
    auto localClicks = NSEvent::addLocalMonitorForEventsMatchingMask(
        NSEventMaskLeftMouseDown, [weak](const std::shared_ptr<NSEvent>& event) {
            auto self = weak.lock();
            if (!self) return event;
            CGRect inWindow = self->convertRectToView(self->bounds(), nullptr);
            // Clicks inside the view are left to the buttons. Ending the recording here would make
            // beginEdit, which runs on the same click, start it again.
            if (!CGRectContainsPoint(inWindow, event->locationInWindow())) self->setRecording(false);
            return event;
        });
    // A global monitor sees clicks that go to other applications, which the local one never
    // receives.
    auto globalClicks = NSEvent::addGlobalMonitorForEventsMatchingMask(
        NSEventMaskLeftMouseDown, [weak](const std::shared_ptr<NSEvent>&) {
            if (auto self = weak.lock()) self->setRecording(false);
        });
    monitorArr_.push_back(keys);
    monitorArr_.push_back(localClicks);
    monitorArr_.push_back(globalClicks);
    if (shortcut_) ZrShortcutManager::shared()->ignore(shortcut_);
}

void ZrShortcutView::stopMonitoring() {
    for (auto& token : monitorArr_)
        if (token) NSEvent::removeMonitor(token);
    monitorArr_.clear();
    // Only this view's own entry leaves the ignore list: another recorder
    // may be recording at the same time.
    if (shortcut_) ZrShortcutManager::shared()->unignore(shortcut_);
}

// The order of the tests decides the outcome. Null swallows the press; returning the event lets
// the application handle it as well. Refused presses leave the recording on, so the user can try
// another.
std::shared_ptr<NSEvent> ZrShortcutView::handleKey(const std::shared_ptr<NSEvent>& event) {
    if (!recording_) return event;
    auto candidate = ZrShortcut::create(*event);
    // Also reached when the last modifier is released, where updateTitle replaces the partial
    // title. The key codes tested below therefore count only with a modifier held.
    if (candidate->modifierFlags() == 0) {
        updateTitle();
        return event;
    }
    const auto key = candidate->keyCode();
    if (key == 117 || key == 51) {
        clearShortcut();
        return nullptr;
    }
    if (key == 53) {
        setRecording(false);
        return nullptr;
    }
    // Command must be the only modifier. The recording ends, but the application still gets the
    // key.
    if ((key == 12 || key == 13) && candidate->modifierFlags() == NSEventModifierFlagCommand) {
        setRecording(false);
        return event;
    }
    // Only modifiers are down so far: they are shown as a preview, and the tooltip stays as it
    // was.
    if (candidate->keyCodeString().empty()) {
        applyTitle(candidate->modifierFlagsString(), std::nullopt);
        return event;
    }
    if (!ZrShortcutManager::isValid(candidate)) {
        NSBeep();
        zr::showShortcutRefusal(zr::shortcutLocalized("Control keys are unavailable"), window());
        return event;
    }
    if (ZrShortcutManager::isUsedBySystem(candidate)) {
        NSBeep();
        zr::showShortcutRefusal(zr::shortcutLocalized("Shortcut has been registered by system"), window());
        return nullptr;
    }
    if (ZrShortcutManager::canUse(candidate)) {
        auto previous = shortcut_;
        // Pressing the same shortcut again keeps its registration, and the handler isn't called
        // below.
        if (previous && !previous->isEqual(candidate.get())) ZrShortcutManager::shared()->unregister(previous);
        // Must happen while shortcut_ is still the old one, since stopMonitoring takes shortcut_
        // off the ignore list. After setShortcut it would look for the new one and leave the old
        // one ignored.
        setRecording(false);
        if (previous && previous->isEqual(candidate.get())) return nullptr;
        setShortcut(candidate);
        // Comes last, so that the owner already finds the new shortcut in the view and the
        // recording over.
        if (changedHandler_) changedHandler_(*this, candidate);
        return nullptr;
    }
    // The monitors have to be gone before the modal alert, or keys pressed there would still be
    // recorded. The stored shortcut stays unchanged.
    setRecording(false);
    NSApp()->activateIgnoringOtherApps(true);
    auto alert = NSAlert::create();
    alert->setAlertStyle(NSAlertStyle::warning);
    alert->setMessageText(zr::shortcutLocalized("Kind tips"));
    alert->setInformativeText(zr::shortcutLocalized("Accessibility Tips"));
    alert->addButtonWithTitle(zr::shortcutLocalized("To Authorize"));
    alert->addButtonWithTitle(zr::shortcutLocalized("Cancel"));
    if (alert->runModal() == NSAlertFirstButtonReturn) openAccessibilitySettings();
    return nullptr;
}

// While recording, the tooltip repeats the title; otherwise it invites a click. Without a
// shortcut, the settings supply a text for either state.
void ZrShortcutView::updateTitle() {
    auto s = settings();
    std::string text = shortcut_ ? shortcut_->modifierFlagsString() + shortcut_->keyCodeString() : "";
    if (recording_) {
        std::string title = shortcut_ ? text : s->titleForEmptyAndEditing();
        applyTitle(title, title);
    } else {
        applyTitle(shortcut_ ? text : s->titleForEmpty(), zr::shortcutLocalized("Click to edit"));
    }
}

// An absent tooltip leaves the current one in place, whereas an empty string would replace it.
void ZrShortcutView::applyTitle(const std::string& title, const std::optional<std::string>& toolTip) {
    NSStringAttributes attributes;
    attributes.foregroundColor = recording_ ? NSColor::placeholderTextColor() : NSColor::labelColor();
    if (auto font = settings()->titleFont()) attributes.font = font;
    shortcutBtn()->setAttributedTitle(std::make_shared<NSAttributedString>(title, attributes));
    if (toolTip) shortcutBtn()->setToolTip(*toolTip);
}

void ZrShortcutView::updateIcons() {
    bool white = false;
    switch (settings()->style()) {
        case ZrShortcutStyle::dark: white = true; break;
        case ZrShortcutStyle::light: white = false; break;
        case ZrShortcutStyle::automatic: {
            auto match = NSApp()->effectiveAppearance()->bestMatchFromAppearancesWithNames(
                {NSAppearanceNameDarkAqua, NSAppearanceNameAqua});
            // With no match at all the icons are black, as under a light appearance.
            white = match && *match == NSAppearanceNameDarkAqua;
            break;
        }
    }
    recoverBtn()->setImage(zr::shortcutImage(white ? kRecoverWhite : kRecoverBlack));
    clearBtn()->setImage(zr::shortcutImage(white ? kCloseWhite : kCloseBlack));
}

// Runs at each display pass, which is how changes made by setShortcut and setConfig become
// visible.
void ZrShortcutView::updateLayer() {
    NSView::updateLayer();
    updateIcons();
    updateTitle();
}

void ZrShortcutView::layout() {
    NSView::layout();
    const CGFloat w = frame().size.width, h = frame().size.height;
    // In a view of 120 by 25, this button takes x 93 to 105 and the clear button 105 to 117, both
    // at y 5, leaving 3 points at the right edge.
    recoverBtn()->setFrame({{w - 27, (h - 15) / 2}, {12, 15}});
    clearBtn()->setFrame({{w - 15, (h - 15) / 2}, {12, 15}});
    // Needed only for the natural height; the width it sets is replaced below.
    shortcutBtn()->sizeToFit();
    const CGFloat bh = shortcutBtn()->frame().size.height;
    if (OS::sameOrLater("26"))
        shortcutBtn()->setFrame({{0, (h - bh) / 2}, {w, bh}});
    else
        shortcutBtn()->setFrame({{-6, (h - bh) / 2}, {w + 12, bh}});
}
