#include "host/db/viewport.h"

TS_RX_DEFINE_MEMBERS(TsDbViewport, TsDbEntity)

void TsDbViewport::setNumber(int n) {
    assertWriteEnabled();
    m_number = n;
}

void TsDbViewport::setCenterPoint(const TsGePoint3d& p) {
    assertWriteEnabled();
    m_center = p;
}

void TsDbViewport::setSize(double width, double height) {
    assertWriteEnabled();
    m_width = width;
    m_height = height;
}

void TsDbViewport::setView(const TsGePoint2d& center, double height) {
    assertWriteEnabled();
    m_viewCenter = center;
    m_viewHeight = height;
}

void TsDbViewport::setLocked(bool on) {
    assertWriteEnabled();
    m_locked = on;
}

Tsro::ErrorStatus TsDbViewport::transformBy(const TsGeMatrix3d& xform) {
    assertWriteEnabled();
    m_center.transformBy(xform);
    return Tsro::eOk;
}
