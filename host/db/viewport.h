#pragma once
// The viewport table: the drawing's tiled model-space views. The record "*ACTIVE" is the view a
// drawing was saved with: the direction it is looked at from, its twist, its centre and height,
// and its visual style.

#include "host/db/symtab.h"
#include "host/ge/vector.h"

class TsDbViewportTableRecord : public TsDbSymbolTableRecord {
    TS_DB_DECLARE_MEMBERS(TsDbViewportTableRecord)
public:
    static const TsString kActive;        // "*ACTIVE"
    static const TsString k2dWireframe;   // "2dWireframe", the visual style of a plain drawing

    TsDbViewportTableRecord() = default;
    // The view's centre in display coordinates and its height in drawing units.
    const TsGePoint2d& centerPoint() const { return m_center; }
    void setCenterPoint(const TsGePoint2d& p);
    double height() const { return m_height; }
    void setHeight(double h);
    double width() const { return m_width; }
    void setWidth(double w);
    // From the target towards the viewer; (0, 0, 1) is the plan view.
    const TsGeVector3d& viewDirection() const { return m_direction; }
    void setViewDirection(const TsGeVector3d& d);
    const TsGePoint3d& target() const { return m_target; }
    void setTarget(const TsGePoint3d& p);
    // Radians.
    double viewTwist() const { return m_twist; }
    void setViewTwist(double a);
    // The name of the visual style the view is shown in.
    const TsString& visualStyle() const { return m_visualStyle; }
    void setVisualStyle(const TsString& name);

private:
    TsGePoint2d m_center;
    double m_height = 10.0, m_width = 10.0;
    TsGeVector3d m_direction = TsGeVector3d::kZAxis;
    TsGePoint3d m_target;
    double m_twist = 0.0;
    TsString m_visualStyle = k2dWireframe;
};

class TsDbViewportTable : public TsDbSymbolTable {
    TS_DB_DECLARE_MEMBERS(TsDbViewportTable)
public:
    TsDbViewportTable() = default;
    bool acceptsRecord(const TsDbSymbolTableRecord* r) const override;
};

// The "*ACTIVE" record of a drawing; null when it has none.
TsDbObjectId tsdbActiveViewportId(const TsDbDatabase* db);
