/*
 * Holds the frame, description and data of an embedded or linked object and draws the frame as a
 * closed rectangle; each setter asserts write access before it changes anything.
 */
#include "host/db/oleframe.h"

#include "host/gi/draw.h"

TS_RX_DEFINE_MEMBERS(TsDbOleFrame, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDbOle2Frame, TsDbOleFrame)

TsDbOle2Frame::TsDbOle2Frame(const TsGePoint3d& upperLeft, const TsGePoint3d& lowerRight)
    : m_upperLeft(upperLeft), m_lowerRight(lowerRight) {}

void TsDbOle2Frame::setFrame(const TsGePoint3d& upperLeft, const TsGePoint3d& lowerRight) {
    assertWriteEnabled();
    m_upperLeft = upperLeft;
    m_lowerRight = lowerRight;
}
void TsDbOle2Frame::setObjectType(ObjectType type) { assertWriteEnabled(); m_type = type; }
void TsDbOle2Frame::setDescription(const TsString& text) { assertWriteEnabled(); m_description = text; }
void TsDbOle2Frame::setData(const std::string& bytes) { assertWriteEnabled(); m_data = bytes; }

Tsro::ErrorStatus TsDbOle2Frame::transformBy(const TsGeMatrix3d& x) {
    assertWriteEnabled();
    // The two stored corners are all there is to transform; the other two are derived from them
    // when drawing.
    m_upperLeft.transformBy(x);
    m_lowerRight.transformBy(x);
    return Tsro::eOk;
}

// The object's own picture belongs to the other program; the host shows where it sits.
bool TsDbOle2Frame::subWorldDraw(TsGiWorldDraw* wd) const {
    TsGiWorldGeometry* g = wd ? wd->geometry() : nullptr;
    if (!g) return true;
    const TsGePoint3d& a = m_upperLeft;
    const TsGePoint3d& b = m_lowerRight;
    // Corners (0,10) and (20,0) give (0,10), (20,10), (20,0), (0,0) and (0,10) again, which closes
    // the outline. All points take the z of the upper-left corner.
    TsGePoint3d corners[5] = {a, TsGePoint3d(b.x, a.y, a.z), TsGePoint3d(b.x, b.y, a.z), TsGePoint3d(a.x, b.y, a.z), a};
    g->polyline(5, corners);
    return true;
}
