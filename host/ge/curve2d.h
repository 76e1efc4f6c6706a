/*
 * Implements plane curves by delegation: each object owns one space curve, built from lifted
 * points and vectors by its subclass's constructor, and forwards its queries there. Answers that
 * are points or vectors come back with z dropped. The base class handles what holds for any curve,
 * while the subclasses add getters of their own kind by casting the owned curve to the type they
 * built. Copying a plane curve copies its space curve too, so no two objects share one.
 */
#pragma once
// Curves in the plane. Each one is its space counterpart lying in z = 0, so that the two families
// share one evaluation, sampling, box, length and split; a clockwise arc is one about -z.

#include "host/ge/curve3d.h"

class TsGeCurve2d {
public:
    virtual ~TsGeCurve2d() = default;
    // Declaring the copy operations and the destructor suppresses the implicit moves, so moving a
    // curve copies it and the source keeps its own space curve.
    TsGeCurve2d(const TsGeCurve2d& other) : m_curve(other.m_curve->copyCurve()) {}
    TsGeCurve2d& operator=(const TsGeCurve2d& other) {
        // Without the self-test an assignment to itself would make a needless copy.
        if (this != &other) m_curve = other.m_curve->copyCurve();
        return *this;
    }

    // Duplicates the curve with its actual class kept, for callers that hold only a base
    // reference; the caller owns the result.
    virtual std::unique_ptr<TsGeCurve2d> copy() const = 0;
    TsGeCurve2d& transformBy(const TsGeMatrix2d& m);

    TsGeInterval interval() const { return m_curve->interval(); }
    void getInterval(TsGeInterval& iv) const { iv = interval(); }
    TsGePoint2d evalPoint(double t) const { return flat(m_curve->evalPoint(t)); }
    TsGePoint2d startPoint() const { return flat(m_curve->startPoint()); }
    TsGePoint2d endPoint() const { return flat(m_curve->endPoint()); }
    // n points evenly in the parameter, both ends included.
    void getSamplePoints(int n, TsGePoint2dArray& points) const;
    TsGeExtents2d boundBlock() const;
    double length(double from, double to, double tol = TsGeContext::gTol.equalPoint()) const {
        return m_curve->length(from, to, tol);
    }
    double length() const { return m_curve->length(); }
    // The point is tested at z = 0, where the curve lies. t is set only when the answer is true.
    bool isOn(const TsGePoint2d& p, double& t, const TsGeTol& tol = TsGeContext::gTol) const {
        return m_curve->isOn(TsGePoint3d(p.x, p.y, 0.0), t, tol);
    }

    // The same curve in space, in the plane z = 0.
    const TsGeCurve3d& curve3d() const { return *m_curve; }

protected:
    // Takes over the space curve. It must not be null, since the methods use it without a test,
    // and its class must be the one the subclass casts to.
    explicit TsGeCurve2d(std::unique_ptr<TsGeCurve3d> curve) : m_curve(std::move(curve)) {}
    static TsGePoint2d flat(const TsGePoint3d& p) { return {p.x, p.y}; }
    static TsGePoint3d lift(const TsGePoint2d& p) { return {p.x, p.y, 0.0}; }
    static TsGeVector3d lift(const TsGeVector2d& v) { return {v.x, v.y, 0.0}; }
    // Owned by this object alone. The subclasses reach their own data through an unchecked
    // static_cast, so whatever replaces this curve must be of the same space class.
    std::unique_ptr<TsGeCurve3d> m_curve;
};

class TsGeLineSeg2d : public TsGeCurve2d {
public:
    TsGeLineSeg2d() : TsGeLineSeg2d(TsGePoint2d(), TsGePoint2d()) {}
    TsGeLineSeg2d(const TsGePoint2d& start, const TsGePoint2d& end)
        : TsGeCurve2d(std::make_unique<TsGeLineSeg3d>(lift(start), lift(end))) {}
    std::unique_ptr<TsGeCurve2d> copy() const override { return std::make_unique<TsGeLineSeg2d>(*this); }
};

class TsGeCircArc2d : public TsGeCurve2d {
public:
    TsGeCircArc2d() : TsGeCircArc2d(TsGePoint2d(), 1.0) {}
    TsGeCircArc2d(const TsGePoint2d& center, double radius)
        : TsGeCurve2d(std::make_unique<TsGeCircArc3d>(lift(center), TsGeVector3d::kZAxis, TsGeVector3d::kXAxis,
                                                      radius, 0.0, 6.283185307179586)) {}
    // Angles count from refVec in the turning direction. A clockwise arc of radius r from 0 to
    // pi/2 with the default refVec therefore runs from (r, 0) to (0, -r).
    TsGeCircArc2d(const TsGePoint2d& center, double radius, double startAngle, double endAngle,
                  const TsGeVector2d& refVec = TsGeVector2d::kXAxis, bool isClockWise = false)
        : TsGeCurve2d(std::make_unique<TsGeCircArc3d>(lift(center), isClockWise ? -TsGeVector3d::kZAxis
                                                                                : TsGeVector3d::kZAxis,
                                                      lift(refVec), radius, startAngle, endAngle)) {}
    // The arc starts at p1, passes p2 and ends at p3. Points on one line give a zero radius at p2.
    TsGeCircArc2d(const TsGePoint2d& p1, const TsGePoint2d& p2, const TsGePoint2d& p3)
        : TsGeCurve2d(std::make_unique<TsGeCircArc3d>(lift(p1), lift(p2), lift(p3))) {}
    std::unique_ptr<TsGeCurve2d> copy() const override { return std::make_unique<TsGeCircArc2d>(*this); }

    TsGePoint2d center() const { return flat(arc().center()); }
    double radius() const { return arc().radius(); }
    double startAng() const { return arc().startAng(); }
    double endAng() const { return arc().endAng(); }
    TsGeVector2d refVec() const { return arc().refVec().convert2d(); }
    // The direction is read from the stored normal, which the space arc turns over for a backward
    // range. An arc made from pi/2 to 0 without the clockwise flag is kept as -pi/2 to 0 about -z
    // and so counts as clockwise.
    bool isClockWise() const { return arc().normal().z < 0; }

private:
    const TsGeCircArc3d& arc() const { return static_cast<const TsGeCircArc3d&>(*m_curve); }
};

class TsGeEllipArc2d : public TsGeCurve2d {
public:
    TsGeEllipArc2d() : TsGeEllipArc2d(TsGePoint2d(), TsGeVector2d::kXAxis, TsGeVector2d::kYAxis, 1.0, 1.0) {}
    // The space ellipse keeps the direction of majorAxis and straightens minorAxis to be
    // perpendicular to it. The radii are separate arguments, so the lengths of the two axis
    // vectors do not matter.
    TsGeEllipArc2d(const TsGePoint2d& center, const TsGeVector2d& majorAxis, const TsGeVector2d& minorAxis,
                   double majorRadius, double minorRadius, double startAngle = 0.0,
                   double endAngle = 6.283185307179586)
        : TsGeCurve2d(std::make_unique<TsGeEllipArc3d>(lift(center), lift(majorAxis), lift(minorAxis), majorRadius,
                                                       minorRadius, startAngle, endAngle)) {}
    std::unique_ptr<TsGeCurve2d> copy() const override { return std::make_unique<TsGeEllipArc2d>(*this); }

    TsGePoint2d center() const { return flat(ellipse().center()); }
    TsGeVector2d majorAxis() const { return ellipse().majorAxis().convert2d(); }
    TsGeVector2d minorAxis() const { return ellipse().minorAxis().convert2d(); }
    double majorRadius() const { return ellipse().majorRadius(); }
    double minorRadius() const { return ellipse().minorRadius(); }
    double startAng() const { return ellipse().startAng(); }
    double endAng() const { return ellipse().endAng(); }

private:
    const TsGeEllipArc3d& ellipse() const { return static_cast<const TsGeEllipArc3d&>(*m_curve); }
};

class TsGePolyline2d : public TsGeCurve2d {
public:
    // A polyline without points evaluates to the origin over the interval [0, 0].
    TsGePolyline2d() : TsGePolyline2d(TsGePoint2dArray()) {}
    explicit TsGePolyline2d(const TsGePoint2dArray& points) : TsGeCurve2d(std::make_unique<TsGePolyline3d>(lifted(points))) {}
    std::unique_ptr<TsGeCurve2d> copy() const override { return std::make_unique<TsGePolyline2d>(*this); }
    int numControlPoints() const { return static_cast<const TsGePolyline3d&>(*m_curve).numControlPoints(); }
    TsGePoint2d controlPointAt(int i) const { return flat(static_cast<const TsGePolyline3d&>(*m_curve).controlPointAt(i)); }

private:
    // Static, because it runs while the arguments of the base constructor are being built, before
    // the object exists.
    static TsGePoint3dArray lifted(const TsGePoint2dArray& pts);
    friend class TsGeNurbCurve2d;
};

class TsGeNurbCurve2d : public TsGeCurve2d {
public:
    // With no control points the space curve fails its validity test, so the default curve has the
    // interval [0, 0] and evaluates to the origin.
    TsGeNurbCurve2d() : TsGeNurbCurve2d(1, TsGeKnotVector(), TsGePoint2dArray()) {}
    // A usable curve needs one knot more than the control points and the degree together, and
    // weights that are either empty or one for each control point.
    TsGeNurbCurve2d(int degree, const TsGeKnotVector& knots, const TsGePoint2dArray& controlPoints,
                    const TsGeDoubleArray& weights = TsGeDoubleArray(), bool isPeriodic = false)
        : TsGeCurve2d(std::make_unique<TsGeNurbCurve3d>(degree, knots, TsGePolyline2d::lifted(controlPoints),
                                                        weights, isPeriodic)) {}
    std::unique_ptr<TsGeCurve2d> copy() const override { return std::make_unique<TsGeNurbCurve2d>(*this); }

    int degree() const { return nurbs().degree(); }
    int numControlPoints() const { return nurbs().numControlPoints(); }
    TsGePoint2d controlPointAt(int i) const { return flat(nurbs().controlPointAt(i)); }
    double weightAt(int i) const { return nurbs().weightAt(i); }
    // Refers to data of the owned curve, so it must not outlive this object or an assignment to
    // it.
    const TsGeKnotVector& knots() const { return nurbs().knots(); }
    bool isRational() const { return nurbs().isRational(); }
    bool isPeriodic() const { return nurbs().isPeriodic(); }

private:
    const TsGeNurbCurve3d& nurbs() const { return static_cast<const TsGeNurbCurve3d&>(*m_curve); }
};

// The plane transform as a space transform that leaves z alone.
TsGeMatrix3d tsGeLiftMatrix2d(const TsGeMatrix2d& m);
