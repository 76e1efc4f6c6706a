/*
 * Keeps boxes in space and in the plane as a min and a max corner, grown point by point. The
 * default corners are inverted, min at the largest double and max at its negative, so the first
 * added point replaces both. Validity is worked out from the corners on each call, so there is no
 * flag to keep in step.
 */
#pragma once
// Axis-aligned boxes. An empty box (no point added) has min above max.

#include "host/ge/matrix.h"

#include <limits>

class TsGeExtents3d {
public:
    TsGeExtents3d() = default;
    TsGeExtents3d(const TsGePoint3d& minPt, const TsGePoint3d& maxPt) : m_min(minPt), m_max(maxPt) {}

    const TsGePoint3d& minPoint() const { return m_min; }
    const TsGePoint3d& maxPoint() const { return m_max; }
    bool isValid() const { return m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z; }
    // The corners are stored as given, not sorted: a min above max on one axis makes the box count
    // as empty.
    void set(const TsGePoint3d& minPt, const TsGePoint3d& maxPt) { m_min = minPt; m_max = maxPt; }
    void reset() { *this = TsGeExtents3d(); }

    TsGeExtents3d& addPoint(const TsGePoint3d& p);
    TsGeExtents3d& addExt(const TsGeExtents3d& e);
    bool contains(const TsGePoint3d& p, double tol = 0.0) const;
    // The subtraction is skipped for an empty box, where it would overflow to minus infinity.
    TsGeVector3d size() const { return isValid() ? m_max - m_min : TsGeVector3d(); }
    // Needs a valid box; unlike size() it makes no check.
    TsGePoint3d center() const { return m_min + (m_max - m_min) * 0.5; }
    // The box of the transformed corners.
    TsGeExtents3d& transformBy(const TsGeMatrix3d& m);
    bool operator==(const TsGeExtents3d& e) const { return m_min == e.m_min && m_max == e.m_max; }

private:
    static constexpr double kBig = std::numeric_limits<double>::max();
    TsGePoint3d m_min{kBig, kBig, kBig};
    TsGePoint3d m_max{-kBig, -kBig, -kBig};
};

class TsGeExtents2d {
public:
    TsGeExtents2d() = default;
    TsGeExtents2d(const TsGePoint2d& minPt, const TsGePoint2d& maxPt) : m_min(minPt), m_max(maxPt) {}
    const TsGePoint2d& minPoint() const { return m_min; }
    const TsGePoint2d& maxPoint() const { return m_max; }
    bool isValid() const { return m_min.x <= m_max.x && m_min.y <= m_max.y; }
    TsGeExtents2d& addPoint(const TsGePoint2d& p);
    TsGeExtents2d& addExt(const TsGeExtents2d& e);
    bool contains(const TsGePoint2d& p, double tol = 0.0) const;
    TsGeVector2d size() const { return isValid() ? m_max - m_min : TsGeVector2d(); }

private:
    static constexpr double kBig = std::numeric_limits<double>::max();
    TsGePoint2d m_min{kBig, kBig};
    TsGePoint2d m_max{-kBig, -kBig};
};
