#pragma once
// Curves in space: line segments, circular and elliptical arcs, polylines and NURBS curves, and the
// point entity. Every curve is parametric over a closed interval; sampling is even in the parameter
// with both ends included, boxes of conics are exact, lengths are integrated to a tolerance.

#include "host/ge/extents.h"
#include "host/ge/matrix.h"

#include <memory>
#include <vector>

using TsGePoint3dArray = std::vector<TsGePoint3d>;
using TsGePoint2dArray = std::vector<TsGePoint2d>;
using TsGeDoubleArray = std::vector<double>;

// A closed parameter interval with the tolerance its comparisons use.
class TsGeInterval {
public:
    TsGeInterval() = default;
    TsGeInterval(double lower, double upper, double tol = 1e-12) : m_lower(lower), m_upper(upper), m_tol(tol) {}
    double lowerBound() const { return m_lower; }
    double upperBound() const { return m_upper; }
    double length() const { return m_upper - m_lower; }
    double tolerance() const { return m_tol; }
    void set(double lower, double upper) { m_lower = lower; m_upper = upper; }
    void setTolerance(double tol) { m_tol = tol; }
    bool contains(double t) const { return t >= m_lower - m_tol && t <= m_upper + m_tol; }

private:
    double m_lower = 0, m_upper = 0, m_tol = 1e-12;
};

// The knots of a B-spline, non-decreasing.
class TsGeKnotVector {
public:
    TsGeKnotVector() = default;
    explicit TsGeKnotVector(std::vector<double> knots, double tol = 1e-9) : m_knots(std::move(knots)), m_tol(tol) {}
    int length() const { return static_cast<int>(m_knots.size()); }
    double operator[](int i) const { return m_knots[static_cast<size_t>(i)]; }
    double startParam(int degree) const;  // knot[degree]
    double endParam(int degree) const;    // knot[length - degree - 1]
    double tolerance() const { return m_tol; }
    const std::vector<double>& asVector() const { return m_knots; }
    bool isNonDecreasing() const;
    bool operator==(const TsGeKnotVector& k) const { return m_knots == k.m_knots; }

private:
    std::vector<double> m_knots;
    double m_tol = 1e-9;
};

class TsGeLineSeg3d;

class TsGeEntity3d {
public:
    virtual ~TsGeEntity3d() = default;
    virtual std::unique_ptr<TsGeEntity3d> copy() const = 0;
    virtual TsGeEntity3d& transformBy(const TsGeMatrix3d& m) = 0;
};

// A point as a geometric entity.
class TsGePosition3d : public TsGeEntity3d {
public:
    TsGePosition3d() = default;
    explicit TsGePosition3d(const TsGePoint3d& p) : m_point(p) {}
    const TsGePoint3d& point() const { return m_point; }
    void set(const TsGePoint3d& p) { m_point = p; }
    std::unique_ptr<TsGeEntity3d> copy() const override { return std::make_unique<TsGePosition3d>(*this); }
    TsGePosition3d& transformBy(const TsGeMatrix3d& m) override {
        m_point.transformBy(m);
        return *this;
    }

private:
    TsGePoint3d m_point;
};

class TsGeCurve3d : public TsGeEntity3d {
public:
    virtual TsGeInterval interval() const = 0;
    void getInterval(TsGeInterval& iv) const { iv = interval(); }
    virtual TsGePoint3d evalPoint(double t) const = 0;
    virtual TsGeVector3d evalDeriv(double t) const = 0;  // the first derivative
    virtual TsGePoint3d startPoint() const { return evalPoint(interval().lowerBound()); }
    virtual TsGePoint3d endPoint() const { return evalPoint(interval().upperBound()); }

    // n points evenly in the parameter, both ends included (one point: the start).
    void getSamplePoints(int n, TsGePoint3dArray& points) const;
    // The axis-aligned box of the curve itself (not of its control points).
    virtual TsGeExtents3d boundBlock() const;
    // Arc length between two parameters, integrated until the error is below tol.
    virtual double length(double from, double to, double tol = TsGeContext::gTol.equalPoint()) const;
    double length() const;

    // The parameter of the curve point nearest to p.
    virtual double paramOf(const TsGePoint3d& p) const;
    TsGePoint3d closestPointTo(const TsGePoint3d& p) const { return evalPoint(paramOf(p)); }
    // True when p lies on the curve within the tolerance; t is its parameter.
    virtual bool isOn(const TsGePoint3d& p, double& t, const TsGeTol& tol = TsGeContext::gTol) const;
    bool isOn(const TsGePoint3d& p, const TsGeTol& tol = TsGeContext::gTol) const {
        double t;
        return isOn(p, t, tol);
    }

    // The pieces before and after t; a piece is null when t does not lie inside the interval.
    virtual void getSplitCurves(double t, std::unique_ptr<TsGeCurve3d>& before,
                                std::unique_ptr<TsGeCurve3d>& after) const = 0;
    // Points of this curve whose projection along dir meets the projection of the segment, within
    // the tolerance, in parameter order of this curve.
    virtual void projIntersectWith(const TsGeLineSeg3d& seg, const TsGeVector3d& dir, TsGePoint3dArray& points,
                                   const TsGeTol& tol = TsGeContext::gTol) const;
    // Parameters, in increasing order, where the curve meets the plane n.x = c (n of unit length).
    virtual void planeRoots(const TsGeVector3d& n, double c, std::vector<double>& params,
                            const TsGeTol& tol) const;

    std::unique_ptr<TsGeCurve3d> copyCurve() const;

protected:
    // The split of a t at or beyond an end: one piece, the whole curve. False for an inner t.
    bool splitOutside(double t, std::unique_ptr<TsGeCurve3d>& before, std::unique_ptr<TsGeCurve3d>& after) const;
    // Sub-intervals that the numeric methods treat one by one (the spans of a spline).
    virtual std::vector<double> breakParams() const;
    virtual int samplesPerPiece() const { return 32; }
};

class TsGeLineSeg3d : public TsGeCurve3d {
public:
    TsGeLineSeg3d() = default;
    TsGeLineSeg3d(const TsGePoint3d& start, const TsGePoint3d& end) : m_start(start), m_end(end) {}
    void set(const TsGePoint3d& start, const TsGePoint3d& end) {
        m_start = start;
        m_end = end;
    }
    TsGePoint3d startPoint() const override { return m_start; }
    TsGePoint3d endPoint() const override { return m_end; }
    TsGePoint3d midPoint() const { return m_start + (m_end - m_start) * 0.5; }
    TsGeVector3d direction() const { return m_end - m_start; }

    TsGeInterval interval() const override { return TsGeInterval(0.0, 1.0); }
    TsGePoint3d evalPoint(double t) const override;
    TsGeVector3d evalDeriv(double) const override { return m_end - m_start; }
    TsGeExtents3d boundBlock() const override;
    double length(double from, double to, double tol = TsGeContext::gTol.equalPoint()) const override;
    using TsGeCurve3d::length;
    double paramOf(const TsGePoint3d& p) const override;
    void getSplitCurves(double t, std::unique_ptr<TsGeCurve3d>& before,
                        std::unique_ptr<TsGeCurve3d>& after) const override;
    void projIntersectWith(const TsGeLineSeg3d& seg, const TsGeVector3d& dir, TsGePoint3dArray& points,
                           const TsGeTol& tol = TsGeContext::gTol) const override;
    void planeRoots(const TsGeVector3d& n, double c, std::vector<double>& params, const TsGeTol& tol) const override;

    std::unique_ptr<TsGeEntity3d> copy() const override { return std::make_unique<TsGeLineSeg3d>(*this); }
    TsGeLineSeg3d& transformBy(const TsGeMatrix3d& m) override;

private:
    TsGePoint3d m_start, m_end;
};

// A circular arc: centre, unit normal, unit reference vector in the plane, radius and the angles
// from the reference vector, counter-clockwise about the normal, start <= end <= start + 2*pi.
class TsGeCircArc3d : public TsGeCurve3d {
public:
    TsGeCircArc3d();  // the unit circle about the origin in the XY plane
    TsGeCircArc3d(const TsGePoint3d& center, const TsGeVector3d& normal, double radius);
    TsGeCircArc3d(const TsGePoint3d& center, const TsGeVector3d& normal, const TsGeVector3d& refVec, double radius,
                  double startAngle, double endAngle);
    // The arc from p1 through p2 to p3; collinear points give an arc of radius 0 at p2.
    TsGeCircArc3d(const TsGePoint3d& p1, const TsGePoint3d& p2, const TsGePoint3d& p3);

    void set(const TsGePoint3d& center, const TsGeVector3d& normal, const TsGeVector3d& refVec, double radius,
             double startAngle, double endAngle);
    void setCenter(const TsGePoint3d& c) { m_center = c; }
    void setRadius(double r) { m_radius = r; }

    const TsGePoint3d& center() const { return m_center; }
    const TsGeVector3d& normal() const { return m_normal; }
    const TsGeVector3d& refVec() const { return m_ref; }
    double radius() const { return m_radius; }
    double startAng() const { return m_start; }
    double endAng() const { return m_end; }
    bool isClosed() const;

    TsGeInterval interval() const override { return TsGeInterval(m_start, m_end); }
    TsGePoint3d evalPoint(double t) const override;
    TsGeVector3d evalDeriv(double t) const override;
    TsGeExtents3d boundBlock() const override;
    double length(double from, double to, double tol = TsGeContext::gTol.equalPoint()) const override;
    using TsGeCurve3d::length;
    double paramOf(const TsGePoint3d& p) const override;
    void getSplitCurves(double t, std::unique_ptr<TsGeCurve3d>& before,
                        std::unique_ptr<TsGeCurve3d>& after) const override;
    void planeRoots(const TsGeVector3d& n, double c, std::vector<double>& params, const TsGeTol& tol) const override;

    std::unique_ptr<TsGeEntity3d> copy() const override { return std::make_unique<TsGeCircArc3d>(*this); }
    // A conformal transform (rotation, mirror, uniform scale, translation) maps the arc exactly and
    // keeps its sense of travel: the new normal is (M x) cross (M y) of the arc's plane axes, that is
    // sign(det M) * M * n. Under a non-uniform scale a circle is no circle: convert it to a
    // TsGeEllipArc3d first.
    TsGeCircArc3d& transformBy(const TsGeMatrix3d& m) override;

private:
    TsGeVector3d yAxis() const { return m_normal.crossProduct(m_ref); }
    TsGePoint3d m_center;
    TsGeVector3d m_normal{0, 0, 1};
    TsGeVector3d m_ref{1, 0, 0};
    double m_radius = 1.0;
    double m_start = 0.0, m_end = 0.0;
};

// An elliptical arc: centre, unit major and minor axes (normal = major x minor), radii and the
// parameter angles of the standard parametric ellipse c + a cos(t) X + b sin(t) Y.
class TsGeEllipArc3d : public TsGeCurve3d {
public:
    TsGeEllipArc3d();  // the unit circle about the origin in the XY plane
    TsGeEllipArc3d(const TsGePoint3d& center, const TsGeVector3d& majorAxis, const TsGeVector3d& minorAxis,
                   double majorRadius, double minorRadius);
    TsGeEllipArc3d(const TsGePoint3d& center, const TsGeVector3d& majorAxis, const TsGeVector3d& minorAxis,
                   double majorRadius, double minorRadius, double startAngle, double endAngle);
    explicit TsGeEllipArc3d(const TsGeCircArc3d& arc);

    void set(const TsGePoint3d& center, const TsGeVector3d& majorAxis, const TsGeVector3d& minorAxis,
             double majorRadius, double minorRadius, double startAngle, double endAngle);

    const TsGePoint3d& center() const { return m_center; }
    const TsGeVector3d& majorAxis() const { return m_major; }
    const TsGeVector3d& minorAxis() const { return m_minor; }
    TsGeVector3d normal() const { return m_major.crossProduct(m_minor).normal(); }
    double majorRadius() const { return m_majorRadius; }
    double minorRadius() const { return m_minorRadius; }
    double startAng() const { return m_start; }
    double endAng() const { return m_end; }
    bool isClosed() const;

    TsGeInterval interval() const override { return TsGeInterval(m_start, m_end); }
    TsGePoint3d evalPoint(double t) const override;
    TsGeVector3d evalDeriv(double t) const override;
    TsGeExtents3d boundBlock() const override;
    void getSplitCurves(double t, std::unique_ptr<TsGeCurve3d>& before,
                        std::unique_ptr<TsGeCurve3d>& after) const override;
    void planeRoots(const TsGeVector3d& n, double c, std::vector<double>& params, const TsGeTol& tol) const override;

    std::unique_ptr<TsGeEntity3d> copy() const override { return std::make_unique<TsGeEllipArc3d>(*this); }
    // Any affine transform: the images of the axes are conjugate diameters, from which the new
    // principal axes and the shifted parameters follow; points and the sense of travel are kept.
    TsGeEllipArc3d& transformBy(const TsGeMatrix3d& m) override;

private:
    TsGePoint3d m_center;
    TsGeVector3d m_major{1, 0, 0}, m_minor{0, 1, 0};
    double m_majorRadius = 1.0, m_minorRadius = 1.0;
    double m_start = 0.0, m_end = 0.0;
};

// A polyline through its vertices; vertex i lies at parameter i.
class TsGePolyline3d : public TsGeCurve3d {
public:
    TsGePolyline3d() = default;
    explicit TsGePolyline3d(TsGePoint3dArray points) : m_points(std::move(points)) {}
    int numControlPoints() const { return static_cast<int>(m_points.size()); }
    const TsGePoint3d& controlPointAt(int i) const { return m_points[static_cast<size_t>(i)]; }
    const TsGePoint3dArray& points() const { return m_points; }

    TsGeInterval interval() const override;
    TsGePoint3d evalPoint(double t) const override;
    TsGeVector3d evalDeriv(double t) const override;
    TsGeExtents3d boundBlock() const override;
    double length(double from, double to, double tol = TsGeContext::gTol.equalPoint()) const override;
    using TsGeCurve3d::length;
    void getSplitCurves(double t, std::unique_ptr<TsGeCurve3d>& before,
                        std::unique_ptr<TsGeCurve3d>& after) const override;
    void planeRoots(const TsGeVector3d& n, double c, std::vector<double>& params, const TsGeTol& tol) const override;

    std::unique_ptr<TsGeEntity3d> copy() const override { return std::make_unique<TsGePolyline3d>(*this); }
    TsGePolyline3d& transformBy(const TsGeMatrix3d& m) override;

protected:
    std::vector<double> breakParams() const override;
    int samplesPerPiece() const override { return 4; }

private:
    TsGePoint3dArray m_points;
};

// A non-uniform rational B-spline. The knot vector has (control points + degree + 1) entries; the
// curve runs over [knot[degree], knot[count - degree - 1]]. Weights are empty for a polynomial
// curve. The periodic flag is kept as given; the control points are always the unwrapped ones.
// A definition that does not fit together (or of a degree above kMaxDegree) gives a curve of one point (the first control point).
class TsGeNurbCurve3d : public TsGeCurve3d {
public:
    static constexpr int kMaxDegree = 31;  // a higher degree counts as a definition that does not fit
    TsGeNurbCurve3d() = default;
    TsGeNurbCurve3d(int degree, const TsGeKnotVector& knots, const TsGePoint3dArray& controlPoints,
                    const TsGeDoubleArray& weights = TsGeDoubleArray(), bool isPeriodic = false);

    void getDefinitionData(int& degree, bool& rational, bool& periodic, TsGeKnotVector& knots,
                           TsGePoint3dArray& controlPoints, TsGeDoubleArray& weights) const;
    int degree() const { return m_degree; }
    int numControlPoints() const { return static_cast<int>(m_ctrl.size()); }
    const TsGePoint3d& controlPointAt(int i) const { return m_ctrl[static_cast<size_t>(i)]; }
    double weightAt(int i) const { return m_weights.empty() ? 1.0 : m_weights[static_cast<size_t>(i)]; }
    const TsGeKnotVector& knots() const { return m_knots; }
    bool isRational() const { return !m_weights.empty(); }
    bool isPeriodic() const { return m_periodic; }
    bool isValid() const { return m_valid; }

    TsGeInterval interval() const override;
    TsGePoint3d evalPoint(double t) const override;
    TsGeVector3d evalDeriv(double t) const override;
    TsGePoint3d startPoint() const override;
    TsGePoint3d endPoint() const override;
    TsGeExtents3d boundBlock() const override;
    void getSplitCurves(double t, std::unique_ptr<TsGeCurve3d>& before,
                        std::unique_ptr<TsGeCurve3d>& after) const override;

    std::unique_ptr<TsGeEntity3d> copy() const override { return std::make_unique<TsGeNurbCurve3d>(*this); }
    TsGeNurbCurve3d& transformBy(const TsGeMatrix3d& m) override;

protected:
    std::vector<double> breakParams() const override;
    int samplesPerPiece() const override { return 16; }

private:
    int findSpan(double t) const;
    // Point and first derivative in homogeneous form at t.
    void evalHomogeneous(double t, double pw[4], double dw[4], bool wantDeriv) const;

    int m_degree = 1;
    TsGeKnotVector m_knots;
    TsGePoint3dArray m_ctrl;
    TsGeDoubleArray m_weights;
    bool m_periodic = false;
    bool m_valid = false;
};
