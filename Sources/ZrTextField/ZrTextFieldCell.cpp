/*
 * Computes the strip, one line high, that centres a cell's text.
 */
#include "ZrTextField/ZrTextFieldCell.h"

namespace zr::textfield {

CGRect centredDrawingRect(CGRect base, CGRect bounds, CGFloat lineHeight) {
    // A 30-point field with a 16-point line moves the text down by (30 - 16) * 0.5 = 7 points.
    if (bounds.size.height > lineHeight)
        return {{base.origin.x, base.origin.y + (bounds.size.height - lineHeight) * 0.5}, {base.size.width, lineHeight}};
    return base;
}

}  // namespace zr::textfield
