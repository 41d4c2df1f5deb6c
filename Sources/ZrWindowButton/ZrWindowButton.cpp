/*
 * Draws and runs one round window button: close, miniaturize or one of two full-screen forms.
 * Notices from the button's own window and mouse tracking change its state flags, the setters ask
 * for a redraw, and drawRect picks colours and glyph from those flags alone. Inside a
 * ZrWindowOperateView the button leaves its hover state to be set from outside through setHover.
 * Clicks go out as the control's action while it is enabled.
 */
#include "ZrWindowButton/ZrWindowButton.h"

#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSWindow.h"
#include "CoreGraphics/CGGradient.h"
#include "ZrWindowButton/ZrWindowOperateView.h"

namespace {

// Red, green and blue from 0 to 255; centre and edge are the two ends of the radial gradient.
struct Palette {
    CGFloat centre[3], edge[3], border[3], glyph[3];
};

Palette paletteFor(ZrWindowButtonType type) {
    switch (type) {
    case ZrWindowButtonType::close: return {{255, 95, 86}, {255, 99, 91}, {226, 62, 55}, {118, 52, 51}};
    case ZrWindowButtonType::miniaturize: return {{255, 189, 46}, {255, 197, 47}, {223, 157, 24}, {153, 88, 1}};
    case ZrWindowButtonType::fullScreen:
    case ZrWindowButtonType::fullScreenAlternate: break;
    }
    // Both full-screen types share this green set; returning it after the switch also gives the
    // function a result on every path.
    return {{39, 201, 63}, {39, 208, 65}, {46, 176, 60}, {1, 100, 0}};
}

// Leaves the glyph colour alone, since no glyph is drawn on a grey button. With 79, 75 and 65 the
// centre becomes 79, 83, 79, the edge 75, 79, 75 and the border 65, 65, 65.
void setGrey(Palette& p, CGFloat centre, CGFloat edge, CGFloat border) {
    // Greys keep the slight green cast of the platform's inactive buttons.
    CGFloat c[3] = {centre, centre + 4, centre};
    CGFloat e[3] = {edge, edge + 4, edge};
    for (int i = 0; i < 3; ++i) {
        p.centre[i] = c[i];
        p.edge[i] = e[i];
        p.border[i] = border;
    }
}

}  // namespace

// RGBA_ takes colour parts from 0 to 255 but alpha from 0 to 1, so only the first three are
// divided.
ZrWindowButton::ZrWindowButton(CGRect frame)
    : NSControl(frame), RGBA_([](CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
          return NSColor::colorWithRed(r / 255, g / 255, b / 255, a);
      }) {}

std::shared_ptr<ZrWindowButton> ZrWindowButton::create(CGRect frame) { return std::make_shared<ZrWindowButton>(frame); }

// The frame is empty, so the caller has to size the button before it can show.
std::shared_ptr<ZrWindowButton> ZrWindowButton::create(ZrWindowButtonType type) {
    auto button = std::make_shared<ZrWindowButton>(CGRectZero);
    button->buttonType_ = type;
    return button;
}

ZrWindowButton::~ZrWindowButton() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    removeAllTrackingAreas();
}

// Hover is cleared with the type, so the new glyph stays hidden until the next mouse entry or
// setHover call.
void ZrWindowButton::setButtonType(ZrWindowButtonType type) {
    buttonType_ = type;
    isHover_ = false;
    setNeedsDisplay(true);
}

// Rebuilds the tracking areas at once, so the change needs no layout pass. setHover still works
// while this is on.
void ZrWindowButton::setIgnoreMouseHover(bool on) {
    ignoreMouseHover_ = on;
    updateTrackingAreas();
}

void ZrWindowButton::setActive(bool on) {
    isActive_ = on;
    setNeedsDisplay(true);
}

void ZrWindowButton::setHover(bool on) {
    isHover_ = on;
    setNeedsDisplay(true);
}

void ZrWindowButton::windowDidBecomeActive(const std::shared_ptr<NSNotification>&) { setActive(true); }
void ZrWindowButton::windowDidResignActive(const std::shared_ptr<NSNotification>&) { setActive(false); }

void ZrWindowButton::windowDidFullScreen(const std::shared_ptr<NSNotification>&) {
    setWindowFullScreen(true);
    setNeedsDisplay(true);
    // Only the miniaturize button is disabled in full screen; mouseUp then sends no action, and
    // drawRect shows it grey.
    if (buttonType_ == ZrWindowButtonType::miniaturize) setEnabled(false);
}

void ZrWindowButton::windowDidExitFullScreen(const std::shared_ptr<NSNotification>&) {
    setWindowFullScreen(false);
    setNeedsDisplay(true);
    if (buttonType_ == ZrWindowButtonType::miniaturize) setEnabled(true);
}

void ZrWindowButton::viewDidMoveToWindow() {
    NSControl::viewDidMoveToWindow();
    auto centre = NSNotificationCenter::defaultCenter();
    // Old registrations go first, so a move between windows neither doubles the notices nor keeps
    // those of the former window. This drops every registration of the button with this centre,
    // and when the button has left its window none are added back.
    centre->removeObserver(this);
    auto w = window();
    if (!w) return;
    using Notice = void (ZrWindowButton::*)(const std::shared_ptr<NSNotification>&);
    const std::pair<NSNotificationName, Notice> notices[] = {
        {NSWindowDidBecomeKeyNotification, &ZrWindowButton::windowDidBecomeActive},
        {NSWindowDidResignKeyNotification, &ZrWindowButton::windowDidResignActive},
        {kZrWindowDidEnterFullScreen, &ZrWindowButton::windowDidFullScreen},
        {kZrWindowDidExitFullScreen, &ZrWindowButton::windowDidExitFullScreen},
    };
    for (const auto& [name, notice] : notices) {
        // The window is passed as the object, so other windows' notices do not arrive. The block
        // captures only the member pointer and gets the button as its observer argument, so it
        // holds no reference to the button.
        centre->addObserver(
            self(),
            [notice](const std::shared_ptr<NSObject>& observer, const NSNotificationPtr& note) {
                if (auto button = std::dynamic_pointer_cast<ZrWindowButton>(observer)) ((*button).*notice)(note);
            },
            name, Any(std::static_pointer_cast<NSObject>(w)));
    }
}

void ZrWindowButton::removeAllTrackingAreas() {
    for (const auto& area : trackingAreas()) removeTrackingArea(area);
}

// An area keeps the bounds it was made with, so a new size needs a new area; the old ones go
// first, or one mouse entry would be reported several times.
void ZrWindowButton::updateTrackingAreas() {
    NSControl::updateTrackingAreas();
    removeAllTrackingAreas();
    if (ignoreMouseHover_) return;
    addTrackingArea(std::make_shared<NSTrackingArea>(bounds(), NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways,
                                                     self<ZrWindowButton>()));
}

// Only the direct superview counts; a button nested deeper in such a view handles its own hover.
bool ZrWindowButton::inOperateRow() const {
    return std::dynamic_pointer_cast<ZrWindowOperateView>(superview()) != nullptr;
}

void ZrWindowButton::mouseEntered(const std::shared_ptr<NSEvent>& e) {
    if (inOperateRow()) return NSControl::mouseEntered(e);
    setHover(true);
}

void ZrWindowButton::mouseExited(const std::shared_ptr<NSEvent>& e) {
    if (inOperateRow()) return NSControl::mouseExited(e);
    setHover(false);
}

void ZrWindowButton::mouseDown(const std::shared_ptr<NSEvent>& e) {
    if (isEnabled()) {
        if (auto w = window()) w->makeFirstResponder(self<ZrWindowButton>());
    }
    NSControl::mouseDown(e);
}

void ZrWindowButton::mouseUp(const std::shared_ptr<NSEvent>& e) {
    // Sent wherever the button is released, as the title-bar buttons do.
    if (isEnabled() && action()) sendActionTo(action(), target());
    NSControl::mouseUp(e);
}

// Paints the disc, then the border, then the glyph on hover. A 14 by 14 button has an oval from
// 0.5 to 13.5, centre 7, 7 and gradient radius 6.5.
void ZrWindowButton::drawRect(CGRect dirtyRect) {
    NSControl::drawRect(dirtyRect);
    auto gc = NSGraphicsContext::currentContext();
    if (!gc) return;
    auto& ctx = *gc->CGContext();
    const CGFloat W = bounds().size.width, H = bounds().size.height;
    Palette p = paletteFor(buttonType_);
    const bool disabledLook = buttonType_ == ZrWindowButtonType::miniaturize && isWindowFullScreen_;
    // Hover brings the colours back even in an inactive window. The disabled grey comes second, so
    // it wins over both hover and the inactive grey.
    if (!isActive_ && !isHover_) setGrey(p, 79, 75, 65);
    if (disabledLook) setGrey(p, 94, 90, 80);
    auto colour = [this](const CGFloat c[3]) { return RGBA_(c[0], c[1], c[2], 1)->CGColor(); };

    CGRect oval{{0.5, 0.5}, {W - 1, H - 1}};
    CGPoint centre{CGRectGetMidX(oval), CGRectGetMidY(oval)};
    ctx.saveGState();
    ctx.beginPath();
    ctx.addEllipse(oval);
    ctx.clip();
    auto gradient = CGGradient::create({colour(p.centre), colour(p.edge)});
    ctx.drawRadialGradient(*gradient, centre, 0, centre, std::max(oval.size.width, oval.size.height) / 2, 0);
    // Lifts the clip before the border is stroked; otherwise the outer half of the line would be
    // cut off.
    ctx.restoreGState();
    ctx.setStrokeColor(colour(p.border));
    ctx.setLineWidth(0.5);
    ctx.strokeEllipse(oval);

    if (disabledLook || !isHover_) return;
    CGColor glyph = colour(p.glyph);
    ctx.setStrokeColor(glyph);
    ctx.setFillColor(glyph);
    auto triangle = [&ctx](CGPoint a, CGPoint b, CGPoint c) {
        ctx.beginPath();
        ctx.move(a);
        ctx.addLine(b);
        ctx.addLine(c);
        ctx.closePath();
        ctx.fillPath();
    };
    switch (buttonType_) {
    case ZrWindowButtonType::close:
        ctx.setLineWidth(2);
        // Points are taken in pairs: on a 10 by 10 button, 3,3 to 7,7 and 7,3 to 3,7 make the
        // cross.
        ctx.strokeLineSegments({{0.3 * W, 0.3 * H}, {0.7 * W, 0.7 * H}, {0.7 * W, 0.3 * H}, {0.3 * W, 0.7 * H}});
        break;
    case ZrWindowButtonType::miniaturize:
        // Keeps the horizontal bar sharp; smoothing is turned on again for whatever is drawn next.
        ctx.setShouldAntialias(false);
        ctx.setLineWidth(2);
        ctx.strokeLineSegments({{0.25 * W, 0.5 * H}, {0.75 * W, 0.5 * H}});
        ctx.setShouldAntialias(true);
        break;
    case ZrWindowButtonType::fullScreen:
        // The second triangle is the first turned half round about the centre. At 12 by 12 they
        // are 3,9 3,4 8,9 and 9,3 9,8 4,3, with the right angles on the outside.
        triangle({0.25 * W, 0.75 * H}, {0.25 * W, H / 3}, {2 * W / 3, 0.75 * H});
        triangle({0.75 * W, 0.25 * H}, {0.75 * W, 2 * H / 3}, {W / 3, 0.25 * H});
        break;
    case ZrWindowButtonType::fullScreenAlternate:
        // Here the right angles face each other near the centre, at 0.48, 0.52 and 0.52, 0.48 of
        // the size, leaving a narrow gap.
        triangle({0.1 * W, 0.52 * H}, {0.48 * W, 0.52 * H}, {0.48 * W, 0.9 * H});
        triangle({0.9 * W, 0.48 * H}, {0.52 * W, 0.48 * H}, {0.52 * W, 0.1 * H});
        break;
    }
}
