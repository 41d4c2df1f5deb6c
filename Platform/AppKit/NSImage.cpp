/*
 * Loads images from files, data, bitmaps and bundle resources, and draws them through the current
 * NSGraphicsContext. Loading turns bytes into a representation whose point size becomes the
 * image's size. Drawing and export work out a scale in pixels per point, let
 * bestRepresentationForScale choose, and leave the pixels to that representation. lockFocus and
 * unlockFocus must be paired on one thread, since one pushes that thread's context stack and the
 * other pops it. The focus scale and the cache of named images are shared by all threads.
 */
#include "AppKit/NSImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "Foundation/NSBundle.h"
#include "Foundation/NSDataFile.h"

namespace {

std::atomic<double> lockFocusScale{1.0};

// The length test must come first: the sizes are unsigned, so the subtraction would wrap for a
// string shorter than the suffix.
bool hasSuffix(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Bitmap decoding is tried before SVG. The scale turns pixels into points, so 64 x 32 pixels at
// scale 2 become 32 x 16 points; an SVG keeps its own size and ignores the scale.
std::shared_ptr<NSImageRep> repFromData(const NSData& data, CGFloat scale) {
    if (auto bitmap = NSBitmapImageRep::imageRepWithData(data)) {
        bitmap->setSize({static_cast<CGFloat>(bitmap->pixelsWide()) / scale, static_cast<CGFloat>(bitmap->pixelsHigh()) / scale});
        return bitmap;
    }
    return NSSVGImageRep::imageRepWithData(data);
}

std::shared_ptr<NSImageRep> repFromFile(const std::string& path) {
    auto data = NSDataFile::dataWithContentsOfFile(path);
    if (!data) return nullptr;
    std::string stem = path.substr(0, path.rfind('.'));
    return repFromData(*data, hasSuffix(stem, "@2x") ? 2 : hasSuffix(stem, "@3x") ? 3 : 1);
}

}  // namespace

// Zero, negative and NaN scales all fail the test and become 1, so lockFocus has a positive factor
// to size its bitmap with.
void NSImage::setFocusScale(CGFloat scale) { lockFocusScale = scale > 0 ? scale : 1; }
CGFloat NSImage::focusScale() { return lockFocusScale; }

std::shared_ptr<NSImage> NSImage::initWithSize(CGSize size) { return std::make_shared<NSImage>(size); }

std::shared_ptr<NSImage> NSImage::initWithContentsOfFile(const std::string& path) {
    auto rep = repFromFile(path);
    if (!rep) return nullptr;
    auto image = std::make_shared<NSImage>(rep->size());
    image->addRepresentation(rep);
    return image;
}

std::shared_ptr<NSImage> NSImage::initWithData(const NSData& data) {
    // Bare bytes have no file name to tell a scale, so one pixel counts as one point.
    auto rep = repFromData(data, 1);
    if (!rep) return nullptr;
    auto image = std::make_shared<NSImage>(rep->size());
    image->addRepresentation(rep);
    return image;
}

std::shared_ptr<NSImage> NSImage::initWithCGImage(CGImageRef cg, CGSize size) {
    if (!cg) return nullptr;
    // Both sides must be zero for the pixel size to be used; with just one zero the size is kept
    // and isValid() is false. The pixels are read here because cg is moved away below.
    if (size.width == 0 && size.height == 0)
        size = {static_cast<CGFloat>(cg->width()), static_cast<CGFloat>(cg->height())};
    auto image = std::make_shared<NSImage>(size);
    image->addRepresentation(std::make_shared<NSBitmapImageRep>(std::move(cg), size));
    return image;
}

// The cached image is shared, so a change made by one caller shows for all; copy() gives one with
// its own size and flag. Names that find nothing are not cached and are looked up again on the
// next call.
std::shared_ptr<NSImage> NSImage::imageNamed(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<NSImage>> cache;
    {
        // The lock covers the lookup alone, so reading and decoding files does not hold up other
        // threads asking for images.
        std::lock_guard lock(mutex);
        auto it = cache.find(name);
        if (it != cache.end()) return it->second;
    }
    auto bundle = NSBundle::mainBundle();
    if (!bundle || name.empty()) return nullptr;
    // A suffix names the file type only when it is one; names like
    // "chevron.down" are names through and through.
    std::string base = name, type;
    // Requiring dot > 0 keeps a name such as ".png" whole instead of leaving an empty base. The
    // suffix is compared with case, so "a.PNG" is looked up as a full name.
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        static const std::set<std::string> imageTypes{"png", "svg", "jpg", "jpeg", "gif", "tif", "tiff", "bmp", "webp"};
        std::string suffix = name.substr(dot + 1);
        if (imageTypes.count(suffix)) base = name.substr(0, dot), type = suffix;
    }
    std::vector<std::pair<std::string, std::string>> candidates;
    if (!type.empty()) candidates.push_back({base, type});
    candidates.insert(candidates.end(), {{base, "png"}, {base + "@2x", "png"}, {base, "svg"}});
    std::shared_ptr<NSImage> image;
    for (const auto& [n, t] : candidates) {
        auto path = bundle->pathForResource(n, t);
        if (!path) continue;
        auto rep = repFromFile(*path);
        if (!rep) continue;
        // The first candidate that loads fixes the image's point size, which is why an explicitly
        // named type is put first; later ones only add representations.
        if (!image) image = std::make_shared<NSImage>(rep->size());
        image->addRepresentation(rep);
    }
    if (!image) return nullptr;
    std::lock_guard lock(mutex);
    // Two threads may have loaded the same name at once. emplace keeps the entry that is already
    // there, so both return the same image.
    return cache.emplace(name, image).first->second;
}

void NSImage::addRepresentation(std::shared_ptr<NSImageRep> rep) {
    // Null is dropped here because bestRepresentationForScale dereferences the entries without a
    // check.
    if (rep) reps_.push_back(std::move(rep));
}

void NSImage::removeRepresentation(const std::shared_ptr<NSImageRep>& rep) { std::erase(reps_, rep); }

// The representations are shared, not cloned: resizing one of them affects both images, while
// adding or removing affects one. A focus in progress is not carried over.
std::shared_ptr<NSImage> NSImage::copy() const {
    auto c = std::make_shared<NSImage>(size_);
    c->template_ = template_;
    c->reps_ = reps_;
    return c;
}

// With 1x and 2x bitmaps, scale 1 gives the 1x, 1.5 gives the 2x, and 3 gives the 2x as the finest
// there is. An SVG wins as soon as it is reached, even after a bitmap that fits exactly. The
// result is null when there are no representations.
std::shared_ptr<NSImageRep> NSImage::bestRepresentationForScale(CGFloat scale) const {
    std::shared_ptr<NSImageRep> best;
    CGFloat bestScale = 0;
    for (const auto& r : reps_) {
        if (dynamic_cast<const NSSVGImageRep*>(r.get())) return r;  // sharp at any scale
        // A representation without width counts as scale 0, which avoids the division and lets a
        // finer one replace it.
        CGFloat s = r->size().width > 0 ? static_cast<CGFloat>(r->pixelsWide()) / r->size().width : 0;
        // The smallest rep that is at least as fine as asked, else the finest.
        bool better = !best || (s >= scale && (bestScale < scale || s < bestScale)) || (bestScale < scale && s > bestScale);
        if (better) best = r, bestScale = s;
    }
    return best;
}

void NSImage::lockFocus() {
    CGFloat scale = focusScale();
    // Rounded up so that a fraction of a pixel at the edge still has room: 10.3 points at scale 2
    // need 21 pixels.
    double pw = std::ceil(size_.width * scale), ph = std::ceil(size_.height * scale);
    // Sizes a bitmap cannot have leave the focus without a context.
    bool drawable = pw >= 1 && ph >= 1 && pw <= 32767 && ph <= 32767;
    focus_ = drawable ? CGBitmapContextCreate(nullptr, static_cast<std::size_t>(pw), static_cast<std::size_t>(ph), 8, 0,
                                              CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst)
                      : nullptr;
    // Pushed even when there is no bitmap, because unlockFocus pops in either case.
    NSGraphicsContext::saveGraphicsState();
    if (!focus_) return;
    // After this, drawing code works in points. The old look is drawn straight into the bitmap,
    // before the bitmap becomes the current context.
    focus_->scaleBy(scale, scale);
    if (auto rep = bestRepresentationForScale(scale)) rep->drawInRect(*focus_, {{0, 0}, size_}, CGRectZero);
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithCGContext(focus_, false));
}

void NSImage::unlockFocus() {
    // Without a bitmap the old representations stay. Otherwise the new one gets the size in
    // points, so its scale follows from its pixels: 64 pixels over 32 points is 2.
    if (focus_) {
        reps_.clear();
        reps_.push_back(std::make_shared<NSBitmapImageRep>(focus_->makeImage(), size_));
        focus_.reset();
    }
    NSGraphicsContext::restoreGraphicsState();
}

namespace {

// In a flipped context an image drawn as is comes out upside down; flipping
// about the rectangle's middle turns it upright.
void uprightIfFlipped(CGContext& cg, CGRect rect, bool respectFlipped) {
    auto ctx = NSGraphicsContext::currentContext();
    if (respectFlipped && ctx && ctx->isFlipped()) {
        // Maps y to minY + maxY - y, so the rectangle lands on itself: for one from 10 to 30 the
        // shift is 40, and 10 and 30 change places. The shift has to precede the mirroring.
        cg.translateBy(0, CGRectGetMinY(rect) + CGRectGetMaxY(rect));
        cg.scaleBy(1, -1);
    }
}

}  // namespace

void NSImage::drawInRect(CGRect rect, CGRect from, NSCompositingOperation op, CGFloat fraction,
                         bool respectFlipped) const {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx || reps_.empty()) return;
    auto& cg = *ctx->CGContext();
    CGAffineTransform ctm = cg.ctm();
    // Device pixels per image point: a 32-point image drawn 64 wide in a context scaled by 2 needs
    // 2 * 64 / 32 = 4. hypot keeps the measure right under rotation.
    CGFloat scale = std::hypot(ctm.a, ctm.b) * (size_.width > 0 ? std::fabs(rect.size.width) / size_.width : 1);
    auto rep = bestRepresentationForScale(scale);
    if (!rep) return;
    // The flip, blend mode and alpha set below last for this one image and are undone by the
    // restore.
    cg.saveGState();
    uprightIfFlipped(cg, rect, respectFlipped);
    cg.setBlendMode(NSBlendModeForCompositingOperation(op));
    cg.setAlpha(std::clamp(fraction, 0.0, 1.0) * cg.alpha());
    // `from` is in image points; reps may have another point size.
    CGRect repFrom = from;
    if (!CGRectIsEmpty(from) && size_.width > 0 && size_.height > 0) {
        // If the image is 32 points wide and the representation 64, kx is 2 and an x of 8 becomes
        // 16. An empty `from` is passed on as it is, since representations read that as the whole.
        CGFloat kx = rep->size().width / size_.width, ky = rep->size().height / size_.height;
        repFrom = {{from.origin.x * kx, from.origin.y * ky}, {from.size.width * kx, from.size.height * ky}};
    }
    rep->drawInRect(cg, rect, repFrom);
    cg.restoreGState();
}

void NSImage::drawInRect(CGRect rect) const {
    drawInRect(rect, CGRectZero, NSCompositingOperation::sourceOver, 1, false);
}

void NSImage::drawAtPoint(CGPoint p, CGRect from, NSCompositingOperation op, CGFloat fraction) const {
    // Standardised so that a `from` with negative width or height still gives a positive size to
    // draw at.
    CGSize s = CGRectIsEmpty(from) ? size_ : CGRectStandardize(from).size;
    drawInRect({p, s}, from, op, fraction, false);
}

void NSImage::drawTemplateInRect(CGRect rect, const std::shared_ptr<NSColor>& tint, CGFloat fraction,
                                 bool respectFlipped) const {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx || !tint) return;
    auto& cg = *ctx->CGContext();
    cairo_t* cr = cg.cairo();
    // The image is drawn into a temporary group, so that the tint recolours its pixels alone and
    // not what is already in the context.
    cairo_push_group(cr);
    drawInRect(rect, CGRectZero, NSCompositingOperation::sourceOver, 1, respectFlipped);
    // Keep the image's coverage, take the tint's colour.
    CGColor c = tint->CGColor();
    // ATOP with an opaque source replaces the colour and keeps the alpha: a pixel covered 0.3
    // becomes tint at 0.3. Popping the group brings the former operator back.
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, 1);
    cairo_paint(cr);
    cairo_pop_group_to_source(cr);
    // The tint's alpha comes in here because the source above was opaque: fraction 0.5 and tint
    // alpha 0.8 give 0.4, times the context's alpha.
    cairo_paint_with_alpha(cr, std::clamp(fraction, 0.0, 1.0) * c.alpha * cg.alpha());
}

CGImageRef NSImage::CGImageForProposedRect(const CGRect* proposed, const std::shared_ptr<NSGraphicsContext>& ctx) const {
    CGFloat scale = 1;
    if (ctx) {
        CGAffineTransform ctm = ctx->CGContext()->ctm();
        // The floor keeps the scale above zero when the context's matrix has collapsed.
        scale = std::max(1e-3, std::hypot(ctm.a, ctm.b));
    }
    if (proposed && size_.width > 0) scale *= std::fabs(proposed->size.width) / size_.width;
    auto rep = bestRepresentationForScale(scale);
    return rep ? rep->CGImageAtScale(scale) : nullptr;
}

std::optional<NSData> NSImage::TIFFRepresentation() const {
    auto rep = bestRepresentationForScale(focusScale());
    if (!rep) return std::nullopt;
    // The representation's own density, so a bitmap is written with all its pixels, while an SVG
    // is rendered at about one pixel per point whatever the focus scale.
    CGFloat scale = rep->size().width > 0 ? static_cast<CGFloat>(rep->pixelsWide()) / rep->size().width : 1;
    CGImageRef image = rep->CGImageAtScale(scale);
    if (!image) return std::nullopt;
    return NSData(image->pngData());
}

CGImageRef NSImage::layerContentsImage(CGFloat contentsScale) const {
    auto rep = bestRepresentationForScale(contentsScale);
    if (!rep) return nullptr;
    // Never below the representation's own density. An SVG is rendered at contentsScale when that
    // is larger; a bitmap comes back with the pixels it has.
    CGFloat scale = std::max(contentsScale, rep->size().width > 0 ? static_cast<CGFloat>(rep->pixelsWide()) / rep->size().width : 1);
    return rep->CGImageAtScale(scale);
}
