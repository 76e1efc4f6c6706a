#pragma once
// Viewports. A layout's viewports are windows of paper space that show model space: each has its
// number (the CVPORT value of the viewport; 1 is the layout itself), its place and size on the
// sheet, the part of model space it shows, and its lock: a locked viewport keeps its view whatever
// zooms. The viewport table holds the drawing's tiled model-space views: its record "*ACTIVE" is
// the view the drawing was saved with, the direction it is looked at from, its twist, its centre
// and height, and its visual style.

#include "host/db/entity.h"
#include "host/db/symtab.h"
#include "host/ge/vector.h"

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
    // The name of the visual style the view is shown in: the one set, else the one of the style
    // object a drawing file names, else "2dWireframe".
    TsString visualStyle() const;
    void setVisualStyle(const TsString& name);

private:
    TsGePoint2d m_center;
    double m_height = 10.0, m_width = 10.0;
    TsGeVector3d m_direction = TsGeVector3d::kZAxis;
    TsGePoint3d m_target;
    double m_twist = 0.0;
    TsString m_visualStyle;
};

class TsDbViewportTable : public TsDbSymbolTable {
    TS_DB_DECLARE_MEMBERS(TsDbViewportTable)
public:
    TsDbViewportTable() = default;
    bool acceptsRecord(const TsDbSymbolTableRecord* r) const override;
};

// The "*ACTIVE" record of a drawing; null when it has none.
TsDbObjectId tsdbActiveViewportId(const TsDbDatabase* db);
