/*
 * Carries the plane curves' transform, sampling and box over to the owned space curve, lifting the
 * input into z = 0 and flattening the results.
 */
#include "host/ge/curve2d.h"

TsGeMatrix3d tsGeLiftMatrix2d(const TsGeMatrix2d& m) {
    TsGeMatrix3d r;
    r.entry[0][0] = m.entry[0][0];
    r.entry[0][1] = m.entry[0][1];
    r.entry[1][0] = m.entry[1][0];
    r.entry[1][1] = m.entry[1][1];
    // The translation moves from the third column to the fourth; the plane transform has no z
    // column.
    r.entry[0][3] = m.entry[0][2];
    r.entry[1][3] = m.entry[1][2];
    return r;
}

TsGeCurve2d& TsGeCurve2d::transformBy(const TsGeMatrix2d& m) {
    m_curve->transformBy(tsGeLiftMatrix2d(m));
    return *this;
}

void TsGeCurve2d::getSamplePoints(int n, TsGePoint2dArray& points) const {
    TsGePoint3dArray pts;
    m_curve->getSamplePoints(n, pts);
    points.clear();
    points.reserve(pts.size());
    for (const auto& p : pts) points.push_back(flat(p));
}

TsGeExtents2d TsGeCurve2d::boundBlock() const {
    TsGeExtents3d box = m_curve->boundBlock();
    TsGeExtents2d r;
    // A box without points stays invalid instead of taking in meaningless corners.
    if (box.isValid()) {
        r.addPoint(flat(box.minPoint()));
        r.addPoint(flat(box.maxPoint()));
    }
    return r;
}

TsGePoint3dArray TsGePolyline2d::lifted(const TsGePoint2dArray& pts) {
    TsGePoint3dArray r;
    r.reserve(pts.size());
    for (const auto& p : pts) r.push_back(lift(p));
    return r;
}
