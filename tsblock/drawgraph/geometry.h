#pragma once
// The geometry objects of a draw graph: one per drawn primitive, immutable once recorded. Each
// answers its measures and shape hashes, computed on first request and published once.

#include "tsblock/drawgraph/export_interfaces.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace TSDG {

// Kind codes are single bits (the group 0), so that a mask selects kinds.
enum TsDrawGeometryKind : int {
    kDrawGroup = 0,
    kDrawLine = 1,
    kDrawCircle = 2,
    kDrawCircularArc = 4,
    kDrawEllipse = 8,
    kDrawEllipticalArc = 16,
    kDrawPoint = 32,
    kDrawNurbCurve = 64,
    kDrawEdge = 128,
    kDrawText = 256,
};
bool isKnownGeometryCode(int code);

class TsDrawGeometry {
public:
    virtual ~TsDrawGeometry() = default;
    virtual std::int32_t typeCodeOf() const = 0;
    // The node that holds the object; null until a node appends it.
    virtual const TsDrawGraphNode* owner() const = 0;
    // Same kind, a copy of the held data, no owner and nothing cached.
    virtual std::shared_ptr<TsDrawGeometry> clone() const = 0;
    virtual void render(TsDrawGeometryRenderer& renderer) const = 0;
    virtual void transformBy(const TsGeMatrix3d& m) = 0;
    virtual const TsGeExtents3d& extents() const = 0;
    virtual const TsGePoint3d& position() const = 0;      // centre of the bounding circle
    virtual std::uint64_t incarnation() const = 0;          // independent of place and size
    virtual std::uint64_t code() const = 0;                 // exact shape and place
    virtual double length() const = 0;
    virtual double boundingRadius() const = 0;
    virtual const TsGePoint3dArray& vertices() const = 0;   // sample points
    virtual const TsGeCircArc3d& boundingCircle() const = 0;
    virtual const TsGeVector3d& feature() const = 0;
    virtual const TsGePoint3d& origin() const = 0;
};

// The face a graph node uses: the node that appends a geometry makes itself its owner.
class TsDrawGeometryInternal : public TsDrawGeometry {
public:
    virtual void setOwner(const TsDrawGraphNode* node) = 0;
};

using TsDrawGeometryPtr = std::shared_ptr<TsDrawGeometry>;

// Holds the owner and the property caches; every cached property goes through getOrCompute. The
// leaf supplies computeExtents, computeVertices, computeLength, computeOrigin and computeCode.
template <class Leaf, int Code>
class TsDrawGeometryImp : public TsDrawGeometryInternal {
public:
    TsDrawGeometryImp() = default;
    // A copy starts afresh: no owner, empty caches, its own mutex.
    TsDrawGeometryImp(const TsDrawGeometryImp&) : TsDrawGeometryInternal() {}
    TsDrawGeometryImp& operator=(const TsDrawGeometryImp&) = delete;
    ~TsDrawGeometryImp() override;

    std::int32_t typeCodeOf() const override { return Code; }
    const TsDrawGraphNode* owner() const override { return m_owner; }
    void setOwner(const TsDrawGraphNode* node) override { m_owner = node; }
    std::shared_ptr<TsDrawGeometry> clone() const override {
        return std::make_shared<Leaf>(static_cast<const Leaf&>(*this));
    }

    const TsGeExtents3d& extents() const override;
    const TsGePoint3d& position() const override;
    std::uint64_t incarnation() const override;
    std::uint64_t code() const override;
    double length() const override;
    double boundingRadius() const override { return boundingCircle().radius(); }
    const TsGePoint3dArray& vertices() const override;
    const TsGeCircArc3d& boundingCircle() const override;
    const TsGeVector3d& feature() const override;
    const TsGePoint3d& origin() const override;

    // How many property values this object has computed (a published or a discarded one).
    int computeCount() const { return m_computed.load(); }

protected:
    // The hash of the kind code that enters every hash of the object.
    static std::uint64_t kindHash();

private:
    template <class T, class Compute>
    const T& getOrCompute(std::atomic<T*>& cell, Compute&& compute) const;
    const Leaf& leaf() const { return static_cast<const Leaf&>(*this); }

    const TsDrawGraphNode* m_owner = nullptr;
    mutable std::atomic<std::uint64_t*> m_code{nullptr};
    mutable std::atomic<std::uint64_t*> m_incarnation{nullptr};
    mutable std::atomic<TsGePoint3d*> m_position{nullptr};
    mutable std::atomic<TsGePoint3d*> m_origin{nullptr};
    mutable std::atomic<TsGeVector3d*> m_feature{nullptr};
    mutable std::atomic<TsGeCircArc3d*> m_boundingCircle{nullptr};
    mutable std::atomic<TsGeExtents3d*> m_extents{nullptr};
    mutable std::atomic<TsGePoint3dArray*> m_vertices{nullptr};
    mutable std::atomic<double*> m_length{nullptr};
    mutable std::mutex m_mutex;
    mutable std::atomic<int> m_computed{0};
};

class TsDrawGroup : public TsDrawGeometryImp<TsDrawGroup, kDrawGroup> {
public:
    TsDrawGroup() = default;
    TsDrawGroup(const TsDrawGroup&) = default;  // shares the members
    void render(TsDrawGeometryRenderer& renderer) const override;
    void transformBy(const TsGeMatrix3d& m) override;

    const std::vector<TsDrawGeometryPtr>& members() const { return m_members; }
    void append(TsDrawGeometryPtr member) { m_members.push_back(std::move(member)); }

private:
    friend class TsDrawGeometryImp<TsDrawGroup, kDrawGroup>;
    void computeExtents(TsGeExtents3d& e) const;
    void computeVertices(TsGePoint3dArray& v) const;
    void computeLength(double& l) const;
    void computeOrigin(TsGePoint3d& o) const;
    void computeCode(std::uint64_t& c) const;

    std::vector<TsDrawGeometryPtr> m_members;
};

// Measures shared by the kinds that hold one curve.
TsGeExtents3d curveExtents(const TsGeCurve3d& curve);
void curveVertices(const TsGeCurve3d& curve, TsGePoint3dArray& vertices);
double curveLength(const TsGeCurve3d& curve);

// A kind that holds one curve of the host: its box, its samples and its length over its interval.
template <class Leaf, int Code, class Curve>
class TsDrawCurveGeometry : public TsDrawGeometryImp<Leaf, Code> {
public:
    void transformBy(const TsGeMatrix3d& m) override { m_curve.transformBy(m); }
    const Curve& curve() const { return m_curve; }

protected:
    TsDrawCurveGeometry() = default;
    explicit TsDrawCurveGeometry(const Curve& curve) : m_curve(curve) {}
    TsDrawCurveGeometry(const TsDrawCurveGeometry&) = default;

    friend class TsDrawGeometryImp<Leaf, Code>;
    void computeExtents(TsGeExtents3d& e) const { e = curveExtents(m_curve); }
    void computeVertices(TsGePoint3dArray& v) const { curveVertices(m_curve, v); }
    void computeLength(double& l) const { l = curveLength(m_curve); }

    Curve m_curve;
};

class TsDrawLine : public TsDrawCurveGeometry<TsDrawLine, kDrawLine, TsGeLineSeg3d> {
public:
    TsDrawLine(const TsGePoint3d& start, const TsGePoint3d& end) : TsDrawCurveGeometry(TsGeLineSeg3d(start, end)) {}
    TsDrawLine(const TsDrawLine&) = default;
    void render(TsDrawGeometryRenderer& renderer) const override;

private:
    friend class TsDrawGeometryImp<TsDrawLine, kDrawLine>;
    void computeOrigin(TsGePoint3d& o) const;
    void computeCode(std::uint64_t& c) const;
};

class TsDrawCircle : public TsDrawCurveGeometry<TsDrawCircle, kDrawCircle, TsGeCircArc3d> {
public:
    TsDrawCircle(const TsGePoint3d& center, double radius, const TsGeVector3d& normal);
    TsDrawCircle(const TsGePoint3d& p1, const TsGePoint3d& p2, const TsGePoint3d& p3);
    TsDrawCircle(const TsDrawCircle&) = default;
    void render(TsDrawGeometryRenderer& renderer) const override;

private:
    friend class TsDrawGeometryImp<TsDrawCircle, kDrawCircle>;
    void computeOrigin(TsGePoint3d& o) const;
    void computeCode(std::uint64_t& c) const;
};

class TsDrawCircularArc : public TsDrawCurveGeometry<TsDrawCircularArc, kDrawCircularArc, TsGeCircArc3d> {
public:
    TsDrawCircularArc(const TsGePoint3d& p1, const TsGePoint3d& p2, const TsGePoint3d& p3)
        : TsDrawCurveGeometry(TsGeCircArc3d(p1, p2, p3)) {}
    // Reference vector startVector, start angle 0, end angle sweepAngle.
    TsDrawCircularArc(const TsGePoint3d& center, double radius, const TsGeVector3d& normal,
                      const TsGeVector3d& startVector, double sweepAngle)
        : TsDrawCurveGeometry(TsGeCircArc3d(center, normal, startVector, radius, 0.0, sweepAngle)) {}
    explicit TsDrawCircularArc(const TsGeCircArc3d& arc) : TsDrawCurveGeometry(arc) {}
    TsDrawCircularArc(const TsDrawCircularArc&) = default;
    void render(TsDrawGeometryRenderer& renderer) const override;

private:
    friend class TsDrawGeometryImp<TsDrawCircularArc, kDrawCircularArc>;
    void computeOrigin(TsGePoint3d& o) const;
    void computeCode(std::uint64_t& c) const;
};

// The ellipse of a centre, normal, radii and a tilt measured in the plane of the normal from the
// normal's perpendicular vector.
TsGeEllipArc3d makeTiltedEllipse(const TsGePoint3d& center, const TsGeVector3d& normal, double majorRadius,
                                 double minorRadius, double startAngle, double endAngle, double tilt);

class TsDrawEllipse : public TsDrawCurveGeometry<TsDrawEllipse, kDrawEllipse, TsGeEllipArc3d> {
public:
    TsDrawEllipse(const TsGePoint3d& center, const TsGeVector3d& normal, double majorRadius, double minorRadius,
                  double tilt);
    explicit TsDrawEllipse(const TsGeEllipArc3d& ellipse) : TsDrawCurveGeometry(ellipse) {}
    TsDrawEllipse(const TsDrawEllipse&) = default;
    void render(TsDrawGeometryRenderer& renderer) const override;

private:
    friend class TsDrawGeometryImp<TsDrawEllipse, kDrawEllipse>;
    void computeOrigin(TsGePoint3d& o) const;
    void computeCode(std::uint64_t& c) const;
};

class TsDrawEllipticalArc : public TsDrawCurveGeometry<TsDrawEllipticalArc, kDrawEllipticalArc, TsGeEllipArc3d> {
public:
    TsDrawEllipticalArc(const TsGePoint3d& center, const TsGeVector3d& normal, double majorRadius,
                        double minorRadius, double startAngle, double endAngle, double tilt);
    explicit TsDrawEllipticalArc(const TsGeEllipArc3d& arc) : TsDrawCurveGeometry(arc) {}
    TsDrawEllipticalArc(const TsDrawEllipticalArc&) = default;
    void render(TsDrawGeometryRenderer& renderer) const override;

private:
    friend class TsDrawGeometryImp<TsDrawEllipticalArc, kDrawEllipticalArc>;
    void computeOrigin(TsGePoint3d& o) const;
    void computeCode(std::uint64_t& c) const;
};

class TsDrawPoint : public TsDrawGeometryImp<TsDrawPoint, kDrawPoint> {
public:
    explicit TsDrawPoint(const TsGePoint3d& point) : m_point(point) {}
    TsDrawPoint(const TsDrawPoint&) = default;
    void render(TsDrawGeometryRenderer& renderer) const override;
    void transformBy(const TsGeMatrix3d& m) override { m_point.transformBy(m); }
    const TsGePosition3d& curve() const { return m_point; }

private:
    friend class TsDrawGeometryImp<TsDrawPoint, kDrawPoint>;
    void computeExtents(TsGeExtents3d& e) const;
    void computeVertices(TsGePoint3dArray& v) const;
    void computeLength(double& l) const;
    void computeOrigin(TsGePoint3d& o) const;
    void computeCode(std::uint64_t& c) const;

    TsGePosition3d m_point;
};

class TsDrawNurbCurve : public TsDrawCurveGeometry<TsDrawNurbCurve, kDrawNurbCurve, TsGeNurbCurve3d> {
public:
    explicit TsDrawNurbCurve(const TsGeNurbCurve3d& curve) : TsDrawCurveGeometry(curve) {}
    TsDrawNurbCurve(const TsDrawNurbCurve&) = default;
    void render(TsDrawGeometryRenderer& renderer) const override;

private:
    friend class TsDrawGeometryImp<TsDrawNurbCurve, kDrawNurbCurve>;
    void computeOrigin(TsGePoint3d& o) const;
    void computeCode(std::uint64_t& c) const;
};

class TsDrawEdge : public TsDrawGeometryImp<TsDrawEdge, kDrawEdge> {
public:
    // Each curve is copied; the caller keeps its own. Null entries stay null and are skipped.
    explicit TsDrawEdge(const std::vector<const TsGeCurve2d*>& curves);
    TsDrawEdge(const TsDrawEdge&) = default;  // shares the curves
    void render(TsDrawGeometryRenderer& renderer) const override;
    // The plane part of the transform (its x and y rows and the translation) moves the curves.
    void transformBy(const TsGeMatrix3d& m) override;
    const TsGeCurve2dList& curves() const { return m_curves; }

private:
    friend class TsDrawGeometryImp<TsDrawEdge, kDrawEdge>;
    void computeExtents(TsGeExtents3d& e) const;
    void computeVertices(TsGePoint3dArray& v) const;
    void computeLength(double& l) const;
    void computeOrigin(TsGePoint3d& o) const;
    void computeCode(std::uint64_t& c) const;

    TsGeCurve2dList m_curves;
};

class TsDrawText : public TsDrawGeometryImp<TsDrawText, kDrawText> {
public:
    // A null style stands for the default one.
    TsDrawText(const TsGePoint3dArray& corners, const TsGeVector3d& direction, const TsString& text,
               std::shared_ptr<const TsGiTextStyle> style);
    TsDrawText(const TsDrawText&) = default;
    void render(TsDrawGeometryRenderer& renderer) const override;
    // Moves the box only; the direction stays as it was given.
    void transformBy(const TsGeMatrix3d& m) override { m_box.transformBy(m); }
    const TsGePolyline3d& box() const { return m_box; }
    const TsGeVector3d& direction() const { return m_direction; }
    const TsString& text() const { return m_text; }
    const TsGiTextStyle* style() const { return m_style.get(); }

private:
    friend class TsDrawGeometryImp<TsDrawText, kDrawText>;
    void computeExtents(TsGeExtents3d& e) const;
    void computeVertices(TsGePoint3dArray& v) const;
    void computeLength(double& l) const;
    void computeOrigin(TsGePoint3d& o) const;
    void computeCode(std::uint64_t& c) const;

    TsGePolyline3d m_box;
    TsGeVector3d m_direction;
    std::shared_ptr<const TsGiTextStyle> m_style;
    TsString m_text;
};

// Appends the four corners of a text box: position, along the base, the far corner, up the side.
void textBoxCorners(const TsGePoint3d& position, const TsGeVector3d& normal, const TsGeVector3d& direction,
                    double angle, const TsGeVector2d& size, TsGePoint3dArray& corners);

}  // namespace TSDG
