/*
 * Offers two ways to fill a view with an image, plus the shared set-up behind the `makeImageView`
 * templates. `aspectFill` computes a crop, draws it once in the background and replaces the view's
 * image; `setAspectFillImage` leaves the scaling to the layer.
 */
#include "Images/ImageViewConveniences.h"

#include "Dispatch/DispatchQueue.h"

namespace zr {

void aspectFill(NSImageView& view) {
    auto image = view.image();
    if (!image) return;
    const CGFloat w = image->size().width, h = image->size().height;
    const CGFloat W = view.frame().size.width, H = view.frame().size.height;
    // Written as a negated test so that NaN sides return here too, before the divisions below.
    if (!(w > 0 && h > 0 && W > 0 && H > 0)) return;

    // The image is proportionally wider than the view: full height, else
    // full width.
    const CGSize crop = W / H < w / h ? CGSize{h * W / H, h} : CGSize{w, w * H / W};
    // A 400 by 200 image in a 100 by 100 view gives a 200 by 200 crop starting at (100, 0).
    const CGRect from{{(w - crop.width) / 2, (h - crop.height) / 2}, crop};
    auto filled = NSImage::initWithSize({W, H});
    // A view destroyed before the drawing ends is not kept alive; the result is then dropped.
    std::weak_ptr<NSImageView> weakView = view.self<NSImageView>();
    DispatchQueue::global()->async([image, filled, from, W, H, weakView] {
        filled->lockFocus();
        image->drawInRect(CGRectMake(0, 0, W, H), from, NSCompositingOperation::copy, 1.0, true);
        filled->unlockFocus();
        DispatchQueue::main()->async([filled, weakView] {
            if (auto view = weakView.lock()) view->setImage(filled);
        });
    });
}

void setAspectFillImage(NSImageView& view, const std::shared_ptr<NSImage>& image) {
    view.setWantsLayer(true);
    const auto& layer = view.layer();
    if (!layer) return;
    layer->setContentsGravity(kCAGravityResizeAspectFill);
    // Aspect fill can overflow the layer, so the excess has to be clipped.
    layer->setMasksToBounds(true);
    layer->setContents(std::shared_ptr<CALayerContents>(image));
}

void detail::configureImageView(NSImageView& view, std::shared_ptr<NSImage> image, bool isTemplate,
                                NSImageScaling scaling, NSImageAlignment alignment,
                                std::optional<NSImageFrameStyle> frameStyle) {
    view.setImage(image);
    // This changes the shared image object itself, so other holders of it see the flag too.
    if (image) image->setTemplate(isTemplate);
    view.setImageScaling(scaling);
    view.setImageAlignment(alignment);
    if (frameStyle) view.setImageFrameStyle(*frameStyle);
}

}  // namespace zr
