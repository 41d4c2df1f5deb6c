#pragma once
// Images with one or more representations (1x and 2x bitmaps, SVG), drawn
// through the current graphics context. `imageNamed:` finds "<name>.png",
// "<name>@2x.png" and "<name>.svg" among the main bundle's resources.
// Drawing into an image (lockFocus) makes a bitmap at the focus scale.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppKit/NSColor.h"
#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSImageRep.h"
#include "QuartzCore/CALayer.h"

class NSImage : public NSObject, public CALayerContents {
public:
    // One shared image per name; null when no resource has that name.
    static std::shared_ptr<NSImage> imageNamed(const std::string& name);
    static std::shared_ptr<NSImage> initWithSize(CGSize size);
    // Null when the file cannot be read or decoded (PNG, SVG, or anything
    // gdk-pixbuf reads); a "@2x" file name gives a rep of scale 2.
    static std::shared_ptr<NSImage> initWithContentsOfFile(const std::string& path);
    static std::shared_ptr<NSImage> initWithData(const NSData& data);
    // A zero size takes the bitmap's pixel size.
    static std::shared_ptr<NSImage> initWithCGImage(CGImageRef image, CGSize size);
    // The scale lockFocus draws at: the main screen's backing scale, which
    // the application sets whenever the screens change; 1 without screens.
    // Readable from any thread.
    static void setFocusScale(CGFloat scale);
    static CGFloat focusScale();

    std::string className() const override { return "NSImage"; }
    CGSize size() const { return size_; }
    void setSize(CGSize s) { size_ = s; }
    bool isTemplate() const { return template_; }
    void setTemplate(bool on) { template_ = on; }
    const std::vector<std::shared_ptr<NSImageRep>>& representations() const { return reps_; }
    void addRepresentation(std::shared_ptr<NSImageRep> rep);
    void removeRepresentation(const std::shared_ptr<NSImageRep>& rep);
    bool isValid() const { return !reps_.empty() && size_.width > 0 && size_.height > 0; }
    // A new image with the same size, flag and representations.
    std::shared_ptr<NSImage> copy() const;
    // The representation that suits `scale` pixels per point best.
    std::shared_ptr<NSImageRep> bestRepresentationForScale(CGFloat scale) const;

    // Makes a bitmap of size x focusScale the current graphics context (the
    // image's present look drawn into it first); unlockFocus makes it the
    // image's only representation.
    void lockFocus();
    void unlockFocus();

    // The image drawn in the current context; `from` in image points (empty:
    // all of it); `fraction` is the opacity; with respectFlipped the image
    // comes out upright in a flipped context.
    void drawInRect(CGRect rect, CGRect from, NSCompositingOperation op, CGFloat fraction, bool respectFlipped) const;
    void drawInRect(CGRect rect) const;
    void drawAtPoint(CGPoint point, CGRect from, NSCompositingOperation op, CGFloat fraction) const;
    // How controls draw a template image: its shape filled with `tint`.
    void drawTemplateInRect(CGRect rect, const std::shared_ptr<NSColor>& tint, CGFloat fraction, bool respectFlipped) const;

    // A bitmap of the image for `proposedRect` (points) in `context`'s
    // resolution; null when the image has no representation.
    CGImageRef CGImageForProposedRect(const CGRect* proposedRect, const std::shared_ptr<NSGraphicsContext>& context) const;
    // The platform gives TIFF bytes; this layer encodes PNG, which every
    // reader here (the image source, NSBitmapImageRep) takes the same way.
    std::optional<NSData> TIFFRepresentation() const;

    CGImageRef layerContentsImage(CGFloat contentsScale) const override;
    CGSize layerContentsSize() const override { return size_; }

    explicit NSImage(CGSize size) : size_(size) {}

private:
    CGSize size_{};
    bool template_ = false;
    std::vector<std::shared_ptr<NSImageRep>> reps_;
    std::shared_ptr<CGContext> focus_;
};
