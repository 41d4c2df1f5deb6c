#pragma once
// Representations of an image: a bitmap at some scale (pixels over points),
// or an SVG document drawn as vectors at whatever size it is asked for.

#include <memory>
#include <optional>

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSData.h"
#include "Foundation/NSObject.h"

enum class NSBitmapImageFileType : unsigned long { TIFF = 0, BMP = 1, GIF = 2, JPEG = 3, PNG = 4, JPEG2000 = 5 };

class NSImageRep : public NSObject {
public:
    std::string className() const override { return "NSImageRep"; }
    // Size in points.
    CGSize size() const { return size_; }
    void setSize(CGSize s) { size_ = s; }
    virtual std::size_t pixelsWide() const = 0;
    virtual std::size_t pixelsHigh() const = 0;
    // A bitmap of this representation at `scale` pixels per point.
    virtual CGImageRef CGImageAtScale(CGFloat scale) const = 0;
    // Draws the part `from` (points, y up) into `rect` of the context's
    // current user space, upright in y-up space.
    virtual void drawInRect(CGContext& context, CGRect rect, CGRect from) const;

protected:
    CGSize size_{};
};

class NSBitmapImageRep : public NSImageRep {
public:
    static std::shared_ptr<NSBitmapImageRep> imageRepWithData(const NSData& data);
    explicit NSBitmapImageRep(CGImageRef image, std::optional<CGSize> size = std::nullopt);
    std::string className() const override { return "NSBitmapImageRep"; }

    std::size_t pixelsWide() const override { return image_ ? image_->width() : 0; }
    std::size_t pixelsHigh() const override { return image_ ? image_->height() : 0; }
    const CGImageRef& CGImage() const { return image_; }
    CGImageRef CGImageAtScale(CGFloat) const override { return image_; }
    // PNG is the one file type written; others give none.
    std::optional<NSData> representationUsingType(NSBitmapImageFileType type) const;

private:
    CGImageRef image_;
};

class NSSVGImageRep : public NSImageRep {
public:
    // None when the bytes are not an SVG document librsvg can read.
    static std::shared_ptr<NSSVGImageRep> imageRepWithData(const NSData& data);
    ~NSSVGImageRep() override;
    std::string className() const override { return "NSSVGImageRep"; }
    std::size_t pixelsWide() const override;
    std::size_t pixelsHigh() const override;
    CGImageRef CGImageAtScale(CGFloat scale) const override;
    void drawInRect(CGContext& context, CGRect rect, CGRect from) const override;

    explicit NSSVGImageRep(void* handle, CGSize size);

private:
    void* handle_;  // RsvgHandle
};
