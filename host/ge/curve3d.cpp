/*
 * Evaluates, measures, splits and intersects segments, circular and elliptical arcs, polylines and
 * NURBS curves in space. The base class works numerically from evalPoint, evalDeriv and
 * breakParams, taking the curve as smooth between two breaks; the curve kinds replace its methods
 * where a direct formula exists. An intersection usually turns the segment and the viewing
 * direction into a plane, lets planeRoots find where the curve meets it, and drops the points
 * beyond the segment. Arcs and ellipses keep start <= end with at most one turn between them,
 * which their box and root code relies on.
 */
#include "host/ge/curve3d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Five-point Gauss-Legendre rule on [a, b].
double gauss5(const std::function<double(double)>& f, double a, double b) {
    static const double x[5] = {0.0, 0.5384693101056831, -0.5384693101056831, 0.9061798459386640,
                                -0.9061798459386640};
    static const double w[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665, 0.2369268850561891,
                                0.2369268850561891};
    // The abscissas belong to [-1, 1]; m + h * x maps them into [a, b], and the sum is scaled by
    // the half width h. On [0, 2] the middle sample falls at 1 and the outer ones near 0.094 and
    // 1.906.
    double h = (b - a) * 0.5, m = (a + b) * 0.5, s = 0;
    for (int i = 0; i < 5; ++i) s += w[i] * f(m + h * x[i]);
    return s * h;
}

// Refines whole, the estimate the caller already has for [a, b]. The two halves are estimated anew
// and their sum is accepted when it differs from whole by at most tol. Otherwise the halves go on
// with half the tolerance each, so that the errors still add up to about tol.
double adaptiveGauss(const std::function<double(double)>& f, double a, double b, double whole, double tol,
                     int depth) {
    double m = (a + b) * 0.5;
    double left = gauss5(f, a, m), right = gauss5(f, m, b);
    // The depth limit ends the recursion when rounding keeps the two estimates further apart than
    // tol.
    if (depth >= 30 || std::fabs(left + right - whole) <= tol) return left + right;
    return adaptiveGauss(f, a, m, left, tol * 0.5, depth + 1) + adaptiveGauss(f, m, b, right, tol * 0.5, depth + 1);
}

double integrate(const std::function<double(double)>& f, double a, double b, double tol) {
    // Eight panels to start with, so that a smooth curve never fools the first error estimate.
    constexpr int kPanels = 8;
    double sum = 0;
    // A panel gets an eighth of the tolerance. The last one ends at b itself, so rounding in the
    // division leaves no sliver out.
    for (int i = 0; i < kPanels; ++i) {
        double lo = a + (b - a) * i / kPanels;
        double hi = i == kPanels - 1 ? b : a + (b - a) * (i + 1) / kPanels;
        sum += adaptiveGauss(f, lo, hi, gauss5(f, lo, hi), tol / kPanels, 0);
    }
    return sum;
}

// The parameter in [start, start + 2*pi) of an angle.
double normalizeFrom(double angle, double start) {
    // fmod keeps the sign of its first argument, so a negative rest moves up one turn: angle -pi/2
    // from start 0 gives 3*pi/2. A tiny negative rest can round up to exactly 2*pi, which the last
    // test sends back to 0 to keep the range half open.
    double d = std::fmod(angle - start, kTwoPi);
    if (d < 0) d += kTwoPi;
    if (d >= kTwoPi) d = 0;
    return start + d;
}

// Solutions in [start, end] of a cos(t) + b sin(t) + c = 0, for the two conics.
void conicRoots(double a, double b, double c, double start, double end, double distTol, double radius,
                std::vector<double>& params) {
    // a cos(t) + b sin(t) equals r cos(t - phi), which leaves cos(t - phi) = q with the solutions
    // phi + d and phi - d. For a = 2, b = 0, c = -1: r = 2, q = 0.5, phi = 0 and d = pi/3, which
    // over [0, 2*pi] gives pi/3 and 5*pi/3.
    double r = std::hypot(a, b);
    // The conic's plane is parallel to the cutting plane. No roots are reported, even when the
    // conic lies in it.
    if (r <= distTol) return;
    double q = -c / r;
    double phi = std::atan2(b, a);
    // The distance tolerance seen as an angle at this radius.
    double angTol = radius > distTol ? distTol / radius : 0.0;
    std::vector<double> cand;
    // The plane misses the conic. A gap within distTol still counts as a touch, at phi or at the
    // point opposite, whichever is nearer the plane.
    if (q > 1.0 || q < -1.0) {
        if (std::fabs(c) - r > distTol) return;
        cand.push_back(q > 0 ? phi : phi + kPi);
    } else {
        double d = std::acos(q);
        cand.push_back(phi + d);
        if (d > 0) cand.push_back(phi - d);
    }
    for (double t : cand) {
        double u = normalizeFrom(t, start);
        // A root just past the end is pulled back to it. One just short of a full turn lies
        // slightly before the start and is moved there; the others are off the arc.
        if (u > end + angTol) {
            if (u >= start + kTwoPi - angTol) u = start;
            else continue;
        }
        params.push_back(std::min(u, end));
    }
}

// start <= end <= start + 2*pi; true when the range had to be turned round (negated).
bool orderAngles(double start, double end, double& outStart, double& outEnd) {
    // Negating both angles restores the order and keeps the sweep: pi/2 to 0 becomes -pi/2 to 0.
    // The caller must mirror its second axis when told so, or the points would change. A range
    // longer than one turn is cut to 2*pi.
    bool flip = end < start;
    if (flip) {
        start = -start;
        end = -end;
    }
    outStart = start;
    outEnd = std::min(end, start + kTwoPi);
    return flip;
}

// Neighbours are compared as points on the curve, not as parameters, so distTol means a distance
// whatever the curve's speed. The lowest parameter of a cluster stays.
void sortUnique(std::vector<double>& params, const TsGeCurve3d& curve, double distTol) {
    std::sort(params.begin(), params.end());
    std::vector<double> out;
    for (double t : params)
        if (out.empty() || curve.evalPoint(out.back()).distanceTo(curve.evalPoint(t)) > distTol) out.push_back(t);
    params.swap(out);
}

TsGeExtents3d boxOf(std::initializer_list<TsGePoint3d> pts) {
    TsGeExtents3d e;
    for (const auto& p : pts) e.addPoint(p);
    return e;
}

}  // namespace

// ---- knot vector ----

double TsGeKnotVector::startParam(int degree) const {
    // The domain starts at the knot with index degree, not at the first knot, and endParam mirrors
    // this from the back. Degree 2 with knots 0 0 0 1 1 1 uses the indexes 2 and 3, so the domain
    // is [0, 1]. An index outside the vector reads 0.
    return degree >= 0 && degree < length() ? m_knots[static_cast<size_t>(degree)] : 0.0;
}

double TsGeKnotVector::endParam(int degree) const {
    int i = length() - degree - 1;
    return i >= 0 && i < length() ? m_knots[static_cast<size_t>(i)] : 0.0;
}

// The comparison is written negated so that a NaN beside another knot fails it too.
bool TsGeKnotVector::isNonDecreasing() const {
    for (size_t i = 1; i < m_knots.size(); ++i)
        if (!(m_knots[i] >= m_knots[i - 1])) return false;
    return true;
}

// ---- the curve family's common numerics ----

std::unique_ptr<TsGeCurve3d> TsGeCurve3d::copyCurve() const {
    // release hands the ownership from copy's pointer to the new one. The unchecked cast requires
    // that copy on a curve returns a curve.
    return std::unique_ptr<TsGeCurve3d>(static_cast<TsGeCurve3d*>(copy().release()));
}

void TsGeCurve3d::getSamplePoints(int n, TsGePoint3dArray& points) const {
    points.clear();
    if (n <= 0) return;
    TsGeInterval iv = interval();
    double lo = iv.lowerBound(), hi = iv.upperBound();
    points.reserve(static_cast<size_t>(n));
    if (n == 1) {
        points.push_back(evalPoint(lo));
        return;
    }
    for (int i = 0; i < n; ++i) {
        // The last sample takes hi itself, so the end point carries no rounding. The division by n
        // - 1 is reached only with n of 2 or more.
        double t = i == n - 1 ? hi : lo + (hi - lo) * i / (n - 1);
        points.push_back(evalPoint(t));
    }
}

// Settles a split at or beyond an end for the getSplitCurves methods: one side becomes a copy of
// the whole curve and the other stays null. False means that t lies inside and the caller must
// cut.
bool TsGeCurve3d::splitOutside(double t, std::unique_ptr<TsGeCurve3d>& before,
                               std::unique_ptr<TsGeCurve3d>& after) const {
    before.reset();
    after.reset();
    TsGeInterval iv = interval();
    if (t <= iv.lowerBound()) {
        after = copyCurve();
        return true;
    }
    if (t >= iv.upperBound()) {
        before = copyCurve();
        return true;
    }
    return false;
}

// One smooth piece by default. An override must return at least two entries that never descend,
// because the loops here walk from one entry to the next.
std::vector<double> TsGeCurve3d::breakParams() const {
    TsGeInterval iv = interval();
    return {iv.lowerBound(), iv.upperBound()};
}

double TsGeCurve3d::length() const {
    TsGeInterval iv = interval();
    return length(iv.lowerBound(), iv.upperBound());
}

// Integrates the speed, the length of the derivative, over the part of each piece between from and
// to. Going piece by piece keeps a jump of the derivative at a break out of the panels. Reversed
// limits give the same length, and a stretch outside the curve adds nothing.
double TsGeCurve3d::length(double from, double to, double tol) const {
    if (from > to) std::swap(from, to);
    auto speed = [this](double t) { return evalDeriv(t).length(); };
    std::vector<double> br = breakParams();
    double sum = 0;
    for (size_t i = 0; i + 1 < br.size(); ++i) {
        double a = std::max(br[i], from), b = std::min(br[i + 1], to);
        if (b > a) sum += integrate(speed, a, b, tol);
    }
    return sum;
}

// A coordinate has its extremes at the ends of a piece or where its derivative vanishes. The
// derivative is sampled at m + 1 parameters of a piece, and a sign change between two samples is
// bisected down to the turning point, separately for x, y and z.
TsGeExtents3d TsGeCurve3d::boundBlock() const {
    TsGeExtents3d box;
    std::vector<double> br = breakParams();
    int m = samplesPerPiece();
    for (size_t piece = 0; piece + 1 < br.size(); ++piece) {
        double a = br[piece], b = br[piece + 1];
        box.addPoint(evalPoint(a));
        box.addPoint(evalPoint(b));
        if (!(b > a)) continue;
        std::vector<double> ts(static_cast<size_t>(m) + 1);
        std::vector<TsGeVector3d> ds(ts.size());
        for (int j = 0; j <= m; ++j) {
            ts[static_cast<size_t>(j)] = j == m ? b : a + (b - a) * j / m;
            ds[static_cast<size_t>(j)] = evalDeriv(ts[static_cast<size_t>(j)]);
        }
        for (int k = 0; k < 3; ++k)
            for (size_t j = 0; j + 1 < ts.size(); ++j) {
                double d0 = ds[j][k], d1 = ds[j + 1][k];
                if (d0 == 0.0) {
                    box.addPoint(evalPoint(ts[j]));
                    continue;
                }
                // No turn lies between equal signs. A zero at the right-hand sample is left to the
                // next step, which meets it as d0; at the last sample it is b, already in the box.
                if (!((d0 < 0) != (d1 < 0)) || d1 == 0.0) continue;
                double lo = ts[j], hi = ts[j + 1];
                for (int it = 0; it < 80 && hi - lo > 0; ++it) {
                    double mid = 0.5 * (lo + hi);
                    // Once lo and hi are neighbouring doubles the midpoint falls on one of them
                    // and halving gains nothing.
                    if (mid <= lo || mid >= hi) break;
                    double dm = evalDeriv(mid)[k];
                    // Keeps the sign of d0 at lo, so the turning point stays between lo and hi.
                    if ((dm < 0) == (d0 < 0)) lo = mid;
                    else hi = mid;
                }
                box.addPoint(evalPoint(0.5 * (lo + hi)));
            }
    }
    return box;
}

// Finds the nearest parameter in two stages: the best of the samples over all pieces first, then a
// search between the neighbours of that sample. The coarse stage is needed because the distance
// may have several minima along the curve.
double TsGeCurve3d::paramOf(const TsGePoint3d& p) const {
    std::vector<double> br = breakParams();
    int m = samplesPerPiece();
    std::vector<double> ts;
    for (size_t piece = 0; piece + 1 < br.size(); ++piece) {
        double a = br[piece], b = br[piece + 1];
        // Later pieces skip j = 0, which repeats the last sample of the piece before.
        for (int j = (piece == 0 ? 0 : 1); j <= m; ++j) ts.push_back(j == m ? b : a + (b - a) * j / m);
    }
    if (ts.empty()) return interval().lowerBound();
    size_t best = 0;
    double bestD = (evalPoint(ts[0]) - p).lengthSqrd();
    for (size_t i = 1; i < ts.size(); ++i) {
        double d = (evalPoint(ts[i]) - p).lengthSqrd();
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    // At either end of the list the bracket is one step wide instead of two.
    double lo = ts[best > 0 ? best - 1 : 0], hi = ts[std::min(best + 1, ts.size() - 1)];
    auto dist = [&](double t) { return (evalPoint(t) - p).lengthSqrd(); };
    // Golden-section search for the nearest point between the neighbouring samples.
    const double g = 0.6180339887498949;
    // The ratio lets one inner point serve again. On [0, 1] the points are 0.382 and 0.618; if the
    // left one is nearer, hi becomes 0.618 and the old 0.382 is already the right inner point of
    // the shorter range, so a round costs one evaluation.
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double f1 = dist(x1), f2 = dist(x2);
    for (int it = 0; it < 120 && hi - lo > 0; ++it) {
        if (f1 < f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - g * (hi - lo);
            f1 = dist(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + g * (hi - lo);
            f2 = dist(x2);
        }
    }
    double t = 0.5 * (lo + hi);
    // The search assumes a single minimum in its bracket. If it ends on a worse point the sample
    // wins, which also returns a nearest end of the curve exactly.
    return dist(ts[best]) < dist(t) ? ts[best] : t;
}

// t keeps its old value when the point is further off than the tolerance.
bool TsGeCurve3d::isOn(const TsGePoint3d& p, double& t, const TsGeTol& tol) const {
    double u = paramOf(p);
    if (evalPoint(u).distanceTo(p) > tol.equalPoint()) return false;
    t = u;
    return true;
}

// Finds where n . P(t) = c by stepping through the samples and bisecting sign changes of g. With a
// unit n, as projIntersectWith passes, g is the signed distance from the plane and the tolerance
// is a distance.
void TsGeCurve3d::planeRoots(const TsGeVector3d& n, double c, std::vector<double>& params, const TsGeTol& tol) const {
    auto g = [&](double t) { return n.dotProduct(evalPoint(t).asVector()) - c; };
    std::vector<double> br = breakParams();
    int m = samplesPerPiece();
    std::vector<double> found;
    for (size_t piece = 0; piece + 1 < br.size(); ++piece) {
        double a = br[piece], b = br[piece + 1];
        double t0 = a, g0 = g(a);
        for (int j = 1; j <= m; ++j) {
            double t1 = j == m ? b : a + (b - a) * j / m;
            double g1 = g(t1);
            // A sample on the plane is a root by itself, recorded as the left end of a step. A g1
            // of exactly zero is therefore left to the next step or piece, and the test after the
            // loop covers the end of the curve.
            if (std::fabs(g0) <= tol.equalPoint() * 1e-3) {
                found.push_back(t0);
            } else if ((g0 < 0) != (g1 < 0) && g1 != 0.0) {
                double lo = t0, hi = t1, glo = g0;
                for (int it = 0; it < 100; ++it) {
                    double mid = 0.5 * (lo + hi);
                    if (mid <= lo || mid >= hi) break;
                    double gm = g(mid);
                    if (gm == 0.0) {
                        lo = hi = mid;
                        break;
                    }
                    // lo and hi keep opposite signs of g, so the crossing remains between them.
                    if ((gm < 0) == (glo < 0)) {
                        lo = mid;
                        glo = gm;
                    } else {
                        hi = mid;
                    }
                }
                found.push_back(0.5 * (lo + hi));
            }
            t0 = t1;
            g0 = g1;
        }
        if (piece + 2 == br.size() && std::fabs(g0) <= tol.equalPoint() * 1e-3) found.push_back(t0);
    }
    // The same crossing can turn up in adjoining steps. Roots are merged among themselves and then
    // appended; what params held before stays.
    sortUnique(found, *this, tol.equalPoint());
    params.insert(params.end(), found.begin(), found.end());
}

// Finds the points of this curve that cover the segment when seen along dir. The segment and dir
// span a plane with normal n; the curve meets it at planeRoots' parameters, and s decides which of
// those points fall within the segment. The points added lie on this curve, not on the segment.
void TsGeCurve3d::projIntersectWith(const TsGeLineSeg3d& seg, const TsGeVector3d& dir, TsGePoint3dArray& points,
                                    const TsGeTol& tol) const {
    TsGeVector3d d = dir.normal();
    if (d.isZeroLength()) d = TsGeVector3d::kZAxis;
    TsGeVector3d e = seg.direction();
    TsGeVector3d ep = e - d * e.dotProduct(d);
    double len = ep.length();
    // Seen along dir the segment shrinks to a point and spans no plane.
    if (len <= tol.equalPoint()) return;
    TsGeVector3d n = d.crossProduct(ep).normal();
    TsGePoint3d a = seg.startPoint();
    std::vector<double> ts;
    planeRoots(n, n.dotProduct(a.asVector()), ts, tol);
    double sTol = tol.equalPoint() / len;
    for (double t : ts) {
        TsGePoint3d p = evalPoint(t);
        // Position along ep in units of its length: with ep = (4, 0, 0) and p - a = (1, 0, 3), s
        // is 4 / 16 = 0.25. The depth along dir drops out because ep is perpendicular to it.
        double s = (p - a).dotProduct(ep) / (len * len);
        if (s >= -sTol && s <= 1.0 + sTol) points.push_back(p);
    }
}

// ---- line segment ----

TsGePoint3d TsGeLineSeg3d::evalPoint(double t) const {
    // The formula could miss the end point by a rounding error; adjoining curves rely on equal
    // ends.
    if (t == 1.0) return m_end;
    return m_start + (m_end - m_start) * t;
}

TsGeExtents3d TsGeLineSeg3d::boundBlock() const { return boxOf({m_start, m_end}); }

// The parameter runs from 0 to 1 over the segment, so a difference of parameters is a fraction of
// the full length.
double TsGeLineSeg3d::length(double from, double to, double) const {
    return (m_end - m_start).length() * std::fabs(to - from);
}

double TsGeLineSeg3d::paramOf(const TsGePoint3d& p) const {
    TsGeVector3d d = m_end - m_start;
    double l2 = d.lengthSqrd();
    // A segment without length has no direction to project on, and the division would fail.
    if (l2 == 0.0) return 0.0;
    return std::clamp((p - m_start).dotProduct(d) / l2, 0.0, 1.0);
}

void TsGeLineSeg3d::getSplitCurves(double t, std::unique_ptr<TsGeCurve3d>& before,
                                   std::unique_ptr<TsGeCurve3d>& after) const {
    // From here on t lies strictly inside, so neither half is empty.
    if (splitOutside(t, before, after)) return;
    TsGePoint3d p = evalPoint(t);
    before = std::make_unique<TsGeLineSeg3d>(m_start, p);
    after = std::make_unique<TsGeLineSeg3d>(p, m_end);
}

void TsGeLineSeg3d::planeRoots(const TsGeVector3d& n, double c, std::vector<double>& params,
                               const TsGeTol& tol) const {
    // g0 and g1 are the ends' signed offsets from the plane, and the offset is linear between
    // them: g0 = -1 and g1 = 3 give t = 0.25.
    double g0 = n.dotProduct(m_start.asVector()) - c, g1 = n.dotProduct(m_end.asVector()) - c;
    double dg = g1 - g0;
    if (std::fabs(dg) <= 0.0) return;  // parallel to the plane (or lying in it)
    double t = -g0 / dg;
    // The tolerance is measured across the plane and turned into a parameter by dg. A root
    // slightly beyond an end is accepted and then clamped onto it.
    double tTol = tol.equalPoint() / std::max(std::fabs(dg), 1e-300);
    if (t < -tTol || t > 1.0 + tTol) return;
    params.push_back(std::clamp(t, 0.0, 1.0));
}

// Adds the case the general method cannot see: two segments on one line in projection, where
// planeRoots finds no crossing. Everything else goes to the base method.
void TsGeLineSeg3d::projIntersectWith(const TsGeLineSeg3d& seg, const TsGeVector3d& dir, TsGePoint3dArray& points,
                                      const TsGeTol& tol) const {
    TsGeVector3d d = dir.normal();
    if (d.isZeroLength()) d = TsGeVector3d::kZAxis;
    auto flat = [&](const TsGeVector3d& v) { return v - d * v.dotProduct(d); };
    TsGeVector3d e = flat(seg.direction()), f = flat(direction());
    double el = e.length(), fl = f.length();
    // If either segment shrinks to a point along dir, there is no common line to compare.
    if (el <= tol.equalPoint() || fl <= tol.equalPoint()) {
        TsGeCurve3d::projIntersectWith(seg, dir, points, tol);
        return;
    }
    TsGeVector3d n = d.crossProduct(e).normal();
    double c = n.dotProduct(seg.startPoint().asVector());
    double g0 = n.dotProduct(m_start.asVector()) - c, g1 = n.dotProduct(m_end.asVector()) - c;
    // Both ends must lie in the plane through seg and dir; otherwise the segments cross at most
    // once.
    if (std::fabs(g0) > tol.equalPoint() || std::fabs(g1) > tol.equalPoint()) {
        TsGeCurve3d::projIntersectWith(seg, dir, points, tol);
        return;
    }
    // Both lie on one line in projection: the ends of their overlap.
    std::vector<double> ts;
    auto onSeg = [&](const TsGePoint3d& p) {
        double s = flat(p - seg.startPoint()).dotProduct(e) / (el * el);
        double sTol = tol.equalPoint() / el;
        return s >= -sTol && s <= 1.0 + sTol;
    };
    // Brings an end of seg to a parameter of this segment and keeps it only if it falls within.
    auto addOwn = [&](const TsGePoint3d& q) {
        double t = flat(q - m_start).dotProduct(f) / (fl * fl);
        double tTol = tol.equalPoint() / fl;
        if (t >= -tTol && t <= 1.0 + tTol) ts.push_back(std::clamp(t, 0.0, 1.0));
    };
    // An overlap is bounded by ends of the two segments. With this one from x = 0 to 4 and seg
    // from 2 to 6, the own end 4 gives t = 1 and the start of seg gives t = 0.5, so the points are
    // x = 2 and x = 4.
    if (onSeg(m_start)) ts.push_back(0.0);
    if (onSeg(m_end)) ts.push_back(1.0);
    addOwn(seg.startPoint());
    addOwn(seg.endPoint());
    // Shared ends arrive twice; two equal segments give 0, 1, 0, 1 and keep 0 and 1.
    sortUnique(ts, *this, tol.equalPoint());
    for (double t : ts) points.push_back(evalPoint(t));
}

TsGeLineSeg3d& TsGeLineSeg3d::transformBy(const TsGeMatrix3d& m) {
    m_start.transformBy(m);
    m_end.transformBy(m);
    return *this;
}

// ---- circular arc ----

TsGeCircArc3d::TsGeCircArc3d() : m_end(kTwoPi) {}

TsGeCircArc3d::TsGeCircArc3d(const TsGePoint3d& center, const TsGeVector3d& normal, double radius) {
    // A zero normal falls back to z. The reference direction is just some perpendicular, so
    // callers that care where angle 0 lies must pass one.
    TsGeVector3d n = normal.normal();
    if (n.isZeroLength()) n = TsGeVector3d::kZAxis;
    set(center, n, n.perpVector(), radius, 0.0, kTwoPi);
}

TsGeCircArc3d::TsGeCircArc3d(const TsGePoint3d& center, const TsGeVector3d& normal, const TsGeVector3d& refVec,
                             double radius, double startAngle, double endAngle) {
    set(center, normal, refVec, radius, startAngle, endAngle);
}

// Builds the arc from p1 through p2 to p3, with angle 0 at p1.
TsGeCircArc3d::TsGeCircArc3d(const TsGePoint3d& p1, const TsGePoint3d& p2, const TsGePoint3d& p3) {
    TsGeVector3d a = p1 - p3, b = p2 - p3;
    TsGeVector3d axb = a.crossProduct(b);
    double d = 2.0 * axb.lengthSqrd();
    // The cross product is compared with the product of the side lengths, so that large triangles
    // are judged by their angle. Points on one line or coinciding ones leave an arc of radius 0 at
    // p2.
    if (d <= 0.0 || axb.length() <= TsGeContext::gTol.equalVector() * std::max(1.0, a.length() * b.length())) {
        set(p2, TsGeVector3d::kZAxis, TsGeVector3d::kXAxis, 0.0, 0.0, 0.0);
        return;
    }
    // Circumcentre of the triangle.
    TsGeVector3d num = b * a.lengthSqrd() - a * b.lengthSqrd();
    // For (1, 0), (0, 1), (-1, 0) this has a = (2, 0), b = (1, 1), d = 8 and num = (0, 4), which
    // moves p3 by (1, 0) to the centre (0, 0).
    TsGePoint3d c = p3 + num.crossProduct(axb) / d;
    // The normal follows the turn from p1 over p2 to p3, so the angle to p3 measured about it
    // passes p2.
    TsGeVector3d n = (p2 - p1).crossProduct(p3 - p2).normal();
    TsGeVector3d ref = (p1 - c).normal();
    double end = ref.angleTo((p3 - c).normal(), n);
    if (end <= 0.0) end = kTwoPi;
    set(c, n, ref, c.distanceTo(p1), 0.0, end);
}

void TsGeCircArc3d::set(const TsGePoint3d& center, const TsGeVector3d& normal, const TsGeVector3d& refVec,
                        double radius, double startAngle, double endAngle) {
    m_center = center;
    m_normal = normal.normal();
    if (m_normal.isZeroLength()) m_normal = TsGeVector3d::kZAxis;
    // The reference is made perpendicular to the normal, since evalPoint needs two orthogonal unit
    // axes. One parallel to the normal is replaced by any perpendicular.
    TsGeVector3d r = refVec - m_normal * refVec.dotProduct(m_normal);
    m_ref = r.isZeroLength() ? m_normal.perpVector() : r.normal();
    m_radius = radius;
    // A backward range: the same points, run about the opposite normal.
    if (orderAngles(startAngle, endAngle, m_start, m_end)) m_normal = -m_normal;
}

// The margin absorbs rounding in the stored angles.
bool TsGeCircArc3d::isClosed() const { return m_end - m_start >= kTwoPi - 1e-12; }

TsGePoint3d TsGeCircArc3d::evalPoint(double t) const {
    return m_center + m_ref * (m_radius * std::cos(t)) + yAxis() * (m_radius * std::sin(t));
}

TsGeVector3d TsGeCircArc3d::evalDeriv(double t) const {
    return m_ref * (-m_radius * std::sin(t)) + yAxis() * (m_radius * std::cos(t));
}

TsGeExtents3d TsGeCircArc3d::boundBlock() const {
    TsGeExtents3d box;
    box.addPoint(evalPoint(m_start));
    box.addPoint(evalPoint(m_end));
    TsGeVector3d y = yAxis();
    for (int k = 0; k < 3; ++k) {
        // A coordinate varies as ref cos(t) + y sin(t), whose extremes lie at phi and half a turn
        // on. Only those on the arc count: from pi/4 to 3*pi/4 on a unit circle in the xy plane,
        // the top at pi/2 is added and the sides at 0 and pi are not.
        double phi = std::atan2(y[k], m_ref[k]);
        for (int j = 0; j < 2; ++j) {
            double u = normalizeFrom(phi + j * kPi, m_start);
            if (u <= m_end) box.addPoint(evalPoint(u));
        }
    }
    return box;
}

double TsGeCircArc3d::length(double from, double to, double) const { return std::fabs(m_radius * (to - from)); }

// Drops the point into the arc's plane and takes its angle. An angle outside the arc gives the
// nearer end, the start on a tie.
double TsGeCircArc3d::paramOf(const TsGePoint3d& p) const {
    TsGeVector3d v = p - m_center;
    double vx = v.dotProduct(m_ref), vy = v.dotProduct(yAxis());
    // The centre is equally far from all points of the arc and has no angle.
    if (vx == 0.0 && vy == 0.0) return m_start;
    double u = normalizeFrom(std::atan2(vy, vx), m_start);
    if (u <= m_end) return u;
    return evalPoint(m_start).distanceTo(p) <= evalPoint(m_end).distanceTo(p) ? m_start : m_end;
}

void TsGeCircArc3d::getSplitCurves(double t, std::unique_ptr<TsGeCurve3d>& before,
                                   std::unique_ptr<TsGeCurve3d>& after) const {
    if (splitOutside(t, before, after)) return;
    // Both parts keep the centre and reference, so a parameter means the same point on a part as
    // on the whole arc.
    before = std::make_unique<TsGeCircArc3d>(m_center, m_normal, m_ref, m_radius, m_start, t);
    after = std::make_unique<TsGeCircArc3d>(m_center, m_normal, m_ref, m_radius, t, m_end);
}

void TsGeCircArc3d::planeRoots(const TsGeVector3d& n, double c, std::vector<double>& params,
                               const TsGeTol& tol) const {
    std::vector<double> found;
    // Inserting evalPoint into the plane equation leaves a cosine term, a sine term and a
    // constant.
    conicRoots(m_radius * n.dotProduct(m_ref), m_radius * n.dotProduct(yAxis()),
               n.dotProduct(m_center.asVector()) - c, m_start, m_end, tol.equalPoint(), m_radius, found);
    sortUnique(found, *this, tol.equalPoint());
    params.insert(params.end(), found.begin(), found.end());
}

// Moves the two axes and rebuilds the normal from their images. A mirror thereby turns the normal
// over, and the unchanged angles still reach the images of the same points. The radius is scaled
// by the reference axis alone.
TsGeCircArc3d& TsGeCircArc3d::transformBy(const TsGeMatrix3d& m) {
    TsGeVector3d x = m_ref, y = yAxis();
    x.transformBy(m);
    y.transformBy(m);
    TsGeVector3d n = x.crossProduct(y).normal();
    m_center.transformBy(m);
    m_radius *= x.length();
    // A transform that flattens the axes onto one line gives no new normal, so the old one stays.
    if (!n.isZeroLength()) m_normal = n;
    TsGeVector3d r = x - m_normal * x.dotProduct(m_normal);
    m_ref = r.isZeroLength() ? m_normal.perpVector() : r.normal();
    return *this;
}

// ---- elliptical arc ----

TsGeEllipArc3d::TsGeEllipArc3d() : m_end(kTwoPi) {}

TsGeEllipArc3d::TsGeEllipArc3d(const TsGePoint3d& center, const TsGeVector3d& majorAxis,
                               const TsGeVector3d& minorAxis, double majorRadius, double minorRadius) {
    set(center, majorAxis, minorAxis, majorRadius, minorRadius, 0.0, kTwoPi);
}

TsGeEllipArc3d::TsGeEllipArc3d(const TsGePoint3d& center, const TsGeVector3d& majorAxis,
                               const TsGeVector3d& minorAxis, double majorRadius, double minorRadius,
                               double startAngle, double endAngle) {
    set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
}

// The second axis is normal x refVec, so equal parameters give the same points on both curves.
TsGeEllipArc3d::TsGeEllipArc3d(const TsGeCircArc3d& arc) {
    set(arc.center(), arc.refVec(), arc.normal().crossProduct(arc.refVec()), arc.radius(), arc.radius(),
        arc.startAng(), arc.endAng());
}

void TsGeEllipArc3d::set(const TsGePoint3d& center, const TsGeVector3d& majorAxis, const TsGeVector3d& minorAxis,
                         double majorRadius, double minorRadius, double startAngle, double endAngle) {
    m_center = center;
    m_major = majorAxis.normal();
    if (m_major.isZeroLength()) m_major = TsGeVector3d::kXAxis;
    // The minor axis is made perpendicular to the major one. If nothing is left of it, z x major
    // stands in, and for a major axis along z, where that vanishes too, any perpendicular.
    TsGeVector3d mn = minorAxis - m_major * minorAxis.dotProduct(m_major);
    m_minor = mn.isZeroLength() ? TsGeVector3d::kZAxis.crossProduct(m_major).normal() : mn.normal();
    if (m_minor.isZeroLength()) m_minor = m_major.perpVector();
    m_majorRadius = majorRadius;
    m_minorRadius = minorRadius;
    // A backward range: the same points, the minor axis turned over.
    if (orderAngles(startAngle, endAngle, m_start, m_end)) m_minor = -m_minor;
}

bool TsGeEllipArc3d::isClosed() const { return m_end - m_start >= kTwoPi - 1e-12; }

TsGePoint3d TsGeEllipArc3d::evalPoint(double t) const {
    return m_center + m_major * (m_majorRadius * std::cos(t)) + m_minor * (m_minorRadius * std::sin(t));
}

TsGeVector3d TsGeEllipArc3d::evalDeriv(double t) const {
    return m_major * (-m_majorRadius * std::sin(t)) + m_minor * (m_minorRadius * std::cos(t));
}

TsGeExtents3d TsGeEllipArc3d::boundBlock() const {
    TsGeExtents3d box;
    box.addPoint(evalPoint(m_start));
    box.addPoint(evalPoint(m_end));
    for (int k = 0; k < 3; ++k) {
        // As for the circle, but the two terms carry different radii, which shift the angle of the
        // extreme.
        double phi = std::atan2(m_minorRadius * m_minor[k], m_majorRadius * m_major[k]);
        for (int j = 0; j < 2; ++j) {
            double u = normalizeFrom(phi + j * kPi, m_start);
            if (u <= m_end) box.addPoint(evalPoint(u));
        }
    }
    return box;
}

void TsGeEllipArc3d::getSplitCurves(double t, std::unique_ptr<TsGeCurve3d>& before,
                                    std::unique_ptr<TsGeCurve3d>& after) const {
    if (splitOutside(t, before, after)) return;
    before = std::make_unique<TsGeEllipArc3d>(m_center, m_major, m_minor, m_majorRadius, m_minorRadius, m_start, t);
    after = std::make_unique<TsGeEllipArc3d>(m_center, m_major, m_minor, m_majorRadius, m_minorRadius, t, m_end);
}

void TsGeEllipArc3d::planeRoots(const TsGeVector3d& n, double c, std::vector<double>& params,
                                const TsGeTol& tol) const {
    std::vector<double> found;
    // The smaller radius is passed because it gives the widest angular tolerance, wide enough
    // where the curve moves slowest.
    conicRoots(m_majorRadius * n.dotProduct(m_major), m_minorRadius * n.dotProduct(m_minor),
               n.dotProduct(m_center.asVector()) - c, m_start, m_end, tol.equalPoint(),
               std::min(std::fabs(m_majorRadius), std::fabs(m_minorRadius)), found);
    sortUnique(found, *this, tol.equalPoint());
    params.insert(params.end(), found.begin(), found.end());
}

// Transforms the two semi-axes as vectors with their lengths. A shear or uneven scale can leave
// them oblique, and then an equal pair of perpendicular axes is worked out.
TsGeEllipArc3d& TsGeEllipArc3d::transformBy(const TsGeMatrix3d& m) {
    TsGeVector3d p = m_major * m_majorRadius, q = m_minor * m_minorRadius;
    p.transformBy(m);
    q.transformBy(m);
    m_center.transformBy(m);
    double pq = p.dotProduct(q);
    double shift = 0.0;
    // Axes that are still perpendicular keep their roles and the angles stay as they are.
    if (std::fabs(pq) > 1e-12 * p.length() * q.length()) {
        // The images are conjugate semi-diameters: turn them into the principal ones.
        shift = 0.5 * std::atan2(2.0 * pq, p.lengthSqrd() - q.lengthSqrd());
        // Turning by shift makes the axes perpendicular, with the longer as the major one. p = (1,
        // 0) and q = (1, 1) give shift = 1.017 and the lengths 1.618 and 0.618.
        double cs = std::cos(shift), sn = std::sin(shift);
        TsGeVector3d np = p * cs + q * sn, nq = q * cs - p * sn;
        p = np;
        q = nq;
    }
    m_majorRadius = p.length();
    m_minorRadius = q.length();
    // A semi-axis flattened to nothing keeps its former direction with radius 0.
    if (!p.isZeroLength()) m_major = p.normal();
    if (!q.isZeroLength()) m_minor = q.normal();
    // The point formerly at t is now at t - shift, so both ends move to keep the arc's extent.
    m_start -= shift;
    m_end -= shift;
    return *this;
}

// ---- polyline ----

TsGeInterval TsGePolyline3d::interval() const {
    // One unit of the parameter is one segment, whatever its length: four points run from 0 to 3.
    return TsGeInterval(0.0, m_points.empty() ? 0.0 : static_cast<double>(m_points.size() - 1));
}

TsGePoint3d TsGePolyline3d::evalPoint(double t) const {
    if (m_points.empty()) return TsGePoint3d::kOrigin;
    if (m_points.size() == 1) return m_points[0];
    double last = static_cast<double>(m_points.size() - 1);
    t = std::clamp(t, 0.0, last);
    // The cap at the last segment lets the end parameter read as f = 1 there. With four points t =
    // 2.25 gives i = 2 and f = 0.25, and t = 3 gives i = 2 and f = 1.
    size_t i = std::min(static_cast<size_t>(t), m_points.size() - 2);
    double f = t - static_cast<double>(i);
    // Vertices are returned exactly, without the rounding of the interpolation.
    if (f == 0.0) return m_points[i];
    if (f == 1.0) return m_points[i + 1];
    return m_points[i] + (m_points[i + 1] - m_points[i]) * f;
}

// The derivative is constant along a segment. At an inner vertex it is that of the segment that
// follows, at the last vertex that of the last segment.
TsGeVector3d TsGePolyline3d::evalDeriv(double t) const {
    if (m_points.size() < 2) return TsGeVector3d();
    double last = static_cast<double>(m_points.size() - 1);
    t = std::clamp(t, 0.0, last);
    size_t i = std::min(static_cast<size_t>(t), m_points.size() - 2);
    return m_points[i + 1] - m_points[i];
}

TsGeExtents3d TsGePolyline3d::boundBlock() const {
    TsGeExtents3d box;
    for (const auto& p : m_points) box.addPoint(p);
    return box;
}

double TsGePolyline3d::length(double from, double to, double) const {
    if (from > to) std::swap(from, to);
    double sum = 0;
    for (size_t i = 0; i + 1 < m_points.size(); ++i) {
        // a and b bound the part of segment i that is asked for; b - a is its share of that
        // segment's length.
        double a = std::max(from, static_cast<double>(i)), b = std::min(to, static_cast<double>(i + 1));
        if (b > a) sum += (m_points[i + 1] - m_points[i]).length() * (b - a);
    }
    return sum;
}

std::vector<double> TsGePolyline3d::breakParams() const {
    std::vector<double> br;
    for (size_t i = 0; i < m_points.size(); ++i) br.push_back(static_cast<double>(i));
    // Fewer than two points still make one piece, of no length, so callers find the two entries
    // they need.
    if (br.size() < 2) br = {0.0, 0.0};
    return br;
}

void TsGePolyline3d::getSplitCurves(double t, std::unique_ptr<TsGeCurve3d>& before,
                                    std::unique_ptr<TsGeCurve3d>& after) const {
    if (splitOutside(t, before, after)) return;
    TsGePoint3d p = evalPoint(t);
    size_t i = static_cast<size_t>(t);
    // At a vertex p is already the last point copied into a, and adding it again would make a
    // segment of no length.
    bool atVertex = static_cast<double>(i) == t;
    TsGePoint3dArray a(m_points.begin(), m_points.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    if (!atVertex) a.push_back(p);
    TsGePoint3dArray b{p};
    // The second part starts with p and takes the vertices after segment i's start: four points
    // cut at 1.5 give P0, P1, p and p, P2, P3. Its parameter starts again at 0.
    b.insert(b.end(), m_points.begin() + static_cast<std::ptrdiff_t>(i) + 1, m_points.end());
    before = std::make_unique<TsGePolyline3d>(std::move(a));
    after = std::make_unique<TsGePolyline3d>(std::move(b));
}

void TsGePolyline3d::planeRoots(const TsGeVector3d& n, double c, std::vector<double>& params,
                                const TsGeTol& tol) const {
    std::vector<double> found;
    for (size_t i = 0; i + 1 < m_points.size(); ++i) {
        std::vector<double> ts;
        TsGeLineSeg3d(m_points[i], m_points[i + 1]).planeRoots(n, c, ts, tol);
        // Adding i turns the segment's own parameter into the polyline's. A crossing at a vertex
        // comes from both adjoining segments and is merged below.
        for (double t : ts) found.push_back(static_cast<double>(i) + t);
    }
    sortUnique(found, *this, tol.equalPoint());
    params.insert(params.end(), found.begin(), found.end());
}

TsGePolyline3d& TsGePolyline3d::transformBy(const TsGeMatrix3d& m) {
    for (auto& p : m_points) p.transformBy(m);
    return *this;
}

// ---- NURBS curve ----

TsGeNurbCurve3d::TsGeNurbCurve3d(int degree, const TsGeKnotVector& knots, const TsGePoint3dArray& controlPoints,
                                 const TsGeDoubleArray& weights, bool isPeriodic)
    : m_degree(degree), m_knots(knots), m_ctrl(controlPoints), m_weights(weights), m_periodic(isPeriodic) {
    // Checks once what the evaluation takes for granted. The degree must fit the fixed arrays of
    // evalHomogeneous, and the knots must number control points + degree + 1, so a cubic with 4
    // points needs 8. A curve that fails keeps its data but evaluates as a single point.
    size_t n = m_ctrl.size();
    m_valid = m_degree >= 1 && m_degree <= kMaxDegree && n >= static_cast<size_t>(m_degree) + 1 &&
              static_cast<size_t>(m_knots.length()) == n + static_cast<size_t>(m_degree) + 1 &&
              m_knots.isNonDecreasing() && (m_weights.empty() || m_weights.size() == n);
    if (m_valid) {
        for (double k : m_knots.asVector())
            if (!std::isfinite(k)) m_valid = false;
        // Positive weights keep the denominator from vanishing inside the domain; a NaN fails the
        // test as well.
        for (double w : m_weights)
            if (!(w > 0.0) || !std::isfinite(w)) m_valid = false;
        // A domain without length has no span to evaluate on.
        if (m_valid && !(m_knots.endParam(m_degree) > m_knots.startParam(m_degree))) m_valid = false;
    }
}

void TsGeNurbCurve3d::getDefinitionData(int& degree, bool& rational, bool& periodic, TsGeKnotVector& knots,
                                        TsGePoint3dArray& controlPoints, TsGeDoubleArray& weights) const {
    degree = m_degree;
    rational = isRational();
    periodic = m_periodic;
    knots = m_knots;
    controlPoints = m_ctrl;
    weights = m_weights;
}

TsGeInterval TsGeNurbCurve3d::interval() const {
    if (!m_valid) return TsGeInterval(0.0, 0.0);
    return TsGeInterval(m_knots.startParam(m_degree), m_knots.endParam(m_degree));
}

// Returns the index i of the knot span that holds t, with the degree as its lowest value and the
// last control point's index as its highest. The curve must be valid.
int TsGeNurbCurve3d::findSpan(double t) const {
    int n = numControlPoints() - 1, p = m_degree;
    // The last span of positive length that starts at or before t.
    if (t >= m_knots[n + 1]) {
        // At or beyond the end, t takes the last span that has a length, since a repeated knot
        // would yield an empty one.
        int i = n;
        while (i > p && !(m_knots[i] < m_knots[i + 1])) --i;
        return i;
    }
    if (t <= m_knots[p]) {
        int i = p;
        while (i < n && !(m_knots[i] < m_knots[i + 1])) ++i;
        return i;
    }
    // Bisection keeps knot[lo] <= t < knot[hi], so a repeated inner knot gives the span after it.
    // Degree 2 with knots 0 0 0 1 1 2 2 2 and t = 1 ends at index 4.
    int lo = p, hi = n + 1;
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (t < m_knots[mid]) hi = mid;
        else lo = mid;
    }
    return lo;
}

// Sums the control points as (x*w, y*w, z*w, w), weighted by the basis functions for pw and by
// their derivatives for dw. Callers divide by the last component. Without wantDeriv dw is all
// zeros. The curve must be valid.
void TsGeNurbCurve3d::evalHomogeneous(double t, double pw[4], double dw[4], bool wantDeriv) const {
    const int p = m_degree;
    const int span = findSpan(t);
    // Basis functions (upper triangle of ndu) and knot differences (lower triangle).
    double left[kMaxDegree + 1], right[kMaxDegree + 1];
    double ndu[kMaxDegree + 1][kMaxDegree + 1];
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = t - m_knots[span + 1 - j];
        right[j] = m_knots[span + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            double den = right[r + 1] + left[j - r];
            ndu[j][r] = den;
            // Repeated knots can give a zero difference; such a term counts as 0.
            double temp = den == 0.0 ? 0.0 : ndu[r][j - 1] / den;
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    for (int k = 0; k < 4; ++k) pw[k] = dw[k] = 0.0;
    for (int r = 0; r <= p; ++r) {
        double nb = ndu[r][p];
        // First derivative: p * (N[r-1, p-1] / (u[i+p] - u[i]) - N[r, p-1] / (u[i+p+1] - u[i+1])).
        double db = 0.0;
        if (wantDeriv) {
            // Both quotients come straight from the table, the differences of row p standing below
            // its diagonal. The first and last basis functions have only one of the two terms.
            if (r >= 1 && ndu[p][r - 1] != 0.0) db += ndu[r - 1][p - 1] / ndu[p][r - 1];
            if (r <= p - 1 && ndu[p][r] != 0.0) db -= ndu[r][p - 1] / ndu[p][r];
            db *= p;
        }
        // Only p + 1 control points act on a span, the last of them with the span's own index.
        const int i = span - p + r;
        const double w = weightAt(i);
        const TsGePoint3d& c = m_ctrl[static_cast<size_t>(i)];
        const double h[4] = {c.x * w, c.y * w, c.z * w, w};
        for (int k = 0; k < 4; ++k) {
            pw[k] += nb * h[k];
            dw[k] += db * h[k];
        }
    }
}

TsGePoint3d TsGeNurbCurve3d::evalPoint(double t) const {
    // An invalid curve stands at its first control point, or at the origin without one.
    if (!m_valid) return m_ctrl.empty() ? TsGePoint3d::kOrigin : m_ctrl[0];
    double pw[4], dw[4];
    evalHomogeneous(t, pw, dw, false);
    if (pw[3] == 0.0) return TsGePoint3d(pw[0], pw[1], pw[2]);
    return TsGePoint3d(pw[0] / pw[3], pw[1] / pw[3], pw[2] / pw[3]);
}

TsGeVector3d TsGeNurbCurve3d::evalDeriv(double t) const {
    if (!m_valid) return TsGeVector3d();
    double pw[4], dw[4];
    evalHomogeneous(t, pw, dw, true);
    double w = pw[3];
    if (w == 0.0) return TsGeVector3d();
    TsGeVector3d c(pw[0] / w, pw[1] / w, pw[2] / w);
    // Quotient rule: for C = A / w the derivative is (A' - C w') / w.
    return (TsGeVector3d(dw[0], dw[1], dw[2]) - c * dw[3]) / w;
}

TsGePoint3d TsGeNurbCurve3d::startPoint() const { return evalPoint(interval().lowerBound()); }
TsGePoint3d TsGeNurbCurve3d::endPoint() const { return evalPoint(interval().upperBound()); }

std::vector<double> TsGeNurbCurve3d::breakParams() const {
    TsGeInterval iv = interval();
    // The strict comparisons drop repeated knots and those outside the domain: degree 2 with 0 0 0
    // 1 1 2 2 2 gives 0, 1, 2. Smoothness can fail only at knots, so the pieces between them suit
    // the numeric methods.
    std::vector<double> br{iv.lowerBound()};
    if (m_valid)
        for (double k : m_knots.asVector())
            if (k > br.back() && k < iv.upperBound()) br.push_back(k);
    br.push_back(iv.upperBound());
    return br;
}

TsGeExtents3d TsGeNurbCurve3d::boundBlock() const {
    if (!m_valid) {
        TsGeExtents3d box;
        box.addPoint(evalPoint(0.0));
        return box;
    }
    return TsGeCurve3d::boundBlock();
}

void TsGeNurbCurve3d::getSplitCurves(double t, std::unique_ptr<TsGeCurve3d>& before,
                                     std::unique_ptr<TsGeCurve3d>& after) const {
    // An invalid curve has the interval [0, 0], so a number t is settled here and the code below
    // finds a valid curve.
    if (splitOutside(t, before, after)) return;
    const int p = m_degree;
    // Homogeneous control points; insert t until it has multiplicity p + 1, which cuts the curve.
    std::vector<std::array<double, 4>> pts;
    // The blending below is linear only in homogeneous form; blending plain points would bend a
    // rational curve.
    for (int i = 0; i < numControlPoints(); ++i) {
        double w = weightAt(i);
        const TsGePoint3d& c = m_ctrl[static_cast<size_t>(i)];
        pts.push_back({c.x * w, c.y * w, c.z * w, w});
    }
    std::vector<double> u = m_knots.asVector();
    // Copies of t already among the knots save as many insertions.
    int mult = static_cast<int>(std::count(u.begin(), u.end(), t));
    for (int ins = mult; ins < p + 1; ++ins) {
        // Single knot insertion: k is the span with u[k] <= t < u[k+1].
        int k = static_cast<int>(std::upper_bound(u.begin(), u.end(), t) - u.begin()) - 1;
        std::vector<std::array<double, 4>> q(pts.size() + 1);
        // An insertion keeps the first k - p + 1 points, replaces the following ones by p blends
        // of neighbours and moves the rest up by one, so the curve's shape stays the same.
        for (int i = 0; i <= k - p; ++i) q[static_cast<size_t>(i)] = pts[static_cast<size_t>(i)];
        for (int i = k - p + 1; i <= k; ++i) {
            double den = u[static_cast<size_t>(i + p)] - u[static_cast<size_t>(i)];
            // a is where t lies between the two knots, from 0 to 1. For knots 0 0 0 1 1 1 and t =
            // 0.5 both first blends are midpoints.
            double a = den == 0.0 ? 0.0 : (t - u[static_cast<size_t>(i)]) / den;
            for (int c = 0; c < 4; ++c)
                q[static_cast<size_t>(i)][static_cast<size_t>(c)] =
                    a * pts[static_cast<size_t>(i)][static_cast<size_t>(c)] +
                    (1.0 - a) * pts[static_cast<size_t>(i - 1)][static_cast<size_t>(c)];
        }
        for (size_t i = static_cast<size_t>(k) + 1; i <= pts.size(); ++i) q[i] = pts[i - 1];
        u.insert(u.begin() + k + 1, t);
        pts.swap(q);
    }
    // The first of the p + 1 copies of t marks the cut. Degree 2 with knots 0 0 0 1 1 1 cut at 0.5
    // has grown to nine knots and six points, and a is 3.
    int a = static_cast<int>(std::lower_bound(u.begin(), u.end(), t) - u.begin());
    auto make = [&](int k0, int k1, int c0, int c1) {
        TsGeKnotVector kv(std::vector<double>(u.begin() + k0, u.begin() + k1), m_knots.tolerance());
        TsGePoint3dArray cp;
        TsGeDoubleArray ws;
        for (int i = c0; i < c1; ++i) {
            const auto& h = pts[static_cast<size_t>(i)];
            // Back from homogeneous form; blends of positive weights stay positive, so the
            // division holds.
            cp.emplace_back(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
            if (isRational()) ws.push_back(h[3]);
        }
        return std::make_unique<TsGeNurbCurve3d>(p, kv, cp, ws, false);
    };
    // Both parts use all copies of t, as end knots of the one and start knots of the other, while
    // the control points divide at a. They keep the original knot values, so parameters still mean
    // the same points.
    before = make(0, a + p + 1, 0, a);
    after = make(a, static_cast<int>(u.size()), a, static_cast<int>(pts.size()));
}

TsGeNurbCurve3d& TsGeNurbCurve3d::transformBy(const TsGeMatrix3d& m) {
    // Moving the control points moves the curve for any affine transform; knots and weights stay
    // as they are.
    for (auto& p : m_ctrl) p.transformBy(m);
    return *this;
}
