#pragma once
// The Pango context text is measured with, per thread, with hinting off so
// that measured and drawn widths agree at every scale and on every machine.

#include <cairo.h>
#include <pango/pango.h>

namespace CTTextContext {

// This thread's measuring context (owned by the thread).
PangoContext* measuring();
// The font options every text context uses.
const cairo_font_options_t* fontOptions();

}  // namespace CTTextContext
