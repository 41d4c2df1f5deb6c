/*
 * Holds a layer's model properties, its place in the tree and its running animations, and works
 * out from them what is on screen. Animatable setters go through change(), which finds an action,
 * commits the model and adds the action as a running entry; presentationAt() overlays those
 * entries on a copy of the model. The engine's ticks reach advanceAnimations(), which starts and
 * ends entries, while stopped() reports an end. Redraw requests climb to the nearest delegate.
 * Inserting sublayers and adding animations call shared_from_this(), so the layer must be owned by
 * a shared_ptr.
 */
#include "QuartzCore/CALayer.h"

#include <algorithm>

#include "Dispatch/DispatchQueue.h"

const CALayerContentsGravity kCAGravityCenter = "center";
const CALayerContentsGravity kCAGravityTop = "top";
const CALayerContentsGravity kCAGravityBottom = "bottom";
const CALayerContentsGravity kCAGravityLeft = "left";
const CALayerContentsGravity kCAGravityRight = "right";
const CALayerContentsGravity kCAGravityTopLeft = "topLeft";
const CALayerContentsGravity kCAGravityTopRight = "topRight";
const CALayerContentsGravity kCAGravityBottomLeft = "bottomLeft";
const CALayerContentsGravity kCAGravityBottomRight = "bottomRight";
const CALayerContentsGravity kCAGravityResize = "resize";
const CALayerContentsGravity kCAGravityResizeAspect = "resizeAspect";
const CALayerContentsGravity kCAGravityResizeAspectFill = "resizeAspectFill";
const CALayerCornerCurve kCACornerCurveCircular = "circular";
const CALayerCornerCurve kCACornerCurveContinuous = "continuous";

namespace {

// A bitmap handed to setContents directly.
class ImageContents final : public CALayerContents {
public:
    // A scale of zero or less becomes 1, which keeps the division in layerContentsSize() valid.
    ImageContents(CGImageRef image, CGFloat scale) : image_(std::move(image)), scale_(scale > 0 ? scale : 1) {}
    CGImageRef layerContentsImage(CGFloat) const override { return image_; }
    // The size is in points: an image 200 pixels wide at scale 2 is 100 wide.
    CGSize layerContentsSize() const override {
        return {static_cast<CGFloat>(CGImageGetWidth(image_)) / scale_, static_cast<CGFloat>(CGImageGetHeight(image_)) / scale_};
    }

private:
    CGImageRef image_;
    CGFloat scale_;
};

}  // namespace

CALayer::CALayer() = default;
CALayer::~CALayer() = default;

// --- key paths

std::optional<CAValue> CALayer::read(const Properties& p, const std::string& k) {
    // nullopt means the key is unknown. isAnimatableKeyPath() relies on this, so a key added here
    // becomes animatable and needs a matching branch in write().
    if (k == "bounds") return p.bounds;
    if (k == "bounds.size") return p.bounds.size;
    if (k == "bounds.origin") return p.bounds.origin;
    if (k == "position") return p.position;
    if (k == "position.x") return p.position.x;
    if (k == "position.y") return p.position.y;
    if (k == "anchorPoint") return p.anchorPoint;
    if (k == "zPosition") return p.zPosition;
    if (k == "opacity") return p.opacity;
    if (k == "hidden") return p.hidden ? 1.0 : 0.0;
    // An unset colour is returned as an empty CAValue, not as nullopt, so the key still counts as
    // known.
    if (k == "backgroundColor") return p.backgroundColor ? CAValue(*p.backgroundColor) : CAValue();
    if (k == "borderColor") return p.borderColor ? CAValue(*p.borderColor) : CAValue();
    if (k == "borderWidth") return p.borderWidth;
    if (k == "cornerRadius") return p.cornerRadius;
    if (k == "transform") return p.transform;
    if (k.rfind("transform.", 0) == 0) {
        auto parts = CATransform3DDecompose(p.transform);
        if (k == "transform.rotation.z" || k == "transform.rotation") return parts.rotationZ;
        // One number stands for both axes: scales of 2 and 1 read as 1.5, and writing that back
        // sets both to 1.5.
        if (k == "transform.scale") return (parts.scaleX + parts.scaleY) / 2;
        if (k == "transform.scale.x") return parts.scaleX;
        if (k == "transform.scale.y") return parts.scaleY;
        if (k == "transform.translation.x") return parts.translationX;
        if (k == "transform.translation.y") return parts.translationY;
    }
    return std::nullopt;
}

bool CALayer::write(Properties& p, const std::string& k, const CAValue& v) {
    // The helpers test the held type before they assign, so a value of the wrong type returns
    // false and leaves the field as it was.
    auto num = [&](double& field) {
        if (!std::holds_alternative<double>(v)) return false;
        field = std::get<double>(v);
        return true;
    };
    auto colour = [&](CGColorRef& field) {
        // The empty value clears the colour, mirroring what read() gives for an unset one.
        if (std::holds_alternative<std::monostate>(v)) field.reset();
        else if (std::holds_alternative<CGColor>(v)) field = std::get<CGColor>(v);
        else return false;
        return true;
    };
    // The comma expression assigns first and then yields true. A value of the wrong type fails the
    // condition and falls through to the final false.
    if (k == "bounds" && std::holds_alternative<CGRect>(v)) return p.bounds = std::get<CGRect>(v), true;
    if (k == "bounds.size" && std::holds_alternative<CGSize>(v)) return p.bounds.size = std::get<CGSize>(v), true;
    if (k == "bounds.origin" && std::holds_alternative<CGPoint>(v)) return p.bounds.origin = std::get<CGPoint>(v), true;
    if (k == "position" && std::holds_alternative<CGPoint>(v)) return p.position = std::get<CGPoint>(v), true;
    if (k == "position.x") return num(p.position.x);
    if (k == "position.y") return num(p.position.y);
    if (k == "anchorPoint" && std::holds_alternative<CGPoint>(v)) return p.anchorPoint = std::get<CGPoint>(v), true;
    if (k == "zPosition") return num(p.zPosition);
    if (k == "opacity") return num(p.opacity);
    if (k == "hidden") {
        double h = 0;
        if (!std::holds_alternative<double>(v)) return false;
        h = std::get<double>(v);
        // Any number but 0 hides the layer, so an in-between value such as 0.5 does too.
        p.hidden = h != 0;
        return true;
    }
    if (k == "backgroundColor") return colour(p.backgroundColor);
    if (k == "borderColor") return colour(p.borderColor);
    if (k == "borderWidth") return num(p.borderWidth);
    if (k == "cornerRadius") return num(p.cornerRadius);
    if (k == "transform" && std::holds_alternative<CATransform3D>(v)) return p.transform = std::get<CATransform3D>(v), true;
    if (k.rfind("transform.", 0) == 0 && std::holds_alternative<double>(v)) {
        double x = std::get<double>(v);
        // The matrix is split, one part is replaced and the whole is composed again, so the other
        // parts carry over. An unknown suffix returns before p is touched.
        auto parts = CATransform3DDecompose(p.transform);
        if (k == "transform.rotation.z" || k == "transform.rotation") parts.rotationZ = x;
        else if (k == "transform.scale") parts.scaleX = parts.scaleY = x;
        else if (k == "transform.scale.x") parts.scaleX = x;
        else if (k == "transform.scale.y") parts.scaleY = x;
        else if (k == "transform.translation.x") parts.translationX = x;
        else if (k == "transform.translation.y") parts.translationY = x;
        else return false;
        p.transform = CATransform3DCompose(parts);
        return true;
    }
    return false;
}

bool CALayer::isAnimatableKeyPath(const std::string& k) {
    // Default properties are enough, since whether read() finds a key depends on the key alone and
    // not on the values.
    static const Properties probe;
    return read(probe, k).has_value();
}

std::optional<CAValue> CALayer::valueForKeyPath(const std::string& k) const { return read(model_, k); }

bool CALayer::setValueForKeyPath(const std::string& k, const CAValue& v) {
    // Writes to a copy, so a refused value leaves the model and its animations alone.
    Properties next = model_;
    if (!write(next, k, v)) return false;
    // The action is looked up under the top-level property, as the platform does.
    std::string key = k.substr(0, k.find('.'));
    // A path such as "transform.scale" becomes "transform", while a path without a dot stays
    // whole.
    change(key, [&](Properties& p) { p = next; });
    return true;
}

// --- setters: every animatable one goes through change() for its action

void CALayer::change(const std::string& key, const std::function<void(Properties&)>& apply) {
    // The new state is built aside and compared under the key first; model_ must stay unchanged
    // until the action has been chosen, because actionForKey() samples the presentation from it.
    auto before = read(model_, key);
    Properties next = model_;
    apply(next);
    auto after = read(next, key);
    // A key that read() does not know gives two empty results and counts as a difference, so the
    // display is still refreshed.
    bool differs = !(before && after && *before == *after);
    // The action is built from the value on screen before the change.
    std::shared_ptr<CAAnimation> action = differs ? actionForKey(key) : nullptr;
    // Moving only the bounds origin, as scrolling does, asks for no new layout.
    if (key == "bounds" && model_.bounds.size != next.bounds.size) needsLayout_ = true;
    // Must come before addAnimation(): a default action has no end value and runs towards whatever
    // the model holds.
    model_ = next;
    if (differs) hostNeedsDisplay();
    if (action) addAnimation(action, key);
}

void CALayer::hostNeedsDisplay() {
    // The host is the delegate nearest up the tree; `hold` keeps each
    // superlayer alive while it is asked.
    std::shared_ptr<CALayer> hold;
    // A layer's own delegate is asked first. The walk ends without effect if no delegate is found
    // up to the root.
    for (const CALayer* l = this; l; l = hold.get()) {
        if (auto host = l->delegate_.lock()) {
            host->layerDidChange(*this);
            return;
        }
        hold = l->superlayer_.lock();
    }
}

void CALayer::setNeedsLayout() {
    needsLayout_ = true;
    hostNeedsDisplay();
}

void CALayer::setNeedsDisplay() {
    needsDisplay_ = true;
    hostNeedsDisplay();
}

// Keeps the low four bits, one for each corner.
void CALayer::setMaskedCorners(unsigned corners) { setDrawn(maskedCorners_, corners & 15u); }
void CALayer::setCornerCurve(CALayerCornerCurve curve) { setDrawn(cornerCurve_, std::move(curve)); }
void CALayer::setMasksToBounds(bool on) { setDrawn(masksToBounds_, on); }
void CALayer::setContents(std::shared_ptr<CALayerContents> contents) { setDrawn(contents_, std::move(contents)); }
void CALayer::setContentsGravity(CALayerContentsGravity g) { setDrawn(contentsGravity_, std::move(g)); }
void CALayer::setContentsScale(CGFloat s) { setDrawn(contentsScale_, s > 0 ? s : 1); }

void CALayer::setBounds(CGRect r) { change("bounds", [&](Properties& p) { p.bounds = r; }); }
void CALayer::setPosition(CGPoint pt) { change("position", [&](Properties& p) { p.position = pt; }); }
void CALayer::setAnchorPoint(CGPoint pt) { change("anchorPoint", [&](Properties& p) { p.anchorPoint = pt; }); }
void CALayer::setZPosition(CGFloat z) { change("zPosition", [&](Properties& p) { p.zPosition = z; }); }
void CALayer::setTransform(const CATransform3D& t) { change("transform", [&](Properties& p) { p.transform = t; }); }
void CALayer::setBackgroundColor(CGColorRef c) { change("backgroundColor", [&](Properties& p) { p.backgroundColor = c; }); }
void CALayer::setBorderColor(CGColorRef c) { change("borderColor", [&](Properties& p) { p.borderColor = c; }); }
void CALayer::setBorderWidth(CGFloat w) { change("borderWidth", [&](Properties& p) { p.borderWidth = w; }); }
void CALayer::setCornerRadius(CGFloat r) { change("cornerRadius", [&](Properties& p) { p.cornerRadius = r; }); }
void CALayer::setOpacity(float o) { change("opacity", [&](Properties& p) { p.opacity = o; }); }
void CALayer::setHidden(bool h) { change("hidden", [&](Properties& p) { p.hidden = h; }); }

CGRect CALayer::frame() const {
    const auto& p = model_;
    CGSize s = p.bounds.size;
    // The anchor point is moved to the origin first, so the transform turns and scales around it,
    // and the position is added last. With bounds 100 by 50, anchor (0.5, 0.5), position (200,
    // 100) and no transform, the frame starts at (150, 75). The bounds origin plays no part.
    CGAffineTransform t = CGAffineTransformMakeTranslation(-p.anchorPoint.x * s.width, -p.anchorPoint.y * s.height);
    t = CGAffineTransformConcat(t, CATransform3DGetAffineTransform(p.transform));
    t = CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(p.position.x, p.position.y));
    return CGRectApplyAffineTransform(CGRectMake(0, 0, s.width, s.height), t);
}

void CALayer::setFrame(CGRect r) {
    r = CGRectStandardize(r);
    // Frame (150, 75, 100, 50) with anchor (0.5, 0.5) gives position (200, 100). Position and
    // bounds change separately, so each can get its own action, and the bounds origin is kept.
    setPosition({r.origin.x + model_.anchorPoint.x * r.size.width, r.origin.y + model_.anchorPoint.y * r.size.height});
    setBounds({model_.bounds.origin, r.size});
}

void CALayer::setMask(std::shared_ptr<CALayer> mask) { setDrawn(mask_, std::move(mask)); }

void CALayer::setContents(CGImageRef image, CGFloat scale) {
    setContents(image ? std::make_shared<ImageContents>(std::move(image), scale) : nullptr);
}

// --- tree

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) { insertSublayer(layer, sublayers_.size()); }

void CALayer::insertSublayer(const std::shared_ptr<CALayer>& layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    // The argument may refer to an element of a sublayer list that the removal below erases; this
    // copy keeps the layer alive until it is inserted.
    auto keep = layer;
    layer->removeFromSuperlayer();
    // Clamped only after the removal, which can shorten this very list: re-adding one of three
    // sublayers arrives with index 3, but two remain, so it goes in at 2.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superlayer_ = std::static_pointer_cast<CALayer>(shared_from_this());
    setNeedsLayout();
}

void CALayer::removeFromSuperlayer() {
    // The erase may drop the last reference to this layer, so the back link is reset before it and
    // only the local parent is used after it.
    auto parent = superlayer_.lock();
    superlayer_.reset();
    if (!parent) return;
    std::erase_if(parent->sublayers_, [this](const std::shared_ptr<CALayer>& l) { return l.get() == this; });
    parent->setNeedsLayout();
}

void CALayer::setSublayers(std::vector<std::shared_ptr<CALayer>> layers) {
    // A copy is walked because each removal edits sublayers_.
    auto old = sublayers_;
    for (const auto& l : old) l->removeFromSuperlayer();
    for (const auto& l : layers) addSublayer(l);
}

void CALayer::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the call, so a request made during layout stays set for the next pass
        // instead of being wiped.
        needsLayout_ = false;
        layoutSublayers();
    }
    // Sublayers are visited even when this layer needed nothing, since they carry their own flags.
    // The copy keeps the loop valid if a layout changes the list.
    auto subs = sublayers_;
    for (const auto& l : subs) l->layoutIfNeeded();
}

void CALayer::layoutSublayers() {
    if (auto d = delegate_.lock()) d->layoutSublayersOfLayer(*this);
}

void CALayer::drawInContext(CGContext& context) {
    if (auto d = delegate_.lock()) d->drawLayerInContext(*this, context);
}

// --- presentation and animations

void CALayer::copyStateFrom(const CALayer& o) {
    // Sublayers, delegate and running animations are not carried over, so the copy is a still
    // picture of this one layer. Mask and contents are shared with the original.
    model_ = o.model_;
    maskedCorners_ = o.maskedCorners_;
    cornerCurve_ = o.cornerCurve_;
    masksToBounds_ = o.masksToBounds_;
    edgeAntialiasing_ = o.edgeAntialiasing_;
    mask_ = o.mask_;
    contents_ = o.contents_;
    contentsGravity_ = o.contentsGravity_;
    contentsScale_ = o.contentsScale_;
    name_ = o.name_;
}

std::shared_ptr<CALayer> CALayer::makePresentationCopy() const {
    auto c = std::make_shared<CALayer>();
    c->copyStateFrom(*this);
    return c;
}

std::shared_ptr<CALayer> CALayer::presentationLayer() const {
    // The virtual call gives a copy of the subclass's type with its extra fields; only then are
    // the animated values put over its model.
    auto c = makePresentationCopy();
    c->model_ = presentationAt(CACurrentMediaTime());
    return c;
}

CALayer::Properties CALayer::presentationAt(double now) const {
    // Entries apply in the order they were added, so the later of two on one key path wins.
    Properties p = model_;
    for (const auto& r : running_) {
        double local = now - r.begin;
        const auto& a = *r.animation;
        const auto& fill = a.fillMode();
        bool fillsBack = fill == kCAFillModeBackwards || fill == kCAFillModeBoth;
        bool fillsForward = fill == kCAFillModeForwards || fill == kCAFillModeBoth;
        if (local < 0 && !fillsBack) continue;
        if (local >= a.activeDuration() && !fillsForward) continue;
        // Before its start a backwards-filling entry has a negative local time, which is clamped
        // to 0 to show its first value.
        double progress = a.progressAt(std::max(0.0, local));
        // A missing end is read from the model, not from p, so values written by other entries do
        // not leak into it.
        CAValue from = r.from ? *r.from : read(model_, r.keyPath).value_or(CAValue());
        CAValue to = r.to ? *r.to : read(model_, r.keyPath).value_or(CAValue());
        write(p, r.keyPath, CAValueInterpolate(from, to, progress));
    }
    return p;
}

std::shared_ptr<CAAnimation> CALayer::actionForKey(const std::string& key) {
    if (CATransaction::disableActions()) return nullptr;
    if (auto d = delegate_.lock()) {
        // An answer from the delegate is final even when it holds null, which means no animation;
        // only the lack of an answer leads to the default.
        if (auto answer = d->actionForLayer(*this, key)) return *answer;
    }
    // A layer that has never been on screen has nothing to animate from.
    if (!drawn_ || !isAnimatableKeyPath(key)) return nullptr;
    auto a = CABasicAnimation::animationWithKeyPath(key);
    a->setDuration(CATransaction::animationDuration());
    a->setTimingFunction(CATransaction::animationTimingFunction()
                             ? CATransaction::animationTimingFunction()
                             : CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionDefault));
    // Starts from what is visible now, so a change made in mid-flight carries on without a jump.
    // The end value is left out so that the model's new value serves as the end.
    a->setFromValue(read(presentationAt(CACurrentMediaTime()), key));
    return a;
}

void CALayer::addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key) {
    if (!animation) return;
    auto basic = std::dynamic_pointer_cast<CABasicAnimation>(animation);
    // Other kinds of animation and unknown key paths are dropped silently, and no delegate is
    // told.
    if (!basic || !isAnimatableKeyPath(basic->keyPath())) return;
    double now = CACurrentMediaTime();
    // Sampled before the old entry under this key is removed, so a replacement can start from
    // where that one had got to.
    Properties onScreen = presentationAt(now);
    if (!key.empty()) removeAnimationForKey(key);

    Running r;
    r.key = key;
    // The entry runs on a copy, and it is the copy that delegates and animationForKey() receive.
    r.animation = animation->copy();
    r.keyPath = basic->keyPath();
    r.begin = animation->beginTime() > 0 ? animation->beginTime() : now;
    auto current = read(onScreen, r.keyPath).value_or(CAValue());
    // With to = 10 and by = 4 the run goes from 6 to 10. With only by = 4 and 3 on screen it goes
    // from 3 to 7. An end left unset here is read from the model on each frame.
    const auto &from = basic->fromValue(), &to = basic->toValue(), &by = basic->byValue();
    // The platform's rules for the values an animation leaves out.
    if (from && to) r.from = from, r.to = to;
    else if (from && by) r.from = from, r.to = CAValueAdd(*from, *by);
    else if (to && by) r.from = CAValueSubtract(*to, *by), r.to = to;
    else if (from) r.from = from;
    else if (to) r.from = current, r.to = to;
    else if (by) r.from = current, r.to = CAValueAdd(current, *by);
    r.groups = CATransaction::openGroups();
    // Each open group counts this animation now and is told again in stopped(), so every entry has
    // to pass through there for the counts to balance.
    for (const auto& g : r.groups) g->animationAdded();
    running_.push_back(std::move(r));
    CAAnimationEngine::shared().add(std::static_pointer_cast<CALayer>(shared_from_this()));
    hostNeedsDisplay();
}

void CALayer::stopped(Running& r, bool finished) {
    // An entry kept after its end has already been reported, so removing it later must not tell
    // the delegate or the groups again.
    if (r.ended) return;
    r.ended = true;
    // Captured by value, because the entry may be gone by the time the queue runs the closure.
    auto animation = r.animation;
    auto groups = r.groups;
    auto deliver = [animation, groups, finished] {
        if (auto d = animation->delegate()) d->animationDidStop(animation, finished);
        for (const auto& g : groups) g->animationStopped();
    };
    // A removal is told on a later turn of the main queue, as the platform
    // does; an animation that ran to its end is told from the tick.
    if (finished) deliver();
    else DispatchQueue::main()->async(deliver);
}

void CALayer::removeAnimationForKey(const std::string& key) {
    for (auto it = running_.begin(); it != running_.end(); ++it) {
        if (it->key != key) continue;
        // Taken out of the list before stopped() is called, so the list no longer holds it. Only
        // the first match goes; entries with an empty key do not replace each other, so several
        // may exist.
        Running r = std::move(*it);
        running_.erase(it);
        stopped(r, false);
        // The engine drops the layer only with its last entry, as the others still need ticks.
        if (running_.empty()) CAAnimationEngine::shared().remove(this);
        hostNeedsDisplay();
        return;
    }
}

void CALayer::removeAllAnimations() {
    // The list is emptied before the ends are reported, and the clear() leaves the moved-from
    // vector in a known state.
    auto all = std::move(running_);
    running_.clear();
    for (auto& r : all) stopped(r, false);
    CAAnimationEngine::shared().remove(this);
    if (!all.empty()) hostNeedsDisplay();
}

std::shared_ptr<CAAnimation> CALayer::animationForKey(const std::string& key) const {
    for (const auto& r : running_)
        if (r.key == key) return r.animation;
    return nullptr;
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    // Entries added without a key run like the others but are not listed.
    for (const auto& r : running_)
        if (!r.key.empty()) keys.push_back(r.key);
    return keys;
}

bool CALayer::advanceAnimations(double now) {
    // Keep this layer alive while its delegates run.
    auto self = shared_from_this();
    // Every frame of a running animation looks different; the frame that
    // ends one shows its end.
    if (std::any_of(running_.begin(), running_.end(), [](const Running& r) { return !r.ended; })) hostNeedsDisplay();
    // Ends are gathered here and told after the loop, because a stop delegate may add or remove
    // animations and so invalidate the iterator.
    std::vector<Running> finished;
    for (auto it = running_.begin(); it != running_.end();) {
        if (!it->started && now >= it->begin) {
            it->started = true;
            if (auto d = it->animation->delegate()) d->animationDidStart(it->animation);
        }
        // An endless animation has an infinite active duration and never gets here; it ends only
        // by removal.
        if (!it->ended && now - it->begin >= it->animation->activeDuration()) {
            if (it->animation->isRemovedOnCompletion()) {
                finished.push_back(std::move(*it));
                it = running_.erase(it);
                continue;
            }
            // The kept entry stays in the list so that a forwards fill can go on showing. It is
            // copied before being marked, since stopped() ignores an ended entry.
            finished.push_back(*it);
            it->ended = true;
        }
        ++it;
    }
    for (auto& r : finished) {
        r.ended = false;
        stopped(r, true);
    }
    // Ended entries do not count, so the engine can let the layer go while a fill still shows. One
    // whose begin time lies ahead does count and keeps the ticks coming.
    return std::any_of(running_.begin(), running_.end(), [](const Running& r) { return !r.ended; });
}
