/*
 * Paints the header strip: background, bottom line, then each visible column's title and divider.
 * Column positions come from the table, so titles line up with the cells below; without a table
 * only the empty strip is drawn.
 */
#include "AppKit/NSTableHeaderView.h"

#include <algorithm>

#include "AppKit/NSStringDrawing.h"
#include "AppKit/NSTableView.h"

void NSTableHeaderView::drawRect(CGRect) {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    CGContext& cg = *ctx->CGContext();
    auto appearance = effectiveAppearance();
    bool dark = appearance && appearance->isDark();
    CGRect b = bounds();
    cg.setFillColor(dark ? CGColor{0.17, 0.17, 0.18, 1} : CGColor{0.96, 0.96, 0.96, 1});
    cg.fill(b);
    CGColor line = dark ? CGColor{1, 1, 1, 0.12} : CGColor{0, 0, 0, 0.12};
    cg.setFillColor(line);
    // The view is flipped, so the largest y is the bottom edge, next to the rows.
    cg.fill({{b.origin.x, b.origin.y + b.size.height - 1}, {b.size.width, 1}});
    auto table = tableView();
    if (!table) return;
    NSStringAttributes attributes;
    attributes.font = NSFont::systemFontOfSize(11);
    attributes.foregroundColor = NSColor::secondaryLabelColor();
    for (NSInteger c = 0; c < table->numberOfColumns(); ++c) {
        CGRect column = table->rectOfColumn(c);
        if (column.size.width <= 0) continue;
        const auto& title = table->tableColumns()[static_cast<std::size_t>(c)]->title();
        CGSize size = sizeWithAttributes(title, attributes);
        // Six points of padding on each side: a column at x 100 and 80 wide puts its title at 106
        // with 68 points of room. Columns under 12 wide get zero, not a negative width.
        CGRect text = {{column.origin.x + 6, (b.size.height - size.height) / 2},
                       {std::max(CGFloat{0}, column.size.width - 12), size.height}};
        drawInRect(title, text, attributes);
        cg.setFillColor(line);
        cg.fill({{column.origin.x + column.size.width - 1, 5}, {1, b.size.height - 10}});
    }
}
