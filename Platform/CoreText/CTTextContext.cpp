/*
 * Supplies the Pango context that text is measured with. measuring() builds a context on a
 * thread's first call and returns the same one on later calls, and each context takes its settings
 * from the single set of options in fontOptions().
 */
#include "CoreText/CTTextContext.h"

#include <pango/pangocairo.h>

namespace CTTextContext {

const cairo_font_options_t* fontOptions() {
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    return options;
}

namespace {

struct ThreadContext {
    PangoContext* context;
    ThreadContext() {
        // A font map of our own per thread: Pango's font maps are not shared
        // across threads.
        PangoFontMap* map = pango_cairo_font_map_new();
        context = pango_font_map_create_context(map);
        // The context keeps its own reference to the map, so the map lives until the context is
        // released.
        g_object_unref(map);
        pango_cairo_context_set_font_options(context, fontOptions());
        pango_context_set_round_glyph_positions(context, FALSE);
    }
    ~ThreadContext() { g_object_unref(context); }
};

}  // namespace

PangoContext* measuring() {
    thread_local ThreadContext tc;
    return tc.context;
}

}  // namespace CTTextContext
