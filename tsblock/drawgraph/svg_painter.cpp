/*
 * Turns export calls in drawing units into shapes of one svg::Document, which init creates and
 * m_document owns. A drawing call maps its points to whole pixels, builds a shape and hands it to
 * addShape, which puts the export attributes on it and adds it to the document. Full-turn arcs are
 * passed on to the circle or ellipse call, and NURBS curves are sampled into polylines. Shapes are
 * bracketed by groups: beginGroup opens one, and endGroup closes it, optimises it unless the
 * option forbids that, and adds it. Until init has run, m_document is null and drawing calls
 * produce nothing.
 */
#include "tsblock/drawgraph/svg_painter.h"

#include "host/pal/env.h"

#include <cmath>
#include <deque>
#include <limits>

namespace TSDG {

const char* const kSvgOptionDisableGroupOptimization = "group-disable-optimization-all";

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// A sweep of a full turn, or short of one by less than the recorder's tolerance for a full ellipse:
// its two ends are one point, and an arc command between them would draw nothing.
bool isFullTurn(double startAngle, double endAngle) { return std::fabs(endAngle - startAngle) > kTwoPi - 1e-6; }

// Flipping the y axis reverses the sense of a turn, so the angle is taken from 360 instead of
// being passed on: pi/2 becomes 270, and no rotation becomes 360. Fractions of a degree are cut
// off.
std::int32_t rotationDegrees(double rotation) {
    return TsDrawGraphSVGPainter::truncToInt(360.0 - rotation * 180.0 / kPi);
}

}  // namespace

std::int32_t TsDrawGraphSVGPainter::truncToInt(double v) {
    // NaN fails both range comparisons below and would reach the cast, which is undefined for a
    // value the integer type cannot hold.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

svg::Options TsDrawGraphSVGPainter::readSvgOptions() {
    svg::Options options;
    TsString value;
    tsPalGetEnv(TsString("SVG_OPTIONS"), value);
    options.disableGroupOptimization = value.equalsNoCase(TsString(kSvgOptionDisableGroupOptimization));
    return options;
}

svg::Color TsDrawGraphSVGPainter::colorFrom(std::uint32_t c) {
    // Presence is tested apart from the channels, so a missing colour becomes none instead of
    // being drawn as some RGB value.
    if (!tsExportColorIsPresent(c)) return svg::Color::none();
    return svg::Color::rgb(tsExportColorRed(c), tsExportColorGreen(c), tsExportColorBlue(c));
}

bool TsDrawGraphSVGPainter::init(std::uint32_t width, std::uint32_t height, std::uint32_t strokeColor,
                                 std::uint32_t fillColor, const TsDrawGraphExportTraits* rootTraits) {
    svg::Options options = readSvgOptions();
    m_document = std::make_unique<svg::Document>(width, height, options);
    m_document->fill = svg::Fill(colorFrom(fillColor));
    m_document->stroke = svg::Stroke(1, colorFrom(strokeColor), false);
    // The document element counts as a group here, so it receives the root properties without a
    // leading underscore.
    applyTraitAttributes(*m_document, rootTraits, true);
    return m_document != nullptr;
}

void TsDrawGraphSVGPainter::applyTraitAttributes(svg::Shape& element, const TsDrawGraphExportTraits* traits,
                                                 bool forGroup) {
    if (!traits || !traits->properties()) return;
    for (const auto& [name, value] : *traits->properties()) {
        bool underscore = !name.isEmpty() && name[0] == u'_';
        // With forGroup set, "_a" is skipped and "a" is applied; without it the choice is
        // reversed. An empty name counts as plain and so goes to groups.
        if (underscore == forGroup) continue;
        // A name the document refuses (not an XML name) is left out.
        if (underscore) element.shapeAttributes.set(name.toUtf8(), value.toUtf8());
        else element.attributes.set(name.toUtf8(), value.toUtf8());
    }
}

svg::Point TsDrawGraphSVGPainter::toImagePoint(const TsGePoint2d& p) const {
    // With a height of 100, the point (10.7, 30.5) gives y = 69.5 and lands on pixel (10, 69).
    // Without a document the height counts as 0, so y merely changes sign.
    double h = m_document ? static_cast<double>(m_document->height()) : 0.0;
    return svg::Point{truncToInt(p.x), truncToInt(h - p.y)};
}

std::vector<svg::Point> TsDrawGraphSVGPainter::toImagePoints(const TsGePoint2dArray& points) const {
    std::vector<svg::Point> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back(toImagePoint(p));
    return out;
}

// Callers must have tested m_document, because it is dereferenced here unchecked. The attributes
// go on first, so that the shape already carries them when it is added.
void TsDrawGraphSVGPainter::addShape(svg::Shape& shape, const TsDrawGraphExportTraits* traits) {
    applyTraitAttributes(shape, traits, false);
    m_document->add(shape);
}

void TsDrawGraphSVGPainter::beginGroup(const TsDrawGraphNode*, const TsDrawGraphExportTraits* traits) {
    if (!m_document) return;
    auto g = m_document->openGroup();
    applyTraitAttributes(*g, traits, true);
    if (!traits) return;
    // Both settings are optional: where the traits give no value, the group keeps what openGroup
    // gave it.
    if (auto force = traits->forceGroup()) g->forceGroup = *force;
    if (auto color = traits->color()) g->stroke = svg::Stroke(1, colorFrom(*color), false);
}

void TsDrawGraphSVGPainter::endGroup(const TsDrawGraphNode*, const TsDrawGraphExportTraits*) {
    if (!m_document) return;
    auto g = m_document->closeGroup();
    if (!g) return;
    // Optimising has to come before the add, which moves the group away and leaves g empty.
    if (!m_document->options().disableGroupOptimization) g->optimize(m_document->options());
    m_document->add(std::move(g));
}

void TsDrawGraphSVGPainter::line(const TsGePoint2d& start, const TsGePoint2d& end,
                                 const TsDrawGraphExportTraits* traits) {
    if (!m_document) return;
    svg::Point a = toImagePoint(start), b = toImagePoint(end);
    svg::Line l(a.x, a.y, b.x, b.y);
    addShape(l, traits);
}

void TsDrawGraphSVGPainter::polyline(const TsGePoint2dArray& points, const TsDrawGraphExportTraits* traits) {
    if (!m_document) return;
    svg::Polyline p(toImagePoints(points));
    // Thinning runs after the rounding to pixels, so vertices that only fall into line once
    // rounded are dropped too.
    simplify(p);
    addShape(p, traits);
}

void TsDrawGraphSVGPainter::point(const TsGePoint2d& point, const TsDrawGraphExportTraits* traits) {
    if (!m_document) return;
    svg::Point a = toImagePoint(point);
    // A single point is drawn as a dash one pixel long, for example from x = 5 to x = 6. The test
    // keeps a.x + 1 from overflowing at the largest integer.
    svg::Point b{a.x == std::numeric_limits<std::int32_t>::max() ? a.x : a.x + 1, a.y};
    if (b == a) a.x -= 1;  // still a one-pixel dash at the right edge of the number range
    svg::Polyline p({a, b});
    addShape(p, traits);
}

void TsDrawGraphSVGPainter::circle(const TsGePoint2d& center, double radius, const TsDrawGraphExportTraits* traits) {
    if (!m_document) return;
    // The test works on the truncated radius, so a circle of radius 0.9 is left out as well.
    std::int32_t r = truncToInt(radius);
    if (r <= 0) return;  // a radius of zero or less draws nothing (a negative one is an SVG error)
    svg::Point c = toImagePoint(center);
    svg::Circle e(c.x, c.y, r);
    addShape(e, traits);
}

void TsDrawGraphSVGPainter::circularArc(const TsGePoint2d& center, double radius, double rotation,
                                        double startAngle, double endAngle, const TsDrawGraphExportTraits* traits) {
    // A circle looks the same however it is turned, so the rotation is dropped for a full turn.
    // Both targets test m_document themselves.
    if (isFullTurn(startAngle, endAngle)) circle(center, radius, traits);
    else ellipticalArc(center, radius, radius, rotation, startAngle, endAngle, traits);
}

void TsDrawGraphSVGPainter::ellipse(const TsGePoint2d& center, double majorRadius, double minorRadius,
                                    double rotation, const TsDrawGraphExportTraits* traits) {
    if (!m_document) return;
    std::int32_t rx = truncToInt(majorRadius), ry = truncToInt(minorRadius);
    if (rx <= 0 || ry <= 0) return;
    svg::Point c = toImagePoint(center);
    svg::Ellipse e(c.x, c.y, rx, ry);
    // The turn is about the ellipse's own centre in pixels, so the centre stays where it is.
    e.transform.commands.push_back(svg::RotateCommand{rotationDegrees(rotation), c.x, c.y});
    addShape(e, traits);
}

void TsDrawGraphSVGPainter::ellipticalArc(const TsGePoint2d& center, double majorRadius, double minorRadius,
                                          double rotation, double startAngle, double endAngle,
                                          const TsDrawGraphExportTraits* traits) {
    if (!m_document) return;
    TsGeVector2d u = TsGeVector2d::kXAxis, v = TsGeVector2d::kYAxis;
    u.rotateBy(rotation);
    v.rotateBy(rotation);
    u.normalize();
    v.normalize();
    // Gives the point at parameter a on the ellipse in drawing units, with u and v as its turned
    // major and minor axes. It uses the untruncated radii, so only the finished point is rounded.
    auto at = [&](double a) {
        return center + u * (majorRadius * std::cos(a)) + v * (minorRadius * std::sin(a));
    };
    if (isFullTurn(startAngle, endAngle)) {
        ellipse(center, majorRadius, minorRadius, rotation, traits);
        return;
    }
    const std::int32_t rx = truncToInt(majorRadius), ry = truncToInt(minorRadius);
    const std::int32_t degrees = rotationDegrees(rotation);
    // The end points are taken at the negated angles, so a growing angle runs clockwise on the
    // screen, which is the direction a set SVG sweep flag means. From 0 to pi/2 without rotation,
    // the arc goes from the right of the centre to below it.
    const bool sweep = startAngle < endAngle;
    svg::Path path;
    path.moveTo(toImagePoint(at(-startAngle)));
    if (std::fabs(endAngle - startAngle) > kPi) {
        // Over a half turn: in two commands through the arc's middle, each under a half turn. The two
        // ends of a long arc lie close together, and rounded to pixels they no longer say on which
        // side of the centre the arc runs (or, on one pixel, that it runs at all).
        const double middle = (startAngle + endAngle) / 2;
        // For angles from 0 to 3pi/2 the middle is 3pi/4, and each command covers 135 degrees. The
        // large-arc flag can therefore stay false in both.
        path.arcTo(rx, ry, degrees, false, sweep, toImagePoint(at(-middle)));
        path.arcTo(rx, ry, degrees, false, sweep, toImagePoint(at(-endAngle)));
        path.commands.back()->continues = true;
    } else {
        // Longer sweeps went into the branch above, so the large-arc flag is set here only for a
        // sweep of exactly kPi.
        path.arcTo(rx, ry, degrees, std::fabs(endAngle - startAngle) >= kPi, sweep, toImagePoint(at(-endAngle)));
    }
    addShape(path, traits);
}

void TsDrawGraphSVGPainter::nurbCurve(int degree, const TsGeKnotVector& knots, const TsGePoint2dArray& controlPoints,
                                      const TsGeDoubleArray& weights, bool periodic,
                                      const TsDrawGraphExportTraits* traits) {
    TsGeNurbCurve2d curve(degree, knots, controlPoints, weights, periodic);
    TsGePoint2dArray samples;
    // The samples go through polyline, so those that fall on one pixel or into a straight run
    // after rounding are thinned out again.
    curve.getSamplePoints(128, samples);
    polyline(samples, traits);
}

void TsDrawGraphSVGPainter::text(const TsGePoint2dArray&, const TsGeVector2d&, const TsString&, const TsGiTextStyle*,
                                 const TsDrawGraphExportTraits*) {}

void TsDrawGraphSVGPainter::simplify(svg::Polyline& polyline) {
    const auto n = static_cast<Eigen::Index>(polyline.points.size());
    if (n == 0) return;
    Eigen::MatrixXd rows(n, 3);
    for (Eigen::Index i = 0; i < n; ++i) {
        const auto& p = polyline.points[static_cast<size_t>(i)];
        rows(i, 0) = p.x;
        rows(i, 1) = p.y;
        rows(i, 2) = 0.0;
    }
    std::vector<int> keep = markKeptVertices(rows, 0.0);
    Eigen::MatrixXd kept = selectKeptVertices(rows, keep);
    std::vector<svg::Point> out;
    out.reserve(static_cast<size_t>(kept.rows()));
    // The coordinates began as 32-bit integers, which a double holds exactly, so the conversion
    // back changes nothing.
    for (Eigen::Index i = 0; i < kept.rows(); ++i) out.push_back(svg::Point{truncToInt(kept(i, 0)), truncToInt(kept(i, 1))});
    polyline.points.swap(out);
}

std::vector<int> TsDrawGraphSVGPainter::markKeptVertices(const Eigen::MatrixXd& rows, double tolerance) {
    std::vector<int> keep(static_cast<size_t>(rows.rows()), 0);
    reducePolylineVertices(rows, keep, tolerance);
    return keep;
}

// Works through index pairs from a queue instead of recursing, so a long polyline cannot exhaust
// the call stack. It only ever sets marks in keep, which must have one entry per row; otherwise
// the call returns without touching it.
void TsDrawGraphSVGPainter::reducePolylineVertices(const Eigen::MatrixXd& rows, std::vector<int>& keep,
                                                   double tolerance) {
    const Eigen::Index n = rows.rows();
    if (n == 0 || keep.size() != static_cast<size_t>(n)) return;
    std::deque<std::pair<Eigen::Index, Eigen::Index>> queue{{0, n - 1}};
    while (!queue.empty()) {
        auto [f, l] = queue.front();
        queue.pop_front();
        // Both ends of a span are kept, so the first and last vertices survive even when they
        // coincide. A single vertex gives the pair (0, 0) and is kept as well.
        keep[static_cast<size_t>(f)] = keep[static_cast<size_t>(l)] = 1;
        if (l - f <= 1) continue;
        Eigen::RowVector3d a = rows.row(f), b = rows.row(l);
        Eigen::RowVector3d d = b - a;
        double len = d.dot(d);
        // On a closed polyline both ends can be the same point, which makes len 0 and k infinite.
        // Then t is 0 for every vertex, the first branch below is taken, and k goes unused.
        double k = 1.0 / len;
        double maxD = 0.0;
        Eigen::Index idx = f;
        for (Eigen::Index i = f + 1; i < l; ++i) {
            Eigen::RowVector3d p = rows.row(i);
            double t = (p - a).dot(d);
            double dist;
            if (t <= 0) dist = (p - a).squaredNorm();
            else if (t >= len) dist = (p - b).squaredNorm();
            else dist = (a + (t * k) * d - p).squaredNorm();
            if (dist > maxD) {
                maxD = dist;
                idx = i;
            }
        }
        // Distances are squared, hence the squared tolerance. For (0,0), (5,1), (10,0) the middle
        // vertex has distance 1, so at tolerance 0 the span splits there; with (5,0) the distance
        // is 0 and the vertex is dropped. A split index lies strictly inside the span, so spans
        // shrink and the loop ends.
        if (!(tolerance * tolerance >= maxD)) {
            queue.emplace_back(f, idx);
            queue.emplace_back(idx, l);
        }
    }
}

Eigen::MatrixXd TsDrawGraphSVGPainter::selectKeptVertices(const Eigen::MatrixXd& rows, const std::vector<int>& keep) {
    Eigen::Index count = 0;
    // The result is sized from the marks and filled from the rows, so keep must have exactly one
    // entry per row.
    for (int k : keep) count += k != 0;
    Eigen::MatrixXd out(count, rows.cols());
    Eigen::Index j = 0;
    for (Eigen::Index i = 0; i < rows.rows() && i < static_cast<Eigen::Index>(keep.size()); ++i)
        if (keep[static_cast<size_t>(i)]) out.row(j++) = rows.row(i);
    return out;
}

}  // namespace TSDG
