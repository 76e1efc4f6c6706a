#pragma once
// Entities: the drawable objects of a block. Each has a layer, a colour, a linetype and a
// lineweight, can be transformed, and some can be exploded into simpler entities.

#include "host/db/object.h"
#include "host/ge/extents.h"
#include "host/ge/matrix.h"

#include <vector>

namespace TsDbColor {
constexpr short kByBlock = 0;
constexpr short kByLayer = 256;
}  // namespace TsDbColor

namespace TsDbLineWeight {
constexpr int kByLayer = -1;
constexpr int kByBlock = -2;
constexpr int kDefault = -3;
}  // namespace TsDbLineWeight

class TsDbEntity : public TsDbObject {
    TS_RX_DECLARE_MEMBERS(TsDbEntity)
    TS_GI_DECLARE_SET_ATTRIBUTES
public:
    // The block definition that owns the entity.
    TsDbObjectId blockId() const { return ownerId(); }

    TsDbObjectId layerId() const { return m_layer; }
    // The layer's name; empty when it cannot be read.
    TsString layer() const;
    Tsro::ErrorStatus setLayer(TsDbObjectId layer);
    // By name, in the entity's database (or in db for an entity that belongs to none).
    Tsro::ErrorStatus setLayer(const TsString& name, TsDbDatabase* db = nullptr);
    short colorIndex() const { return m_color; }
    Tsro::ErrorStatus setColorIndex(short aci);
    TsDbObjectId linetypeId() const { return m_linetype; }
    TsString linetype() const;
    Tsro::ErrorStatus setLinetype(TsDbObjectId linetype);
    Tsro::ErrorStatus setLinetype(const TsString& name, TsDbDatabase* db = nullptr);
    double linetypeScale() const { return m_ltscale; }
    Tsro::ErrorStatus setLinetypeScale(double s);
    int lineWeight() const { return m_lineWeight; }
    Tsro::ErrorStatus setLineWeight(int weight);
    bool visibility() const { return m_visible; }
    Tsro::ErrorStatus setVisibility(bool visible);
    // A colour of its own by red, green and blue (0xRRGGBB), -1 when the colour index holds.
    std::int32_t trueColor() const { return m_trueColor; }
    Tsro::ErrorStatus setTrueColor(std::int32_t rgb);
    // Transparency as drawing files carry it (0x02000000 | alpha; 0x01000000 by block), -1 by layer.
    std::int32_t transparency() const { return m_transparency; }
    Tsro::ErrorStatus setTransparency(std::int32_t value);
    // The current layer of a database, and ByLayer linetype, colour and lineweight.
    void setDatabaseDefaults(TsDbDatabase* db);
    // Layer, colour, linetype, linetype scale, lineweight and visibility of another entity.
    Tsro::ErrorStatus setPropertiesFrom(const TsDbEntity* other);
    // Gives references the entity lacks (layer, linetype, text style) the database's defaults;
    // a block does this for every entity appended to it.
    virtual void fillUnsetReferences(TsDbDatabase* db);

    // Transforms the entity in place. eCannotScaleNonUniformly when its kind cannot follow
    // the transform (a circle under a non-uniform scale stays a circle only by becoming an
    // ellipse: see getTransformedCopy).
    virtual Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform);
    // A new entity (belonging to no database) that is this one transformed.
    virtual Tsro::ErrorStatus getTransformedCopy(const TsGeMatrix3d& xform, TsDbEntity*& copy) const;
    // The box of what the entity draws, in world coordinates (invisible entities too).
    // eNullExtents when it draws nothing, eInvalidExtents when the box is not finite.
    virtual Tsro::ErrorStatus getGeomExtents(TsGeExtents3d& extents) const;
    // Simpler entities that together make this one (belonging to no database, owned by the
    // caller). eNotApplicable for entities that do not explode.
    virtual Tsro::ErrorStatus explode(std::vector<TsDbEntity*>& entities) const;

    void forEachReference(const TsDbReferenceVisitor& visit) override;

protected:
    // A copy of this entity's data that belongs to no database.
    TsDbEntity* cloneDetached() const;

private:
    friend class TsDbDxfReader;
    TsDbObjectId m_layer;
    short m_color = TsDbColor::kByLayer;
    TsDbObjectId m_linetype;
    double m_ltscale = 1.0;
    int m_lineWeight = TsDbLineWeight::kByLayer;
    bool m_visible = true;
    std::int32_t m_trueColor = -1;
    std::int32_t m_transparency = -1;
};

// ---- simple curves ----
class TsDbLine : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbLine)
    TS_GI_DECLARE_WORLD_DRAW
public:
    TsDbLine() = default;
    TsDbLine(const TsGePoint3d& start, const TsGePoint3d& end) : m_start(start), m_end(end) {}
    const TsGePoint3d& startPoint() const { return m_start; }
    const TsGePoint3d& endPoint() const { return m_end; }
    void setStartPoint(const TsGePoint3d& p);
    void setEndPoint(const TsGePoint3d& p);
    const TsGeVector3d& normal() const { return m_normal; }
    void setNormal(const TsGeVector3d& n);
    double thickness() const { return m_thickness; }
    void setThickness(double t);
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;

private:
    TsGePoint3d m_start, m_end;
    TsGeVector3d m_normal = TsGeVector3d::kZAxis;
    double m_thickness = 0.0;
};

class TsDbCircle : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbCircle)
    TS_GI_DECLARE_WORLD_DRAW
public:
    TsDbCircle() = default;
    TsDbCircle(const TsGePoint3d& center, const TsGeVector3d& normal, double radius)
        : m_center(center), m_normal(normal.normal()), m_radius(radius) {}
    const TsGePoint3d& center() const { return m_center; }
    void setCenter(const TsGePoint3d& c);
    double radius() const { return m_radius; }
    Tsro::ErrorStatus setRadius(double r);
    const TsGeVector3d& normal() const { return m_normal; }
    void setNormal(const TsGeVector3d& n);
    double thickness() const { return m_thickness; }
    void setThickness(double t);
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;
    Tsro::ErrorStatus getTransformedCopy(const TsGeMatrix3d& xform, TsDbEntity*& copy) const override;

private:
    TsGePoint3d m_center;
    TsGeVector3d m_normal = TsGeVector3d::kZAxis;
    double m_radius = 0.0;
    double m_thickness = 0.0;
};

// A circular arc, counter-clockwise about its normal from the start to the end angle; the
// angles are measured in the plane of the normal from its arbitrary-axis X direction.
class TsDbArc : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbArc)
    TS_GI_DECLARE_WORLD_DRAW
public:
    TsDbArc() = default;
    TsDbArc(const TsGePoint3d& center, const TsGeVector3d& normal, double radius, double startAngle, double endAngle)
        : m_center(center), m_normal(normal.normal()), m_radius(radius), m_start(startAngle), m_end(endAngle) {}
    const TsGePoint3d& center() const { return m_center; }
    void setCenter(const TsGePoint3d& c);
    double radius() const { return m_radius; }
    Tsro::ErrorStatus setRadius(double r);
    const TsGeVector3d& normal() const { return m_normal; }
    void setNormal(const TsGeVector3d& n);
    double startAngle() const { return m_start; }
    double endAngle() const { return m_end; }
    void setStartAngle(double a);
    void setEndAngle(double a);
    double thickness() const { return m_thickness; }
    void setThickness(double t);
    TsGePoint3d startPoint() const;
    TsGePoint3d endPoint() const;
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;
    Tsro::ErrorStatus getTransformedCopy(const TsGeMatrix3d& xform, TsDbEntity*& copy) const override;

private:
    TsGePoint3d m_center;
    TsGeVector3d m_normal = TsGeVector3d::kZAxis;
    double m_radius = 0.0, m_start = 0.0, m_end = 0.0;
    double m_thickness = 0.0;
};

// An ellipse or elliptical arc: centre, major axis (a vector of the major radius' length),
// normal, ratio of minor to major radius, and start and end parameters.
class TsDbEllipse : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbEllipse)
    TS_GI_DECLARE_WORLD_DRAW
public:
    TsDbEllipse() = default;
    TsDbEllipse(const TsGePoint3d& center, const TsGeVector3d& normal, const TsGeVector3d& majorAxis,
                double radiusRatio, double startParam = 0.0, double endParam = 6.28318530717958647692);
    const TsGePoint3d& center() const { return m_center; }
    const TsGeVector3d& normal() const { return m_normal; }
    const TsGeVector3d& majorAxis() const { return m_major; }
    TsGeVector3d minorAxis() const;
    double radiusRatio() const { return m_ratio; }
    double startParam() const { return m_startParam; }
    double endParam() const { return m_endParam; }
    Tsro::ErrorStatus set(const TsGePoint3d& center, const TsGeVector3d& normal, const TsGeVector3d& majorAxis,
                          double radiusRatio, double startParam = 0.0, double endParam = 6.28318530717958647692);
    bool isClosed() const;
    TsGePoint3d pointAtParam(double param) const;
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;

private:
    TsGePoint3d m_center;
    TsGeVector3d m_normal = TsGeVector3d::kZAxis;
    TsGeVector3d m_major = TsGeVector3d::kXAxis;
    double m_ratio = 1.0;
    double m_startParam = 0.0, m_endParam = 6.28318530717958647692;
};

class TsDbPoint : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbPoint)
    TS_GI_DECLARE_WORLD_DRAW
public:
    TsDbPoint() = default;
    explicit TsDbPoint(const TsGePoint3d& p) : m_position(p) {}
    const TsGePoint3d& position() const { return m_position; }
    void setPosition(const TsGePoint3d& p);
    const TsGeVector3d& normal() const { return m_normal; }
    void setNormal(const TsGeVector3d& n);
    double thickness() const { return m_thickness; }
    void setThickness(double t);
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;

private:
    TsGePoint3d m_position;
    TsGeVector3d m_normal = TsGeVector3d::kZAxis;
    double m_thickness = 0.0;
};

// A filled quadrilateral (or triangle when the last two corners coincide), in world coordinates.
class TsDbSolid : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbSolid)
    TS_GI_DECLARE_WORLD_DRAW
public:
    TsDbSolid() = default;
    TsDbSolid(const TsGePoint3d& p0, const TsGePoint3d& p1, const TsGePoint3d& p2, const TsGePoint3d& p3);
    TsGePoint3d pointAt(int index) const;  // 0 to 3
    Tsro::ErrorStatus setPointAt(int index, const TsGePoint3d& p);
    const TsGeVector3d& normal() const { return m_normal; }
    void setNormal(const TsGeVector3d& n);
    double thickness() const { return m_thickness; }
    void setThickness(double t);
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;

private:
    TsGePoint3d m_points[4];
    TsGeVector3d m_normal = TsGeVector3d::kZAxis;
    double m_thickness = 0.0;
};

// ---- polylines ----
// A lightweight polyline: vertices in the plane of its normal at its elevation, each with a
// bulge (the tangent of a quarter of the segment's included angle) and start and end widths.
class TsDbPolyline : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbPolyline)
    TS_GI_DECLARE_WORLD_DRAW
public:
    enum SegType { kLine = 0, kArc = 1, kCoincident = 2, kPoint = 3, kEmpty = 4 };
    struct Vertex {
        TsGePoint2d point;
        double bulge = 0.0, startWidth = 0.0, endWidth = 0.0;
        bool operator==(const Vertex&) const = default;
    };
    TsDbPolyline() = default;

    unsigned numVerts() const { return static_cast<unsigned>(m_vertices.size()); }
    const std::vector<Vertex>& vertices() const { return m_vertices; }
    Tsro::ErrorStatus addVertexAt(unsigned index, const TsGePoint2d& p, double bulge = 0.0, double startWidth = 0.0,
                                  double endWidth = 0.0);
    Tsro::ErrorStatus removeVertexAt(unsigned index);
    Tsro::ErrorStatus getPointAt(unsigned index, TsGePoint2d& p) const;
    Tsro::ErrorStatus getPointAt(unsigned index, TsGePoint3d& p) const;  // in world coordinates
    Tsro::ErrorStatus getBulgeAt(unsigned index, double& bulge) const;
    Tsro::ErrorStatus setBulgeAt(unsigned index, double bulge);
    Tsro::ErrorStatus getWidthsAt(unsigned index, double& startWidth, double& endWidth) const;
    Tsro::ErrorStatus setWidthsAt(unsigned index, double startWidth, double endWidth);
    // The kind of the segment that starts at a vertex.
    SegType segType(unsigned index) const;
    // A segment's arc in world coordinates: centre, radius, and the start and end angles in
    // the polyline's plane (counter-clockwise about the normal from start to end).
    Tsro::ErrorStatus getArcSegAt(unsigned index, TsGePoint3d& center, double& radius, double& startAngle,
                                  double& endAngle) const;
    bool isClosed() const { return m_closed; }
    void setClosed(bool on);
    double elevation() const { return m_elevation; }
    void setElevation(double z);
    const TsGeVector3d& normal() const { return m_normal; }
    void setNormal(const TsGeVector3d& n);
    double constantWidth() const { return m_constantWidth; }
    void setConstantWidth(double w);
    double thickness() const { return m_thickness; }
    void setThickness(double t);
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;
    Tsro::ErrorStatus explode(std::vector<TsDbEntity*>& entities) const override;

private:
    std::vector<Vertex> m_vertices;
    bool m_closed = false;
    double m_elevation = 0.0, m_constantWidth = 0.0, m_thickness = 0.0;
    TsGeVector3d m_normal = TsGeVector3d::kZAxis;
};

// A 2-D polyline of the older kind: vertices in the plane of its normal at its elevation.
class TsDb2dPolyline : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDb2dPolyline)
    TS_GI_DECLARE_WORLD_DRAW
public:
    struct Vertex {
        TsGePoint3d position;  // x and y in the polyline's plane; z is the elevation
        double bulge = 0.0, startWidth = 0.0, endWidth = 0.0;
        bool operator==(const Vertex&) const = default;
    };
    TsDb2dPolyline() = default;
    const std::vector<Vertex>& vertices() const { return m_vertices; }
    Tsro::ErrorStatus appendVertex(const Vertex& v);
    Tsro::ErrorStatus setVertices(const std::vector<Vertex>& vertices);
    bool isClosed() const { return m_closed; }
    void setClosed(bool on);
    double elevation() const { return m_elevation; }
    void setElevation(double z);
    const TsGeVector3d& normal() const { return m_normal; }
    void setNormal(const TsGeVector3d& n);
    double defaultStartWidth() const { return m_startWidth; }
    double defaultEndWidth() const { return m_endWidth; }
    void setDefaultWidths(double start, double end);
    double thickness() const { return m_thickness; }
    void setThickness(double t);
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;
    Tsro::ErrorStatus explode(std::vector<TsDbEntity*>& entities) const override;

private:
    std::vector<Vertex> m_vertices;
    bool m_closed = false;
    double m_elevation = 0.0, m_startWidth = 0.0, m_endWidth = 0.0, m_thickness = 0.0;
    TsGeVector3d m_normal = TsGeVector3d::kZAxis;
};

class TsDb3dPolyline : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDb3dPolyline)
    TS_GI_DECLARE_WORLD_DRAW
public:
    TsDb3dPolyline() = default;
    const std::vector<TsGePoint3d>& vertices() const { return m_vertices; }
    Tsro::ErrorStatus appendVertex(const TsGePoint3d& p);
    Tsro::ErrorStatus setVertices(const std::vector<TsGePoint3d>& vertices);
    bool isClosed() const { return m_closed; }
    void setClosed(bool on);
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;
    Tsro::ErrorStatus explode(std::vector<TsDbEntity*>& entities) const override;

private:
    std::vector<TsGePoint3d> m_vertices;
    bool m_closed = false;
};

// A NURBS curve: degree, knots, control points with optional weights, and the fit points it
// was made from.
class TsDbSpline : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbSpline)
    TS_GI_DECLARE_WORLD_DRAW
public:
    struct NurbsData {
        int degree = 3;
        bool rational = false, closed = false, periodic = false;
        std::vector<TsGePoint3d> controlPoints;
        std::vector<double> knots;
        std::vector<double> weights;  // empty unless rational
        bool operator==(const NurbsData&) const = default;
    };
    TsDbSpline() = default;
    const NurbsData& nurbsData() const { return m_nurbs; }
    // The knots must number control points + degree + 1, ascending; weights none or one per
    // control point, all positive. eInvalidInput otherwise.
    Tsro::ErrorStatus setNurbsData(const NurbsData& data);
    const std::vector<TsGePoint3d>& fitPoints() const { return m_fitPoints; }
    Tsro::ErrorStatus setFitData(const std::vector<TsGePoint3d>& points, double tolerance,
                                 const TsGeVector3d& startTangent = TsGeVector3d(),
                                 const TsGeVector3d& endTangent = TsGeVector3d());
    double fitTolerance() const { return m_fitTolerance; }
    const TsGeVector3d& startFitTangent() const { return m_startTangent; }
    const TsGeVector3d& endFitTangent() const { return m_endTangent; }
    const TsGeVector3d& normal() const { return m_normal; }  // zero for a non-planar spline
    void setNormal(const TsGeVector3d& n);
    int degree() const { return m_nurbs.degree; }
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;

private:
    NurbsData m_nurbs;
    std::vector<TsGePoint3d> m_fitPoints;
    double m_fitTolerance = 0.0;
    TsGeVector3d m_startTangent, m_endTangent;
    TsGeVector3d m_normal;
};

// Arbitrary-axis rule: the X direction of the plane of a normal.
TsGeVector3d tsdbArbitraryXAxis(const TsGeVector3d& normal);
