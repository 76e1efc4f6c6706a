/*
 * Turns the geometry and texts that drawables report into Cairo drawing on a raster. The camera
 * maps world points to pixels. The sink keeps a stack of levels, one for each drawable being drawn
 * above a root, from which layers, colours and visibility are resolved, so each beginDrawable
 * needs its endDrawable. Curves of one colour collect in Cairo's current path, and whatever else
 * draws must flush them first.
 */
#include "host/gs/render.h"

#include "host/db/database.h"
#include "host/db/symtab.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>

namespace {

// The fixed-pitch face every text is drawn in.
const char* const kTextFace = "DejaVu Sans Mono";
constexpr std::uint32_t kForegroundIndex = 7;

bool finite(const TsGePoint2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The font caches that drawing texts fills are given back when the process ends.
void releaseFontCaches() {
    // Cairo's cached fonts hold Fontconfig objects, so Cairo must let go of them before Fontconfig
    // shuts down.
    cairo_debug_reset_static_data();
    FcFini();
}
void releaseFontCachesAtExit() {
    // The static's initialiser runs once, so the handler is registered once however many texts are
    // drawn.
    static const bool registered = std::atexit(releaseFontCaches) == 0;
    (void)registered;
}

}  // namespace

// ---- the camera ----

TsGePoint2d TsGsCamera::toPixel(const TsGePoint3d& p) const {
    // A parallel projection: the depth along the view direction drops out, and the target lands on
    // the centre. With scale 10 and centre (100, 50), a point 2 to the right of the target and 1
    // down from it gives (120, 60).
    TsGeVector3d v = p - target;
    return TsGePoint2d(centerX + v.dotProduct(right) * scale, centerY + v.dotProduct(down) * scale);
}

// Fails when position and target coincide, when a field side is not above zero (a NaN fails too),
// or when the viewport is empty. The camera is to be used only after true, since the last check
// comes when its fields are already set.
bool TsGsCamera::ofView(const TsGsView& view, const TsGsDCPoint& offset, TsGsCamera& camera) {
    TsGeVector3d forward = view.target() - view.position();
    const TsGsDCRect& vp = view.viewport();
    if (forward.isZeroLength() || !(view.fieldWidth() > 0) || !(view.fieldHeight() > 0) || vp.width() <= 0 ||
        vp.height() <= 0)
        return false;
    forward = forward.normal();
    // Takes the part of the up vector along the view direction away, so the raster's axes are
    // square to it. An up vector parallel to the view leaves nothing, and any perpendicular then
    // serves.
    TsGeVector3d down = view.upVector() - forward * view.upVector().dotProduct(forward);
    if (down.isZeroLength()) down = forward.perpVector();
    down = down.normal();
    camera.target = view.target();
    camera.down = down;
    camera.right = forward.crossProduct(down).normal();
    // The smaller ratio keeps the whole field visible without distortion: a 10 x 10 field in a 200
    // x 100 viewport gets min(20, 10) = 10 pixels a unit.
    camera.scale = std::min(vp.width() / view.fieldWidth(), vp.height() / view.fieldHeight());
    // The offset moves device pixels into the image: a viewport from 100 to 300 with offset 100
    // has its centre at column 100.
    camera.centerX = vp.left + vp.width() / 2.0 - offset.x;
    camera.centerY = vp.top + vp.height() / 2.0 - offset.y;
    return std::isfinite(camera.scale) && camera.scale > 0;
}

// ---- the sink ----

TsGsCairoSink::TsGsCairoSink(cairo_t* cr, const TsGsCamera& camera, std::vector<std::uint32_t> palette, bool antialias,
                             const TsGsIntModel* textModel)
    : m_cr(cr), m_camera(camera), m_palette(std::move(palette)), m_antialias(antialias), m_textModel(textModel) {
    // Exactly 256 entries, the absent ones white, so that an index from 0 to 255 can be looked up
    // without a further check.
    m_palette.resize(256, 0xFFFFFF);
    cairo_set_antialias(m_cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(m_cr, 1.0);
    // Square caps reach half a pixel past the ends, which covers the end pixels of lines that
    // start and stop at pixel centres.
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_MITER);
    // The outermost level: what lies outside any block takes the foreground colour by block.
    Level root;
    root.rgb = m_palette[kForegroundIndex];
    m_levels.push_back(root);
}

// Each layer is read from the database once and kept for the sink's life, so a layer changed while
// the sink exists keeps its first state here.
const TsGsCairoSink::Layer& TsGsCairoSink::layer(TsDbObjectId id) {
    auto it = m_layers.find(id);
    if (it != m_layers.end()) return it->second;
    Layer l;
    if (TsDbObjectPointer<TsDbLayerTableRecord> rec(id, TsDb::kForRead); rec) {
        // A negative colour index also means off, with the colour in its absolute value: -3 is off
        // with colour 3. The lowest short has no positive counterpart and becomes 7.
        l.off = rec->isOff() || rec->colorIndex() < 0;
        l.frozen = rec->isFrozen();
        short c = rec->colorIndex();
        l.color = c < 0 ? static_cast<short>(c == SHRT_MIN ? 7 : -c) : c;
        TsDbDatabase* db = id.database();
        l.isZero = db && db->layerZero() == id;
    }
    return m_layers.emplace(id, l).first->second;
}

// Content on layer zero of its database takes the layer of the drawable around it. As the parent's
// layer is already resolved, this carries through nested blocks; with no parent layer the own one
// stays.
TsDbObjectId TsGsCairoSink::effectiveLayer(TsDbObjectId id, const Level& parent) {
    if (!id.isNull() && !parent.layer.isNull() && layer(id).isZero) return parent.layer;
    return id;
}

// By layer reads the effective layer's colour, and by block takes the parent's finished colour, so
// nested blocks need no walk up the stack. Indexes outside 1 to 255 fall back to the foreground.
std::uint32_t TsGsCairoSink::resolve(const TsCmEntityColor& color, TsDbObjectId layerId, const Level& parent) {
    switch (color.colorMethod()) {
    case TsCmEntityColor::kByColor:
        return std::uint32_t(color.red()) << 16 | std::uint32_t(color.green()) << 8 | color.blue();
    case TsCmEntityColor::kByACI: {
        short i = color.colorIndex();
        return m_palette[static_cast<size_t>(i >= 1 && i <= 255 ? i : kForegroundIndex)];
    }
    case TsCmEntityColor::kByLayer: {
        if (layerId.isNull()) return m_palette[kForegroundIndex];
        short i = layer(layerId).color;
        return m_palette[static_cast<size_t>(i >= 1 && i <= 255 ? i : kForegroundIndex)];
    }
    case TsCmEntityColor::kByBlock: return parent.rgb;
    default: return m_palette[kForegroundIndex];
    }
}

// The root level counts as its own parent.
const TsGsCairoSink::Level& TsGsCairoSink::parentOfCurrent() const {
    return m_levels.size() >= 2 ? m_levels[m_levels.size() - 2] : m_levels.front();
}

void TsGsCairoSink::beginDrawable(const TsGiDrawable&, const TsGiSubEntityTraits& traits) {
    // This refers into the vector, so it must not be used after the push below, which may move the
    // levels.
    const Level& parent = m_levels.back();
    Level level;
    level.rawLayer = traits.layerId();
    level.layer = effectiveLayer(level.rawLayer, parent);
    level.rawColor = traits.trueColor();
    level.rgb = resolve(level.rawColor, level.layer, parent);
    // Frozen passes down to everything nested, and both the drawable's own layer and the one it
    // takes from its parent count. Off is not stored here: it hides only what itself lies on the
    // layer, so a block on an off layer still shows its parts on other layers.
    level.frozen = parent.frozen || (!level.rawLayer.isNull() && layer(level.rawLayer).frozen) ||
                   (!level.layer.isNull() && layer(level.layer).frozen);
    m_levels.push_back(level);
}

void TsGsCairoSink::endDrawable() {
    // The root must stay, because the other methods read the last level without asking whether
    // there is one.
    if (m_levels.size() > 1) m_levels.pop_back();
}

// Decides whether a primitive shows, and in which colour; on false the colour is left unset and
// callers must return. The level's ready colour is reused while the traits still match those the
// drawable began with.
bool TsGsCairoSink::shownColor(const TsGiSubEntityTraits& traits, std::uint32_t& rgb) {
    const Level& current = m_levels.back();
    if (traits.trueColor().colorMethod() == TsCmEntityColor::kNone) return false;
    // Traits changed while the drawable draws are resolved as its own would be.
    TsDbObjectId layerId = traits.layerId() == current.rawLayer ? current.layer
                                                                 : effectiveLayer(traits.layerId(), parentOfCurrent());
    if (current.frozen) return false;
    if (!layerId.isNull()) {
        const Layer& l = layer(layerId);
        if (l.off || l.frozen) return false;
    }
    rgb = traits.trueColor() == current.rawColor && layerId == current.layer
              ? current.rgb
              : resolve(traits.trueColor(), layerId, parentOfCurrent());
    return true;
}

TsGePoint2d TsGsCairoSink::pixel(const TsGePoint3d& p) const {
    TsGePoint2d q = m_camera.toPixel(p);
    // Pixel-exact lines run through pixel centres: one pixel wide, never two half ones.
    if (!m_antialias) q = TsGePoint2d(std::floor(q.x) + 0.5, std::floor(q.y) + 0.5);
    return q;
}

void TsGsCairoSink::setColor(std::uint32_t rgb) {
    cairo_set_source_rgb(m_cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// Adds the points as a subpath of their own, not joined to what the path already holds; fresh
// drops the old path first. Points that are not finite or lie too far out are skipped, and their
// neighbours are joined directly.
void TsGsCairoSink::path(const TsGePoint3dArray& points, bool close, bool fresh) {
    if (fresh) cairo_new_path(m_cr);
    bool started = false;
    for (const TsGePoint3d& p : points) {
        TsGePoint2d q = pixel(p);
        if (!finite(q) || std::fabs(q.x) > 1e7 || std::fabs(q.y) > 1e7) continue;
        if (started) cairo_line_to(m_cr, q.x, q.y);
        else cairo_move_to(m_cr, q.x, q.y);
        started = true;
    }
    if (close && started) cairo_close_path(m_cr);
}

// The last run of curves is still pending here, so the Cairo context must outlive the sink.
TsGsCairoSink::~TsGsCairoSink() { flushStrokes(); }

// Must run before the path or the source colour is changed for something else, or the waiting
// curves would be lost or drawn in the wrong colour. The stroke also empties the path.
void TsGsCairoSink::flushStrokes() {
    if (!m_strokesPending) return;
    setColor(m_strokesRgb);
    cairo_stroke(m_cr);
    m_strokesPending = false;
}

void TsGsCairoSink::geometry(const TsGeEntity3d& g, const TsGiSubEntityTraits& traits, bool filled) {
    std::uint32_t rgb;
    if (!shownColor(traits, rgb)) return;
    if (auto* point = dynamic_cast<const TsGePosition3d*>(&g)) {
        flushStrokes();
        setColor(rgb);
        TsGePoint2d q = m_camera.toPixel(point->point());
        if (!finite(q) || std::fabs(q.x) > 1e7 || std::fabs(q.y) > 1e7) return;
        // A point fills the single pixel it falls in: (12.7, 5.2) fills column 12, row 5.
        cairo_rectangle(m_cr, std::floor(q.x), std::floor(q.y), 1, 1);
        cairo_fill(m_cr);
        return;
    }
    auto* curve = dynamic_cast<const TsGeCurve3d*>(&g);
    if (!curve) return;
    TsGePoint3dArray points;
    if (auto* line = dynamic_cast<const TsGeLineSeg3d*>(curve)) {
        points = {line->startPoint(), line->endPoint()};
    } else if (auto* poly = dynamic_cast<const TsGePolyline3d*>(curve)) {
        points = poly->points();
    } else {
        // A chord every three pixels of the curve (a rough measure decides), at least eight.
        TsGePoint3dArray rough;
        // Nine samples give eight chords, whose summed pixel length stands for the curve's.
        curve->getSamplePoints(9, rough);
        double length = 0;
        for (size_t i = 1; i < rough.size(); ++i) {
            TsGePoint2d a = m_camera.toPixel(rough[i - 1]), b = m_camera.toPixel(rough[i]);
            length += std::hypot(b.x - a.x, b.y - a.y);
        }
        // A curve about 300 pixels long gets 100 chords and so 101 points. The cap of 4096 bounds
        // the work for huge curves, and a length that is not finite takes the least number.
        int n = std::isfinite(length) ? static_cast<int>(std::clamp(length / 3.0, 8.0, 4096.0)) : 8;
        curve->getSamplePoints(n + 1, points);
    }
    if (points.empty()) return;
    // Fewer than three points enclose no area, so they are drawn as a line below.
    if (filled && points.size() > 2) {
        flushStrokes();
        setColor(rgb);
        path(points, true, true);
        // The path is kept for the stroke, which adds the outline in the same colour.
        cairo_fill_preserve(m_cr);
        cairo_stroke(m_cr);
        return;
    }
    // Curves of one colour in a row are stroked as one path: the same pixels, one pass of Cairo.
    if (m_strokesPending && m_strokesRgb != rgb) flushStrokes();
    // The first curve of a run clears the path, later ones add to it. The path then has to stay
    // untouched until the flush.
    path(points, false, !m_strokesPending);
    m_strokesPending = true;
    m_strokesRgb = rgb;
}

// Fits the text into its box: corner 0 is the start of the base line, corner 1 its end and corner
// 3 lies above the start. Because the font matrix is built from these edges, rotation, slant and
// stretching follow the box, and the style is not consulted.
void TsGsCairoSink::text(const TsGePoint3dArray& box, const TsString& text, const TsGiTextStyle&,
                         const TsGiSubEntityTraits& traits) {
    std::uint32_t rgb;
    if (box.size() < 4 || !shownColor(traits, rgb)) return;
    flushStrokes();
    setColor(rgb);
    TsString shown = m_textModel && m_textModel->textMode() ? tsGsPlainText(text) : text;
    std::string utf8;
    size_t glyphs = 0;
    // The decoder moves the index on, by two units for a surrogate pair. Control characters are
    // dropped before the count, so each glyph counted is one that gets a cell.
    for (size_t i = 0; i < shown.length();) {
        char32_t c = tsNextUtf16CodePoint(shown.str(), i);
        if (c < 0x20 || c == 0x7F) continue;
        tsAppendUtf8(utf8, c);
        ++glyphs;
    }
    TsGePoint2d p0 = m_camera.toPixel(box[0]), p1 = m_camera.toPixel(box[1]), p3 = m_camera.toPixel(box[3]);
    if (!finite(p0) || !finite(p1) || !finite(p3) || glyphs == 0) return;
    TsGeVector2d along = p1 - p0, up = p3 - p0;
    if (up.length() < 2.0 || along.length() < 1.0) {
        // Too small to read: its base line stands for it.
        path({box[0], box[1]}, false, true);
        cairo_stroke(m_cr);
        return;
    }
    if (up.length() > 1e6 || along.length() > 1e7) return;
    releaseFontCachesAtExit();
    // The font face, options and matrix set from here on are undone by the restore, so they do not
    // reach later drawing.
    cairo_save(m_cr);
    cairo_select_font_face(m_cr, kTextFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, m_antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(m_cr, options);
    cairo_font_options_destroy(options);
    // Measured once per sink at size 100 and scaled to size 1: the advance of a cell and the
    // height of a capital. The fixed values step in when the font gives no usable measure.
    if (m_glyphAdvance <= 0) {
        cairo_set_font_size(m_cr, 100.0);
        cairo_text_extents_t e;
        cairo_text_extents(m_cr, "0", &e);
        m_glyphAdvance = e.x_advance > 0 ? e.x_advance / 100.0 : 0.6;
        cairo_text_extents(m_cr, "H", &e);
        m_glyphCap = -e.y_bearing > 0 ? -e.y_bearing / 100.0 : 0.73;
    }
    // Glyph space: x along the base line one cell a glyph, y down from the cap height to the line.
    TsGeVector2d x = along * (1.0 / (static_cast<double>(glyphs) * m_glyphAdvance));
    // Negative because glyph y grows downwards while this edge points up; dividing by the cap
    // height makes capitals fill the box.
    TsGeVector2d y = up * (-1.0 / m_glyphCap);
    cairo_matrix_t m;
    cairo_matrix_init(&m, x.x, x.y, y.x, y.y, 0, 0);
    cairo_set_font_matrix(m_cr, &m);
    cairo_move_to(m_cr, p0.x, p0.y);
    cairo_show_text(m_cr, utf8.c_str());
    cairo_restore(m_cr);
}

// Strips the formatting codes in one pass: "{\H2;A\S1^2;}\PB" becomes "A1/2 B". Bare braces
// vanish, escaped ones stay, and a backslash at the very end is kept as text.
TsString tsGsPlainText(const TsString& formatted) {
    const std::u16string& s = formatted.str();
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == u'{' || c == u'}') continue;
        if (c != u'\\' || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        char16_t code = s[++i];
        switch (code) {
        case u'P':
        case u'~': out += u' '; break;
        case u'\\':
        case u'{':
        case u'}': out += code; break;
        case u'L': case u'l': case u'O': case u'o': case u'K': case u'k': break;  // switches without arguments
        case u'S': {
            // A stacked fraction: its parts side by side.
            size_t end = s.find(u';', i);
            std::u16string stack = s.substr(i + 1, end == std::u16string::npos ? std::u16string::npos : end - i - 1);
            for (char16_t& k : stack)
                if (k == u'^' || k == u'#') k = u'/';
            out += stack;
            // Stops on the semicolon, which the loop's own step then passes. Without one the rest
            // of the text belongs to the fraction and the loop ends.
            i = end == std::u16string::npos ? s.size() : end;
            break;
        }
        default: {
            // A code with an argument up to its semicolon.
            size_t end = s.find(u';', i);
            // The argument is dropped with its code; when no semicolon follows, the rest of the
            // text goes too.
            i = end == std::u16string::npos ? s.size() : end;
            break;
        }
        }
    }
    return TsString(out);
}
