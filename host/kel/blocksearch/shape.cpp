/*
 * Turns an SVG drawing into a coarse bit grid that can be compared with another by counting cells.
 * tsBlockShapeReadSvg parses the XML, and walk collects the elements it knows as runs of points,
 * with curves sampled and the transforms on the way down applied. tsBlockShapeGridOf then fits the
 * runs into the grid by their common bounds and marks the cells that the lines between the points
 * pass through. As the fit follows the bounds, moving or evenly scaling a drawing leaves its grid
 * the same apart from rounding, while rotating or mirroring it can change the grid.
 */
#include "host/kel/blocksearch/shape.h"

#include "host/pal/fs.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

// ---- grid ----

void TsBlockShapeGrid::set(int column, int row) {
    // A cell outside the grid is dropped without telling the caller; the check also keeps the word
    // index below inside the array.
    if (column < 0 || row < 0 || column >= kTsBlockShapeGridSide || row >= kTsBlockShapeGridSide) return;
    // Cells are numbered row by row: with a side of 32, column 3 of row 2 is cell 67, which is bit
    // 3 of word 1. test() must use the same numbering.
    int cell = row * kTsBlockShapeGridSide + column;
    m_words[static_cast<size_t>(cell / 64)] |= std::uint64_t(1) << (cell % 64);
}

bool TsBlockShapeGrid::test(int column, int row) const {
    if (column < 0 || row < 0 || column >= kTsBlockShapeGridSide || row >= kTsBlockShapeGridSide) return false;
    int cell = row * kTsBlockShapeGridSide + column;
    return (m_words[static_cast<size_t>(cell / 64)] >> (cell % 64)) & 1;
}

int TsBlockShapeGrid::count() const {
    int n = 0;
    for (std::uint64_t w : m_words) n += std::popcount(w);
    return n;
}

int TsBlockShapeGrid::commonCount(const TsBlockShapeGrid& other) const {
    int n = 0;
    for (size_t i = 0; i < m_words.size(); ++i) n += std::popcount(m_words[i] & other.m_words[i]);
    return n;
}

// This is 0 only when both grids are empty, a case that tsBlockShapeDistance rules out before it
// divides by it.
int TsBlockShapeGrid::unionCount(const TsBlockShapeGrid& other) const {
    int n = 0;
    for (size_t i = 0; i < m_words.size(); ++i) n += std::popcount(m_words[i] | other.m_words[i]);
    return n;
}

std::string TsBlockShapeGrid::bytes() const {
    std::string out(kTsBlockShapeGridBytes, '\0');
    // Byte k holds cells 8k to 8k + 7 with the lowest cell in the lowest bit. Shifting instead of
    // copying memory makes the text independent of the machine's byte order; cell 67 alone gives
    // byte 8 the value 0x08.
    for (size_t k = 0; k < out.size(); ++k) out[k] = static_cast<char>((m_words[k / 8] >> (8 * (k % 8))) & 0xFF);
    return out;
}

bool TsBlockShapeGrid::setBytes(std::string_view bytes) {
    // Only the exact length that bytes() produces is taken; otherwise the grid keeps its old
    // cells.
    if (bytes.size() != kTsBlockShapeGridBytes) return false;
    std::array<std::uint64_t, 16> words{};
    // Reverses the shifts of bytes(). The step through unsigned char keeps a byte from 0x80 up
    // from being sign-extended across the rest of the word.
    for (size_t k = 0; k < bytes.size(); ++k)
        words[k / 8] |= std::uint64_t(static_cast<unsigned char>(bytes[k])) << (8 * (k % 8));
    m_words = words;
    return true;
}

std::string tsBlockShapeFnv1a64(std::string_view bytes) {
    // The hash takes each byte in by XOR before it multiplies, and the product wraps modulo 2^64
    // as unsigned arithmetic does. Empty input leaves the start value and so gives
    // "cbf29ce484222325".
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Filled from the last digit backwards, so leading zeros stay and the text always has 16
    // characters.
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<size_t>(i)] = digits[h & 0xF];
    return out;
}

// Equal grids give equal codes, but as this is a hash, equal codes alone do not prove equal grids.
std::string TsBlockShapeGrid::code() const { return tsBlockShapeFnv1a64(bytes()); }

namespace {

int cellOf(double g) {
    // Written as a negation so that a NaN also lands in cell 0 instead of reaching the cast.
    if (!(g > 0)) return 0;
    // The far border belongs to the last cell: with a side of 32, both 31.5 and 32.0 give 31.
    if (g >= kTsBlockShapeGridSide) return kTsBlockShapeGridSide - 1;
    return static_cast<int>(g);
}

// Every cell the segment between two grid points (in [0, 32]) passes through, walked cell by cell.
void markSegment(TsBlockShapeGrid& grid, double x0, double y0, double x1, double y1) {
    int cx = cellOf(x0), cy = cellOf(y0);
    const int ex = cellOf(x1), ey = cellOf(y1);
    grid.set(cx, cy);
    const double dx = x1 - x0, dy = y1 - y0;
    const double inf = std::numeric_limits<double>::infinity();
    const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0), sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    // tMaxX and tMaxY tell at which fraction of the segment the next vertical or horizontal cell
    // border is met; an axis without movement never meets one. From (0.5, 0.5) to (2.5, 0.5) the
    // first border is at 0.5 / 2 = 0.25.
    double tMaxX = sx > 0 ? (cx + 1 - x0) / dx : (sx < 0 ? (cx - x0) / dx : inf);
    double tMaxY = sy > 0 ? (cy + 1 - y0) / dy : (sy < 0 ? (cy - y0) / dy : inf);
    // The fraction between two borders of the same kind. In the example it is 0.5, so borders are
    // met at 0.25 and 0.75 and columns 0, 1 and 2 are marked.
    const double tDeltaX = sx ? 1.0 / std::fabs(dx) : inf, tDeltaY = sy ? 1.0 / std::fabs(dy) : inf;
    // A segment crosses at most 2 * 32 cell borders; the bound keeps rounding from walking on.
    for (int steps = 0; (cx != ex || cy != ey) && steps < 4 * kTsBlockShapeGridSide; ++steps) {
        // The next border lies past the segment's end, which can happen when rounding makes the
        // walk miss the end cell.
        if (std::min(tMaxX, tMaxY) > 1.0) break;
        if (tMaxX < tMaxY) {
            cx += sx;
            tMaxX += tDeltaX;
        } else if (tMaxY < tMaxX) {
            cy += sy;
            tMaxY += tDeltaY;
        } else {  // through a corner: the diagonal neighbour
            cx += sx;
            cy += sy;
            tMaxX += tDeltaX;
            tMaxY += tDeltaY;
        }
        // Keeps a step at the outer border inside the grid, where the last cell also owns the
        // border itself.
        cx = std::clamp(cx, 0, kTsBlockShapeGridSide - 1);
        cy = std::clamp(cy, 0, kTsBlockShapeGridSide - 1);
        grid.set(cx, cy);
    }
    // Marks the end cell even when the walk stopped before it got there.
    grid.set(ex, ey);
}

}  // namespace

TsBlockShapeGrid tsBlockShapeGridOf(const std::vector<TsBlockShapeRun>& runs) {
    TsBlockShapeGrid grid;
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    bool any = false;
    for (const TsBlockShapeRun& run : runs)
        for (const TsBlockShapePoint& p : run) {
            // Points that are not finite are left out of the bounds here and of the drawing below;
            // one of them in the bounds would spoil the scale for the whole block.
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            any = true;
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    if (!any) return grid;
    // One side for both axes keeps the proportions, and the shorter axis is centred. Bounds from
    // (0, 0) to (200, 100) have side 200, so on a grid of 32 the corner (0, 0) goes to (0, 8) and
    // (200, 100) goes to (32, 24).
    const double side = std::max(maxX - minX, maxY - minY);
    const double midX = minX + (maxX - minX) / 2, midY = minY + (maxY - minY) / 2;
    // A drawing of a single spot, or one whose extent overflows to infinity, has no usable scale;
    // its points all go to the middle, (16, 16) on a grid of 32.
    const bool sized = side > 0 && std::isfinite(side);
    auto toGrid = [&](const TsBlockShapePoint& p, double& gx, double& gy) {
        double u = sized ? (p.x - midX) / side + 0.5 : 0.5;
        double v = sized ? (p.y - midY) / side + 0.5 : 0.5;
        gx = std::clamp(u, 0.0, 1.0) * kTsBlockShapeGridSide;
        gy = std::clamp(v, 0.0, 1.0) * kTsBlockShapeGridSide;
    };
    for (const TsBlockShapeRun& run : runs) {
        bool have = false;
        double px = 0, py = 0;
        for (const TsBlockShapePoint& p : run) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            double gx, gy;
            toGrid(p, gx, gy);
            // The first point marks its own cell, so a run of one point still shows. A point
            // skipped as not finite does not end the run: its neighbours are joined directly.
            if (have) markSegment(grid, px, py, gx, gy);
            else grid.set(cellOf(gx), cellOf(gy));
            px = gx;
            py = gy;
            have = true;
        }
    }
    return grid;
}

// ---- SVG ----

namespace {

// a c e / b d f: x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
    // The defaults are the identity, so an element without a transform needs no special case.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Affine then(const Affine& inner) const {  // this * inner: inner applies first
        // Translating by (10, 0) and then calling then() with a scale of 2 gives a = 2 and e = 10,
        // so x = 1 is scaled to 2 first and then moved to 12.
        return {a * inner.a + c * inner.b, b * inner.a + d * inner.b, a * inner.c + c * inner.d,
                b * inner.c + d * inner.d, a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
    }
    TsBlockShapePoint apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
};

constexpr double kDegrees = std::numbers::pi / 180.0;

// Reads SVG attribute text from front to back. It only views the text, so the string behind it has
// to outlive the scanner.
class Scanner {
public:
    explicit Scanner(std::string_view s) : m_s(s) {}
    void skipBlanks() {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\n' || m_s[m_i] == '\r')) ++m_i;
    }
    void skipSeparators() {
        skipBlanks();
        if (m_i < m_s.size() && m_s[m_i] == ',') ++m_i;
        skipBlanks();
    }
    bool atEnd() {
        skipBlanks();
        return m_i >= m_s.size();
    }
    char peek() {
        skipBlanks();
        // NUL stands for the end; it is no letter, digit or bracket, so the callers' tests all
        // fail on it.
        return m_i < m_s.size() ? m_s[m_i] : '\0';
    }
    void advance() { ++m_i; }
    bool startsNumber() {
        char c = peek();
        // Looks at one character only: a lone "-" passes here and is then refused by number().
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }
    bool number(double& v) {
        skipSeparators();
        size_t from = m_i;
        // from_chars takes no leading plus sign, while SVG allows one.
        if (from < m_s.size() && m_s[from] == '+') ++from;
        auto r = std::from_chars(m_s.data() + from, m_s.data() + m_s.size(), v);
        // from_chars also accepts "inf" and "nan", hence the finite test. On failure the position
        // stays before the text that could not be read.
        if (r.ec != std::errc() || !std::isfinite(v)) return false;
        m_i = static_cast<size_t>(r.ptr - m_s.data());
        skipSeparators();
        return true;
    }
    // An arc flag: one digit, 0 or 1, that may stand right before the next number.
    bool flag(bool& v) {
        skipSeparators();
        if (m_i >= m_s.size() || (m_s[m_i] != '0' && m_s[m_i] != '1')) return false;
        // Takes exactly one character: the text "01" gives false and then true over two calls,
        // where number() would read it as a single value.
        v = m_s[m_i++] == '1';
        skipSeparators();
        return true;
    }
    bool word(std::string& w) {
        skipSeparators();
        size_t from = m_i;
        while (m_i < m_s.size() && std::isalpha(static_cast<unsigned char>(m_s[m_i]))) ++m_i;
        w.assign(m_s.substr(from, m_i - from));
        // An empty word is what ends the loop in parseTransform, at the end of the text or at a
        // character that is no letter.
        return !w.empty();
    }

private:
    std::string_view m_s;
    size_t m_i = 0;
};

// A transform list; what cannot be read leaves the transform as read so far.
Affine parseTransform(std::string_view text) {
    Affine total;
    Scanner s(text);
    std::string name;
    while (s.word(name)) {
        if (s.peek() != '(') break;
        s.advance();
        double v[6];
        int n = 0;
        while (n < 6 && s.startsNumber() && s.number(v[n])) ++n;
        if (s.peek() != ')') break;
        s.advance();
        Affine m;
        // A function is taken only with a number count that fits it. Any other count or name ends
        // the list, with the functions before it still in force.
        if (name == "matrix" && n == 6) m = {v[0], v[1], v[2], v[3], v[4], v[5]};
        else if (name == "translate" && (n == 1 || n == 2)) m = {1, 0, 0, 1, v[0], n == 2 ? v[1] : 0};
        else if (name == "scale" && (n == 1 || n == 2)) m = {v[0], 0, 0, n == 2 ? v[1] : v[0], 0, 0};
        else if (name == "rotate" && (n == 1 || n == 3)) {
            double r = v[0] * kDegrees, co = std::cos(r), si = std::sin(r);
            Affine rot{co, si, -si, co, 0, 0};
            // Moves the centre to the origin, turns, and moves it back: rotate(90 10 10) takes
            // (20, 10) to (10, 0), then (0, 10), then (10, 20).
            if (n == 3) m = Affine{1, 0, 0, 1, v[1], v[2]}.then(rot).then(Affine{1, 0, 0, 1, -v[1], -v[2]});
            else m = rot;
        } else if (name == "skewX" && n == 1) m = {1, 0, std::tan(v[0] * kDegrees), 1, 0, 0};
        else if (name == "skewY" && n == 1) m = {1, std::tan(v[0] * kDegrees), 0, 1, 0, 0};
        else break;
        // The function further right in the list applies first, so each new one goes in as the
        // inner transform.
        total = total.then(m);
    }
    return total;
}

std::string attr(xmlNode* node, const char* name) {
    // libxml2 returns an allocated copy that the caller has to free, so it is copied into a string
    // first. A missing attribute and an empty one look the same to the callers.
    xmlChar* v = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!v) return std::string();
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

double numberAttr(xmlNode* node, const char* name, bool& ok) {
    std::string s = attr(node, name);
    if (s.empty()) return 0;  // an absent coordinate is 0
    Scanner sc(s);
    double v = 0;
    // ok is only ever set to false, so one flag can gather the outcome of several attributes. Text
    // after the number is ignored: "10px" reads as 10.
    if (!sc.number(v)) ok = false;
    return v;
}

void ellipseRun(const Affine& m, double cx, double cy, double rx, double ry, std::vector<TsBlockShapeRun>& runs) {
    TsBlockShapeRun run;
    for (int i = 0; i < kTsBlockShapeCurveSamples; ++i) {
        // Dividing by one less than the sample count puts the last sample at the full turn, which
        // closes the curve without an extra point.
        double t = 2 * std::numbers::pi * i / (kTsBlockShapeCurveSamples - 1);
        run.push_back(m.apply(cx + rx * std::cos(t), cy + ry * std::sin(t)));
    }
    runs.push_back(std::move(run));
}

std::vector<TsBlockShapePoint> pointList(std::string_view text) {
    std::vector<TsBlockShapePoint> pts;
    Scanner s(text);
    double x, y;
    while (s.startsNumber() && s.number(x) && s.number(y)) pts.push_back({x, y});
    return pts;
}

// The arc of an SVG path from p0 to p1, as samples after p0 (endpoint to centre parameterisation).
void arcSamples(double x0, double y0, double rx, double ry, double phiDeg, bool large, bool sweep, double x1,
                double y1, std::vector<TsBlockShapePoint>& out) {
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // An arc between equal points draws nothing, and with a radius of zero it is a straight line;
    // dividing by the radii below would not work for that one.
    if ((x0 == x1 && y0 == y1)) return;
    if (rx == 0 || ry == 0) {
        out.push_back({x1, y1});
        return;
    }
    const double phi = std::fmod(phiDeg, 360.0) * kDegrees, co = std::cos(phi), si = std::sin(phi);
    const double dx = (x0 - x1) / 2, dy = (y0 - y1) / 2;
    // Half the distance between the end points, turned into the axes of the ellipse.
    const double x1p = co * dx + si * dy, y1p = -si * dx + co * dy;
    double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // Radii too small to span both points are enlarged until they just do. From (0, 0) to (10, 0)
    // with both radii 1, lambda is 25, so the radii become 5 and the centre is (5, 0).
    if (lambda > 1) {
        double k = std::sqrt(lambda);
        rx *= k;
        ry *= k;
    }
    double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // After such an enlargement the numerator is zero in theory and may round to just below it, so
    // it is held at 0 before the root is taken.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Two ellipses of these radii pass through both points; the sign chooses the centre that fits
    // the two flags.
    if (large == sweep) coef = -coef;
    const double cxp = coef * rx * y1p / ry, cyp = -coef * ry * x1p / rx;
    const double cx = co * cxp - si * cyp + (x0 + x1) / 2, cy = si * cxp + co * cyp + (y0 + y1) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry, vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const double theta1 = angle(1, 0, ux, uy);
    double delta = angle(ux, uy, vx, vy);
    // atan2 gives the turn between -pi and pi. A full turn is added or taken away so that its sign
    // follows the sweep flag: positive with it, negative without.
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    for (int i = 1; i < kTsBlockShapeCurveSamples; ++i) {
        double t = theta1 + delta * i / (kTsBlockShapeCurveSamples - 1);
        double ex = rx * std::cos(t), ey = ry * std::sin(t);
        out.push_back({co * ex - si * ey + cx, si * ex + co * ey + cy});
    }
    // Replaces the last sample by the exact end point, so rounding leaves no gap to the segment
    // that follows.
    out.back() = {x1, y1};
}

void pathRuns(const Affine& m, std::string_view d, std::vector<TsBlockShapeRun>& runs) {
    Scanner s(d);
    std::vector<TsBlockShapePoint> run;  // in the path's own coordinates
    // The current point and the start of the subpath outlive each run, because a segment after a
    // close goes on from there without a new move.
    double cx = 0, cy = 0, startX = 0, startY = 0;
    // Transforms the finished run and hands it over. It is a no-op on an empty run, so the paths
    // out of this function can all call it.
    auto flush = [&] {
        if (run.size() >= 1) {
            TsBlockShapeRun out;
            for (const auto& p : run) out.push_back(m.apply(p.x, p.y));
            runs.push_back(std::move(out));
        }
        run.clear();
    };
    char command = 0;
    while (!s.atEnd()) {
        char c = s.peek();
        if (std::isalpha(static_cast<unsigned char>(c))) {
            command = c;
            s.advance();
        } else if (!command || command == 'Z' || command == 'z' || !s.startsNumber()) {
            // A number may repeat the last command, but not before there is one and not after a
            // close, which takes no numbers. Leaving here also keeps the loop from standing still
            // on a character it cannot use.
            break;
        }
        const bool rel = std::islower(static_cast<unsigned char>(command));
        switch (command) {
        case 'M': case 'm': {
            double x, y;
            // When a number is missing, the path ends at this point and what was drawn before is
            // still kept. The other commands do the same.
            if (!s.number(x) || !s.number(y)) return flush();
            flush();
            cx = rel ? cx + x : x;
            cy = rel ? cy + y : y;
            startX = cx;
            startY = cy;
            run.push_back({cx, cy});
            command = rel ? 'l' : 'L';  // further pairs are lines
            break;
        }
        case 'L': case 'l': {
            double x, y;
            if (!s.number(x) || !s.number(y)) return flush();
            // After a close the run is empty, so it is begun again at the current point; otherwise
            // the line from there would be lost.
            if (run.empty()) run.push_back({cx, cy});
            cx = rel ? cx + x : x;
            cy = rel ? cy + y : y;
            run.push_back({cx, cy});
            break;
        }
        case 'H': case 'h': case 'V': case 'v': {
            double v;
            if (!s.number(v)) return flush();
            if (run.empty()) run.push_back({cx, cy});
            if (command == 'H' || command == 'h') cx = rel ? cx + v : v;
            else cy = rel ? cy + v : v;
            run.push_back({cx, cy});
            break;
        }
        case 'A': case 'a': {
            double rx, ry, rot, x, y;
            bool large, sweep;
            // The flags must go through flag() and in this order, since they may be written
            // without a gap before the next number.
            if (!s.number(rx) || !s.number(ry) || !s.number(rot) || !s.flag(large) || !s.flag(sweep) || !s.number(x) ||
                !s.number(y))
                return flush();
            if (run.empty()) run.push_back({cx, cy});
            double nx = rel ? cx + x : x, ny = rel ? cy + y : y;
            arcSamples(cx, cy, rx, ry, rot, large, sweep, nx, ny, run);
            cx = nx;
            cy = ny;
            break;
        }
        case 'Z': case 'z':
            // Closing returns to the start of the subpath, and the current point goes there too,
            // so a relative command that follows counts from the start.
            if (!run.empty()) run.push_back({startX, startY});
            flush();
            cx = startX;
            cy = startY;
            break;
        default:  // a command this reader does not take: the path ends here
            return flush();
        }
    }
    flush();
}

bool isSvgElement(xmlNode* n, const char* name) {
    if (n->type != XML_ELEMENT_NODE || !xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name))) return false;
    // An element without a namespace is accepted like one in the SVG namespace; the same name in a
    // foreign namespace is not.
    return !n->ns || xmlStrEqual(n->ns->href, reinterpret_cast<const xmlChar*>("http://www.w3.org/2000/svg"));
}

void walk(xmlNode* parent, const Affine& outer, int depth, std::vector<TsBlockShapeRun>& runs) {
    for (xmlNode* n = parent->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        Affine m = outer;
        std::string t = attr(n, "transform");
        // The element's own transform applies first, then those of its ancestors. It is built
        // afresh for each child, so siblings do not affect each other.
        if (!t.empty()) m = outer.then(parseTransform(t));
        bool ok = true;
        if (isSvgElement(n, "g") || isSvgElement(n, "svg")) {
            // Bounds the recursion; the content of groups nested deeper than this is left out.
            // Elements not named in this chain are passed over with all they contain.
            if (depth < 256) walk(n, m, depth + 1, runs);
        } else if (isSvgElement(n, "line")) {
            double x1 = numberAttr(n, "x1", ok), y1 = numberAttr(n, "y1", ok);
            double x2 = numberAttr(n, "x2", ok), y2 = numberAttr(n, "y2", ok);
            // A coordinate that cannot be read drops the whole element, not just the point.
            if (ok) runs.push_back({m.apply(x1, y1), m.apply(x2, y2)});
        } else if (isSvgElement(n, "polyline") || isSvgElement(n, "polygon")) {
            // The string from attr() lives until the call is over, which is long enough because
            // pointList returns points of its own.
            std::vector<TsBlockShapePoint> pts = pointList(attr(n, "points"));
            if (pts.empty()) continue;
            // A polygon is closed by repeating its first point; a polyline stays open.
            if (isSvgElement(n, "polygon")) pts.push_back(pts.front());
            TsBlockShapeRun run;
            for (const auto& p : pts) run.push_back(m.apply(p.x, p.y));
            runs.push_back(std::move(run));
        } else if (isSvgElement(n, "circle")) {
            double cx = numberAttr(n, "cx", ok), cy = numberAttr(n, "cy", ok), r = numberAttr(n, "r", ok);
            if (ok && r > 0) ellipseRun(m, cx, cy, r, r, runs);
        } else if (isSvgElement(n, "ellipse")) {
            double cx = numberAttr(n, "cx", ok), cy = numberAttr(n, "cy", ok);
            double rx = numberAttr(n, "rx", ok), ry = numberAttr(n, "ry", ok);
            if (ok && rx > 0 && ry > 0) ellipseRun(m, cx, cy, rx, ry, runs);
        } else if (isSvgElement(n, "path")) {
            pathRuns(m, attr(n, "d"), runs);
        }
    }
}

// Nothing outside the bytes is ever read: no DTD, no external entity, no network.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// Frees the parsed tree on each way out of tsBlockShapeReadSvg, including the early error returns.
struct Document {
    xmlDocPtr doc = nullptr;
    ~Document() {
        if (doc) xmlFreeDoc(doc);
    }
};

}  // namespace

bool tsBlockShapeReadSvg(std::string_view bytes, std::vector<TsBlockShapeRun>& runs, TsString& error) {
    runs.clear();
    // Has to come before the cast to int at the parser call, so the limit must stay within the
    // range of int.
    if (bytes.size() > kTsBlockShapeMaxSvgBytes) {
        error = u"the file is too large";
        return false;
    }
    // Runs once, on the first call, and C++ makes other threads wait until it is done. The entity
    // loader is a setting of the whole process, so it also holds for other code that uses libxml2
    // there.
    static const bool initialised = [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(&refuseExternalEntity);
        return true;
    }();
    (void)initialised;
    Document d;
    d.doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "block.svg", nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!d.doc) {
        error = u"it is no well-formed XML";
        return false;
    }
    if (xmlDtdPtr dtd = d.doc->intSubset) {
        // A document type alone is accepted, but declaring any general or parameter entity in it
        // is not.
        if (dtd->entities || dtd->pentities) {
            error = u"it declares entities";
            return false;
        }
    }
    xmlNode* root = xmlDocGetRootElement(d.doc);
    if (!root || !isSvgElement(root, "svg")) {
        error = u"its root is no svg element";
        return false;
    }
    Affine m;
    std::string t = attr(root, "transform");
    if (!t.empty()) m = parseTransform(t);
    // The root's size and viewBox are not read: tsBlockShapeGridOf scales the runs by their own
    // bounds anyway. The runs may be empty and the reading still counts as a success.
    walk(root, m, 0, runs);
    return true;
}

bool tsBlockSearchReadFile(const TsString& path, std::size_t maxBytes, std::string& bytes, TsString& error) {
    int err = 0;
    if (tsPalReadFile(path, bytes, maxBytes, &err)) return true;
    // Two error numbers get a text of their own because the system's wording would not say what is
    // wrong with the file; others use the system's message.
    error = err == EFBIG ? TsString(u"the file is too large")
            : err == EINVAL ? TsString(u"it is no regular file")
                            : TsString(std::string_view(std::strerror(err)));
    return false;
}

bool tsBlockShapeReadSvgFile(const TsString& path, std::vector<TsBlockShapeRun>& runs, TsString& error) {
    std::string bytes;
    if (!tsBlockSearchReadFile(path, kTsBlockShapeMaxSvgBytes, bytes, error)) {
        // Leaves no runs of an earlier file behind, as tsBlockShapeReadSvg does for its own
        // failures.
        runs.clear();
        return false;
    }
    return tsBlockShapeReadSvg(bytes, runs, error);
}
