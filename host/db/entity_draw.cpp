// How the entities of the drawing database draw themselves through the graphics interface.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/entity_geom.h"
#include "host/db/hatch.h"
#include "host/db/symtab.h"
#include "host/db/text.h"
#include "host/gi/draw.h"
#include "host/gi/entity_curves.h"

#include <algorithm>
#include <cmath>

using namespace TsDbGeom;

namespace {

// Turns drawing entities into primitive calls on a graphics interface. For each kind,
// subSetAttributes supplies traits and flags such as hidden, and subWorldDraw sends the geometry;
// subWorldDraw itself does not test visibility, so hiding rests on the returned flags. Plane-based
// kinds first carry their 2-D points into the world with the entity's normal and elevation. Block
// references push a transform and hand their definition back to the interface, and the definition
// in turn hands over its own entities, which is how nesting unfolds. This helper yields null when
// there is no draw context or no geometry, and the subWorldDraw methods then draw nothing and
// still return true.
TsGiWorldGeometry* geometryOf(TsGiWorldDraw* wd) { return wd ? wd->geometry() : nullptr; }

// The arc of a bulged segment in world coordinates, from a to b (clockwise for a negative bulge).
void drawBulge(TsGiWorldGeometry* g, const TsGeVector3d& normal, double elevation, const TsGePoint2d& a,
               const TsGePoint2d& b, double bulge) {
    TsGePoint2d c;
    double radius, startAngle, endAngle;
    // If no arc can be made from the bulge, the straight chord is drawn instead, so the outline
    // still runs from a to b without a gap.
    if (!bulgeArc(a, b, bulge, c, radius, startAngle, endAngle)) {
        TsGePoint3d pts[2] = {planePointToWorld(normal, a, elevation), planePointToWorld(normal, b, elevation)};
        g->polyline(2, pts);
        return;
    }
    TsGePoint3d center = planePointToWorld(normal, c, elevation);
    TsGePoint3d start = planePointToWorld(normal, a, elevation);
    TsGeVector3d n = unitNormal(normal);
    // The bulge is the tangent of a quarter of the included angle, so 4·atan gives the sweep:
    // bulge 1 gives 4·π/4 = π, a half circle. The sweep passed is positive in either case;
    // flipping the normal for a negative bulge is what makes the arc run clockwise, still starting
    // at a.
    g->circularArc(center, radius, bulge > 0 ? n : -n, start - center, 4.0 * std::atan(std::fabs(bulge)));
}

// A text's box corner where the string starts, from its alignment and its measured size.
TsGePoint3d textOrigin(const TsDbText& t, const TsGiTextStyle& style, TsGeVector3d& direction, double& length) {
    TsGeVector3d n = unitNormal(t.normal());
    TsGeVector3d x = tsdbArbitraryXAxis(n);
    TsGeVector3d y = n.crossProduct(x).normal();
    // The rotation is measured in the text's plane from the arbitrary-axis X direction, so the
    // same angle points differently in the world when the normal changes.
    direction = x * std::cos(t.rotation()) + y * std::sin(t.rotation());
    TsGePoint2d size = style.extents(t.textString(), true, -1, false);
    length = size.x;
    if (t.isDefaultAlignment()) return t.position();
    // The text's own up direction: in its plane and perpendicular to the rotated base line, so the
    // vertical shift below follows the rotation.
    TsGeVector3d up = n.crossProduct(direction).normal();
    double h = size.y;
    TsGePoint3d anchor = t.alignmentPoint();
    double dx = 0.0, dy = 0.0;
    switch (t.horizontalMode()) {
    case TsDb::kTextCenter:
    case TsDb::kTextMid: dx = -length / 2; break;
    case TsDb::kTextRight: dx = -length; break;
    case TsDb::kTextAlign:
    case TsDb::kTextFit:
        // Between the two points: the text starts at the first one.
        return t.position();
    default: break;
    }
    // The middle mode centres on both axes by itself, so the vertical mode is not consulted for
    // it.
    if (t.horizontalMode() == TsDb::kTextMid) dy = -h / 2;
    else {
        switch (t.verticalMode()) {
        case TsDb::kTextVertMid: dy = -h / 2; break;
        case TsDb::kTextTop: dy = -h; break;
        default: break;  // base line and bottom: the cell has no descenders
        }
    }
    // Steps back from the anchor along the text's own axes. A string 10 long and 2 high, aligned
    // right and top, has dx = -10 and dy = -2, so its far upper corner lands on the anchor.
    return anchor + direction * dx + up * dy;
}

// The style a text is drawn in: its style record's font, the text's own height, width and slant.
TsGiTextStyle textStyleOf(const TsDbText& t) {
    TsGiTextStyle style;
    // When the style record cannot be opened, the font names keep the defaults of a new
    // TsGiTextStyle; height, width factor and slant are set either way because they come from the
    // text itself.
    if (TsDbObjectPointer<TsDbTextStyleTableRecord> rec(t.textStyle(), TsDb::kForRead); rec) {
        style.setFileName(rec->fileName());
        style.setBigFontFileName(rec->bigFontFileName());
        style.setStyleName(rec->getName());
    }
    style.setTextSize(t.height());
    style.setXScale(t.widthFactor());
    style.setObliquingAngle(t.oblique());
    return style;
}

bool drawText(const TsDbText& t, TsGiWorldGeometry* g, const TsString& string) {
    TsGiTextStyle style = textStyleOf(t);
    TsGeVector3d direction;
    double length;
    TsGePoint3d origin = textOrigin(t, style, direction, length);
    if (t.horizontalMode() == TsDb::kTextFit || t.horizontalMode() == TsDb::kTextAlign) {
        // Stretched (fit) or scaled (aligned) to run from the position to the alignment point.
        double span = (t.alignmentPoint() - t.position()).length();
        // Guards the divisions below and the direction. With no measured length or with coinciding
        // points, the text keeps its own size and rotation.
        if (length > 0 && span > 0) {
            // With a length of 10, a span of 20 and a width factor of 1, fit doubles the X scale
            // and keeps the height. Aligned text puts the width factor back and doubles the height
            // instead, so its proportions stay the same.
            style.setXScale(style.xScale() * span / length);
            if (t.horizontalMode() == TsDb::kTextAlign) {
                style.setXScale(t.widthFactor());
                style.setTextSize(t.height() * span / length);
            }
            // The line between the two points replaces the direction that came from the rotation
            // angle.
            direction = (t.alignmentPoint() - t.position()).normal();
        }
    }
    g->text(origin, unitNormal(t.normal()), direction, string, -1, false, style);
    return true;
}

bool isOnLayout(const TsDbEntity& e) {
    if (e.blockId().isNull()) return true;  // not in a block: shown as it is
    TsDbObjectPointer<TsDbBlockTableRecord> owner(e.blockId(), TsDb::kForRead);
    // An owner that cannot be opened counts as a layout, so an attribute definition in it shows
    // its tag rather than being hidden.
    return !owner || owner->isLayout();
}

}  // namespace

// ---- entities in general ----

std::uint32_t TsDbEntity::subSetAttributes(TsGiDrawableTraits* traits) const {
    if (traits) traits->setupForEntity(this);
    // Invisibility is reported as a flag; the overrides for attributes and block references start
    // from this value and add their own bits.
    return kTsGiDrawableIsEntity | (visibility() ? 0u : static_cast<std::uint32_t>(kTsGiDrawableHidden));
}

// ---- curves ----

bool TsDbLine::subWorldDraw(TsGiWorldDraw* wd) const {
    if (auto* g = geometryOf(wd)) g->line(m_start, m_end);
    return true;
}

// A circle or arc of no size (as a file may hold it) is its centre.
bool TsDbCircle::subWorldDraw(TsGiWorldDraw* wd) const {
    auto* g = geometryOf(wd);
    if (!g) return true;
    // Written as a negated comparison so that a NaN radius also ends up as a point, which a test
    // for <= 0 would let through.
    if (!(m_radius > 0)) g->polypoint(1, &m_center);
    else g->circle(m_center, m_radius, m_normal);
    return true;
}

bool TsDbArc::subWorldDraw(TsGiWorldDraw* wd) const {
    auto* g = geometryOf(wd);
    if (!g) return true;
    if (!(m_radius > 0)) {
        g->polypoint(1, &m_center);
        return true;
    }
    // Brings the difference into one turn, so an arc across the zero direction works: from 350° to
    // 10° the raw difference is -340° and the sweep is 20°.
    double sweep = normalizeAngle(m_end - m_start);
    if (sweep == 0.0) sweep = kTwoPi;  // equal angles: all the way round
    // Radius 1 is enough here because the point serves just to give the start direction from the
    // centre; the real radius is passed separately.
    TsGePoint3d start = pointOnCircle(m_center, m_normal, 1.0, m_start);
    g->circularArc(m_center, m_radius, m_normal, start - m_center, sweep);
    return true;
}

bool TsDbEllipse::subWorldDraw(TsGiWorldDraw* wd) const {
    auto* g = geometryOf(wd);
    if (!g) return true;
    TsGeVector3d n = unitNormal(m_normal);
    TsGeVector3d x = tsdbArbitraryXAxis(n);
    TsGeVector3d y = n.crossProduct(x).normal();
    // The angle of the major axis in the ellipse's plane, from the arbitrary-axis X direction.
    // With normal Z and major axis (0, 3, 0) it is π/2 and the major radius is 3.
    double tilt = std::atan2(m_major.dotProduct(y), m_major.dotProduct(x));
    double major = m_major.length();
    if (!(major > 0) || !(m_ratio > 0)) return true;  // an ellipse without an axis draws nothing
    double start = m_startParam, end = m_endParam;
    // A closed ellipse is drawn over exactly 0 to 2π whatever its stored parameters. For an open
    // one whose end does not exceed its start, one turn is added: 5 to 1 becomes 5 to about 7.28.
    if (isClosed()) {
        start = 0.0;
        end = kTwoPi;
    } else if (end <= start) {
        end += kTwoPi;
    }
    g->ellipticalArc(m_center, n, major, major * m_ratio, start, end, tilt);
    return true;
}

bool TsDbPoint::subWorldDraw(TsGiWorldDraw* wd) const {
    if (auto* g = geometryOf(wd)) g->polypoint(1, &m_position);
    return true;
}

bool TsDbSolid::subWorldDraw(TsGiWorldDraw* wd) const {
    auto* g = geometryOf(wd);
    if (!g) return true;
    // The corners run 0, 1, 3, 2 round the outline; a triangle repeats its last corner.
    const int order[4] = {0, 1, 3, 2};
    TsGePoint3dArray outline;
    // Neighbouring equal corners are merged. With corners 2 and 3 equal, the order 0, 1, 3, 2
    // leaves the three points 0, 1, 3.
    for (int i : order)
        if (outline.empty() || !outline.back().isEqualTo(m_points[i])) outline.push_back(m_points[i]);
    // The last corner may also meet the first. The size test keeps at least one point, which the
    // front() call below needs even when all four corners coincide.
    if (outline.size() > 1 && outline.back().isEqualTo(outline.front())) outline.pop_back();
    outline.push_back(outline.front());
    g->polyline(static_cast<int>(outline.size()), outline.data());
    return true;
}

// ---- polylines ----

bool TsDbPolyline::subWorldDraw(TsGiWorldDraw* wd) const {
    // The interface receives the polyline object itself, so bulges and widths are not broken down
    // here as they are for the older 2-D kind.
    if (auto* g = geometryOf(wd)) g->pline(*this, 0, 0);
    return true;
}

bool TsDb2dPolyline::subWorldDraw(TsGiWorldDraw* wd) const {
    auto* g = geometryOf(wd);
    const size_t n = m_vertices.size();
    if (!g || n == 0) return true;
    TsGeVector3d normal = unitNormal(m_normal);
    auto flat = [](const Vertex& v) { return TsGePoint2d(v.position.x, v.position.y); };
    if (n == 1) {
        TsGePoint3d p = planePointToWorld(normal, flat(m_vertices[0]), m_elevation);
        g->polypoint(1, &p);
        return true;
    }
    // Straight runs go out as one polyline each, bulged segments as arcs.
    TsGePoint3dArray run;
    auto flush = [&]() {
        if (run.size() > 1) g->polyline(static_cast<int>(run.size()), run.data());
        run.clear();
    };
    // A closed polyline has one more segment, from the last vertex back to the first, which the
    // modulo below reaches: 4 vertices give 4 segments closed and 3 open.
    size_t segments = m_closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        const Vertex& a = m_vertices[i];
        const Vertex& b = m_vertices[(i + 1) % n];
        // A bulge between coinciding points defines no arc, so such a segment joins the straight
        // run.
        if (a.bulge != 0.0 && !flat(a).isEqualTo(flat(b))) {
            // The pending straight run goes out before the arc, which keeps the pieces in order
            // along the polyline and lets the next run start afresh at the arc's end.
            flush();
            drawBulge(g, normal, m_elevation, flat(a), flat(b), a.bulge);
            continue;
        }
        if (run.empty()) run.push_back(planePointToWorld(normal, flat(a), m_elevation));
        run.push_back(planePointToWorld(normal, flat(b), m_elevation));
    }
    flush();
    return true;
}

bool TsDb3dPolyline::subWorldDraw(TsGiWorldDraw* wd) const {
    auto* g = geometryOf(wd);
    if (!g || m_vertices.empty()) return true;
    if (m_vertices.size() == 1) {
        g->polypoint(1, m_vertices.data());
        return true;
    }
    // Works on a copy because closing the curve repeats the first vertex, which must not be added
    // to the stored ones.
    TsGePoint3dArray pts(m_vertices);
    if (m_closed) pts.push_back(pts.front());
    g->polyline(static_cast<int>(pts.size()), pts.data());
    return true;
}

bool TsDbSpline::subWorldDraw(TsGiWorldDraw* wd) const {
    auto* g = geometryOf(wd);
    TsGeNurbCurve3d curve;
    if (!g || !tsgiSplineCurve(*this, curve)) return true;
    // Sixteen chords per knot span.
    int spans = std::max(1, curve.numControlPoints() - curve.degree());
    TsGePoint3dArray pts;
    curve.getSamplePoints(16 * spans + 1, pts);
    g->polyline(static_cast<int>(pts.size()), pts.data());
    return true;
}

// ---- text ----

bool TsDbText::subWorldDraw(TsGiWorldDraw* wd) const {
    if (auto* g = geometryOf(wd); g && !m_text.isEmpty()) drawText(*this, g, m_text);
    return true;
}

std::uint32_t TsDbAttribute::subSetAttributes(TsGiDrawableTraits* traits) const {
    std::uint32_t flags = TsDbText::subSetAttributes(traits);
    // An attribute has its own invisible setting besides the entity's visibility; either one hides
    // it.
    return isInvisible() ? flags | kTsGiDrawableHidden : flags;
}

// In a layout an attribute definition shows its tag. Inside a block definition it shows nothing:
// each reference shows its own attribute instead, except for a constant one, whose value is the
// definition's own text.
std::uint32_t TsDbAttributeDefinition::subSetAttributes(TsGiDrawableTraits* traits) const {
    std::uint32_t flags = TsDbText::subSetAttributes(traits);
    // The invisible setting matters just inside a block definition; in a layout the tag shows
    // regardless, unless the entity itself is not visible.
    if (!isOnLayout(*this) && (!isConstant() || isInvisible())) flags |= kTsGiDrawableHidden;
    return flags;
}

bool TsDbAttributeDefinition::subWorldDraw(TsGiWorldDraw* wd) const {
    auto* g = geometryOf(wd);
    if (!g) return true;
    const TsString& shown = isOnLayout(*this) ? m_tag : textString();
    if (!shown.isEmpty()) drawText(*this, g, shown);
    return true;
}

// ---- hatches ----

namespace {
// Points along an arc of the plane from a to b (radians, counter-clockwise), ends included.
void sampleArc(const TsGePoint2d& c, double rx, double ry, const TsGeVector2d& axis, double a, double b,
               TsGePoint3dArray& out, const TsGeVector3d& normal, double elevation) {
    while (b <= a) b += kTwoPi;
    // After the loop above b lies past a; this caps the arc at one full turn so that no part is
    // traced twice.
    if (b - a > kTwoPi) b = a + kTwoPi;
    // Steps of at most 1/64 turn: a half circle takes 32. Small arcs still get two steps, so they
    // keep a point between their ends.
    int steps = std::max(2, static_cast<int>(std::ceil((b - a) / (kTwoPi / 64))));
    // The second axis is the first turned a quarter turn counter-clockwise. The axis must be of
    // unit length, since rx and ry carry the size.
    TsGeVector2d ux = axis, uy(-axis.y, axis.x);
    for (int i = 0; i <= steps; ++i) {
        double t = a + (b - a) * i / steps;
        TsGePoint2d p(c.x + ux.x * rx * std::cos(t) + uy.x * ry * std::sin(t), c.y + ux.y * rx * std::cos(t) + uy.y * ry * std::sin(t));
        out.push_back(planePointToWorld(normal, p, elevation));
    }
}

// A loop as points in the world, in order round the boundary.
TsGePoint3dArray loopOutline(const TsDbHatch::Loop& loop, const TsGeVector3d& normal, double elevation) {
    TsGePoint3dArray pts;
    if (loop.isPolyline()) {
        size_t n = loop.vertices.size();
        for (size_t i = 0; i < n; ++i) {
            const TsGePoint2d& a = loop.vertices[i];
            const TsGePoint2d& b = loop.vertices[(i + 1) % n];
            double bulge = i < loop.bulges.size() ? loop.bulges[i] : 0.0;
            TsGePoint2d c;
            double r, s, e;
            bool last = i + 1 == n;
            // An open loop ends at its last vertex; the bulge stored there, if any, starts no
            // segment.
            if (last && !loop.closed) {
                pts.push_back(planePointToWorld(normal, a, elevation));
                break;
            }
            if (bulge != 0.0 && bulgeArc(a, b, bulge, c, r, s, e)) {
                TsGePoint3dArray arc;
                if (bulge > 0) sampleArc(c, r, r, TsGeVector2d(1, 0), s, e, arc, normal, elevation);
                else {
                    // Sampling runs counter-clockwise only, so a clockwise arc is sampled from its
                    // end to its start and then reversed to keep the boundary order.
                    sampleArc(c, r, r, TsGeVector2d(1, 0), e, s, arc, normal, elevation);
                    std::reverse(arc.begin(), arc.end());
                }
                // Drops the arc's end, which is the next vertex and will be added by its own
                // segment. For the closing segment it is the first vertex, so the result does not
                // repeat that point.
                arc.pop_back();
                pts.insert(pts.end(), arc.begin(), arc.end());
            } else {
                pts.push_back(planePointToWorld(normal, a, elevation));
            }
        }
        return pts;
    }
    for (const TsDbHatch::Edge& e : loop.edges) {
        TsGePoint3dArray part;
        switch (e.type) {
            case TsDbHatch::kLine:
                part.push_back(planePointToWorld(normal, e.start, elevation));
                part.push_back(planePointToWorld(normal, e.end, elevation));
                break;
            case TsDbHatch::kCircArc:
            case TsDbHatch::kEllipArc: {
                bool circ = e.type == TsDbHatch::kCircArc;
                double major = circ ? e.radius : std::hypot(e.majorAxis.x, e.majorAxis.y);
                // An arc without a size adds no points, and the loop goes on with the next edge.
                if (!(major > 0)) break;
                TsGeVector2d axis = circ ? TsGeVector2d(1, 0) : e.majorAxis / major;
                double minor = circ ? major : major * e.ratio;
                // A clockwise arc's angles are measured clockwise: the same arc runs ccw from -end to -start.
                double a = e.ccw ? e.startAngle : -e.endAngle, b = e.ccw ? e.endAngle : -e.startAngle;
                // Pins a full turn exactly. Angles that differ by 2π only up to rounding could
                // otherwise wrap to a sliver when the end lies below the start.
                if (std::fabs(std::fabs(e.endAngle - e.startAngle) - kTwoPi) < 1e-9) b = a + kTwoPi;
                sampleArc(e.center, major, minor, axis, a, b, part, normal, elevation);
                if (!e.ccw) std::reverse(part.begin(), part.end());
                break;
            }
            case TsDbHatch::kSpline: {
                TsGePoint3dArray ctrl;
                for (const TsGePoint2d& p : e.controlPoints) ctrl.push_back(planePointToWorld(normal, p, elevation));
                TsGeNurbCurve3d curve(e.degree, TsGeKnotVector(e.knots), ctrl, e.rational ? e.weights : TsGeDoubleArray(), e.periodic);
                // When the control data do not form a valid curve, the fit points stand in as a
                // chain of straight chords.
                if (curve.isValid()) curve.getSamplePoints(16 * std::max(1, curve.numControlPoints() - curve.degree()) + 1, part);
                else
                    for (const TsGePoint2d& p : e.fitPoints) part.push_back(planePointToWorld(normal, p, elevation));
                break;
            }
        }
        // Edges meet at shared end points; the repeated one is dropped. Ends that do not coincide
        // are both kept, which joins them by a straight line.
        if (!pts.empty() && !part.empty() && pts.back().isEqualTo(part.front())) pts.pop_back();
        pts.insert(pts.end(), part.begin(), part.end());
    }
    return pts;
}
}  // namespace

// The boundary loops; a solid fill draws each loop filled.
bool TsDbHatch::subWorldDraw(TsGiWorldDraw* wd) const {
    auto* g = geometryOf(wd);
    if (!g) return true;
    const TsGeVector3d n = unitNormal(m_normal);
    for (const Loop& loop : m_loops) {
        if (wd->regenAbort()) break;
        TsGePoint3dArray pts = loopOutline(loop, n, m_elevation);
        if (pts.size() < 2) continue;
        if (m_solid && pts.size() >= 3) g->polygon(static_cast<int>(pts.size()), pts.data());
        else {
            // The outline of a closed loop does not repeat its first point, so it is added here to
            // draw the closing side. Loops made of edges are closed too; only an open polyline
            // loop is left open.
            if (!pts.front().isEqualTo(pts.back()) && (!loop.isPolyline() || loop.closed)) pts.push_back(pts.front());
            g->polyline(static_cast<int>(pts.size()), pts.data());
        }
    }
    return true;
}

// ---- blocks ----

std::uint32_t TsDbBlockReference::subSetAttributes(TsGiDrawableTraits* traits) const {
    // The nesting flag is set for every reference, and the attribute flag only when the reference
    // owns attributes.
    std::uint32_t flags = TsDbEntity::subSetAttributes(traits) | kTsGiDrawableNests;
    return m_attributes.empty() ? flags : flags | kTsGiDrawableHasAttributes;
}

// The definition under the reference's transform, then the attributes, which lie in the world
// already.
bool TsDbBlockReference::subWorldDraw(TsGiWorldDraw* wd) const {
    auto* g = geometryOf(wd);
    if (!g) return true;
    // A reference scaled by 0 (as a file may hold it) flattens its block to nothing.
    const bool flat = m_scale.sx == 0 || m_scale.sy == 0 || m_scale.sz == 0;
    if (TsDbObjectPointer<TsDbBlockTableRecord> block(m_block, TsDb::kForRead); block && !flat) {
        for (int row = 0; row < m_rows; ++row)
            for (int column = 0; column < m_columns; ++column) {
                // Checked before the push, so leaving early cannot unbalance the transform stack.
                // It also skips the attributes below.
                if (wd->regenAbort()) return true;
                // Each cell of the rows and columns draws the same definition under its own
                // transform, popped again before the next cell.
                g->pushModelTransform(elementTransform(column, row));
                g->draw(block.get());
                g->popModelTransform();
            }
    }
    // Drawn once, outside the array loop and with no transform pushed. They are drawn even when
    // the block cannot be opened or is flattened.
    for (TsDbObjectId id : m_attributes) {
        TsDbObjectPointer<TsDbAttribute> attribute(id, TsDb::kForRead);
        if (attribute) g->draw(attribute.get());
    }
    return true;
}

bool TsDbBlockTableRecord::subWorldDraw(TsGiWorldDraw* wd) const {
    auto* g = geometryOf(wd);
    if (!g) return true;
    for (TsDbObjectId id : m_entities) {
        if (wd->regenAbort()) break;
        TsDbObjectPointer<TsDbEntity> entity(id, TsDb::kForRead);
        // Entities go out in the block's stored order; one that cannot be opened is passed over
        // and the rest still draw.
        if (entity) g->draw(entity.get());
    }
    return true;
}
