/*
 * Turns font requests into Pango descriptions and metrics. A CTFontSpec comes from the system
 * family or from a fontconfig name lookup, then goes through CTCreatePangoDescription, which
 * CTFontGetMetrics also uses, so metrics and text laid out from that description ask for the same
 * face. Weights cross two scales on the way: fontconfig to platform in a lookup, platform to Pango
 * in a description.
 */
#include "CoreText/CTFont.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cmath>

#include "CoreText/CTTextContext.h"

const std::string& CTSystemFontFamily() {
    static const std::string family = "Inter Display";
    return family;
}

CTFontSpec CTSystemFontSpec(CGFloat size, CGFloat weight) {
    CTFontSpec spec;
    spec.family = CTSystemFontFamily();
    spec.size = size;
    spec.weight = weight;
    return spec;
}

PangoWeight CTPangoWeight(CGFloat w) {
    // Half-way points between neighbouring platform weights.
    if (w < -0.7) return PANGO_WEIGHT_THIN;
    if (w < -0.5) return PANGO_WEIGHT_ULTRALIGHT;
    if (w < -0.2) return PANGO_WEIGHT_LIGHT;
    // 0.115 lies midway between regular (0.0) and medium (0.23), so 0.1 gives normal and 0.2 gives
    // medium.
    if (w < 0.115) return PANGO_WEIGHT_NORMAL;
    if (w < 0.265) return PANGO_WEIGHT_MEDIUM;
    if (w < 0.35) return PANGO_WEIGHT_SEMIBOLD;
    if (w < 0.48) return PANGO_WEIGHT_BOLD;
    if (w < 0.59) return PANGO_WEIGHT_ULTRABOLD;
    return PANGO_WEIGHT_HEAVY;
}

namespace {

// The two lightest names are swapped between the scales: fontconfig's thin becomes ultra-light
// (-0.8), which CTPangoWeight turns back into Pango's thin. Keep both tables in step, or a face
// found by name is drawn in another weight.
CGFloat platformWeight(int fcWeight) {
    if (fcWeight <= FC_WEIGHT_THIN) return NSFontWeightUltraLight;
    if (fcWeight <= FC_WEIGHT_EXTRALIGHT) return NSFontWeightThin;
    if (fcWeight <= FC_WEIGHT_LIGHT) return NSFontWeightLight;
    if (fcWeight <= FC_WEIGHT_BOOK || fcWeight == FC_WEIGHT_REGULAR) return NSFontWeightRegular;
    if (fcWeight <= FC_WEIGHT_MEDIUM) return NSFontWeightMedium;
    if (fcWeight <= FC_WEIGHT_DEMIBOLD) return NSFontWeightSemibold;
    if (fcWeight <= FC_WEIGHT_BOLD) return NSFontWeightBold;
    if (fcWeight <= FC_WEIGHT_EXTRABOLD) return NSFontWeightHeavy;
    return NSFontWeightBlack;
}

std::optional<CTFontSpec> findBy(const char* object, const std::string& name, CGFloat size) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* set = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, set);
    std::optional<CTFontSpec> found;
    if (fonts && fonts->nfont > 0) {
        FcChar8* family = nullptr;
        // These defaults stand when the pattern has no plain integer for the property, since a
        // failed get leaves its output untouched.
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        if (FcPatternGetString(fonts->fonts[0], FC_FAMILY, 0, &family) == FcResultMatch) {
            FcPatternGetInteger(fonts->fonts[0], FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(fonts->fonts[0], FC_SLANT, 0, &slant);
            CTFontSpec spec;
            // The string belongs to the font set, so it has to be copied before the set is
            // destroyed below.
            spec.family = reinterpret_cast<const char*>(family);
            spec.size = size;
            spec.weight = platformWeight(weight);
            spec.italic = slant != FC_SLANT_ROMAN;
            found = spec;
        }
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(set);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

std::optional<CTFontSpec> CTFontSpecForName(const std::string& name, CGFloat size) {
    if (name.empty() || !FcInit()) return std::nullopt;
    // The PostScript name is tried first; the full name counts only when no installed face matches
    // that.
    if (auto spec = findBy(FC_POSTSCRIPT_NAME, name, size)) return spec;
    return findBy(FC_FULLNAME, name, size);
}

PangoFontDescription* CTCreatePangoDescription(const CTFontSpec& spec) {
    PangoFontDescription* d = pango_font_description_new();
    const std::string& family = spec.family.empty() ? CTSystemFontFamily() : spec.family;
    // The system face's tighter cut has no tabular figures; its text cut,
    // of the same design, has them.
    static const std::string tabularFigures = "Inter";
    // Only the system family is swapped for its text cut; any other family keeps its own face.
    bool tabular = spec.monospacedDigits && family == CTSystemFontFamily();
    pango_font_description_set_family(d, tabular ? tabularFigures.c_str() : family.c_str());
    // Points map one to one to user-space units, as on the platform.
    double size = std::isfinite(spec.size) && spec.size > 0 ? spec.size : 0;
    // An absolute size is not scaled by the screen resolution: 13 points become 13 * 1024 = 13312
    // units. A size that is negative or not finite has become 0 by now.
    pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
    pango_font_description_set_weight(d, CTPangoWeight(spec.weight));
    pango_font_description_set_style(d, spec.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

CTFontMetrics CTFontGetMetrics(const CTFontSpec& font) {
    PangoContext* context = CTTextContext::measuring();
    PangoFontDescription* d = CTCreatePangoDescription(font);
    PangoFontMetrics* m = pango_context_get_metrics(context, d, nullptr);
    CTFontMetrics out;
    out.ascender = pango_font_metrics_get_ascent(m) / static_cast<double>(PANGO_SCALE);
    out.descender = -pango_font_metrics_get_descent(m) / static_cast<double>(PANGO_SCALE);
    double height = pango_font_metrics_get_height(m) / static_cast<double>(PANGO_SCALE);
    // With ascender 12, descender -3 and height 17, the leading is 17 - 15 = 2. Pango reports
    // height 0 when it has none, and the lower bound then gives 0.
    out.leading = std::max(0.0, height - (out.ascender - out.descender));
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
    return out;
}
