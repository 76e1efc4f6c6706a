#pragma once
// Viewports of a layout: windows of paper space that show model space. Each has its number (the
// CVPORT value of the viewport; 1 is the layout itself), its place and size on the sheet, the
// part of model space it shows, and its lock: a locked viewport keeps its view whatever zooms.

#include "host/db/entity.h"

class TsDbViewport : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbViewport)
public:
    TsDbViewport() = default;
    int number() const { return m_number; }
    void setNumber(int n);
    const TsGePoint3d& centerPoint() const { return m_center; }
    void setCenterPoint(const TsGePoint3d& p);
    double width() const { return m_width; }
    double height() const { return m_height; }
    void setSize(double width, double height);
    // The model-space point at the viewport's centre and the model-space height it shows.
    const TsGePoint2d& viewCenter() const { return m_viewCenter; }
    double viewHeight() const { return m_viewHeight; }
    void setView(const TsGePoint2d& center, double height);
    bool isLocked() const { return m_locked; }
    // The status bits beside the lock, and the stacking, as the file gave them.
    long long otherStatusBits() const { return m_otherStatusBits; }
    int stacking() const { return m_stacking; }
    void setLocked(bool on);
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;

private:
    int m_number = 2;
    TsGePoint3d m_center;
    double m_width = 100, m_height = 100;
    TsGePoint2d m_viewCenter;
    double m_viewHeight = 100;
    bool m_locked = false;
    // What a file says of the viewport beyond the lock (its other status bits, its stacking), kept so
    // that a drawing read and written keeps them.
    long long m_otherStatusBits = 0;
    int m_stacking = 1;
};
