#pragma once
// Block references (inserts) and their attributes.

#include "host/db/entity.h"

class TsDbAttribute;

// Ends the attributes of a block reference; it takes the reference's properties.
class TsDbSequenceEnd : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbSequenceEnd)
public:
    TsDbSequenceEnd() = default;
};

class TsDbBlockReference : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbBlockReference)
    TS_GI_DECLARE_DRAWING
public:
    TsDbBlockReference() = default;
    TsDbBlockReference(const TsGePoint3d& position, TsDbObjectId blockTableRecord);

    TsDbObjectId blockTableRecord() const { return m_block; }
    Tsro::ErrorStatus setBlockTableRecord(TsDbObjectId block);
    const TsGePoint3d& position() const { return m_position; }
    void setPosition(const TsGePoint3d& p);
    const TsGeScale3d& scaleFactors() const { return m_scale; }
    // eInvalidInput for a zero factor.
    Tsro::ErrorStatus setScaleFactors(const TsGeScale3d& s);
    double rotation() const { return m_rotation; }
    void setRotation(double a);
    const TsGeVector3d& normal() const { return m_normal; }
    void setNormal(const TsGeVector3d& n);
    // An array of the block: columns along the reference's X axis, rows along its Y axis, in its
    // plane and turned with it (1 by 1 for a single reference). eInvalidInput for counts below 1
    // or above 32767.
    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }
    double columnSpacing() const { return m_columnSpacing; }
    double rowSpacing() const { return m_rowSpacing; }
    bool isArray() const { return m_columns > 1 || m_rows > 1; }
    Tsro::ErrorStatus setArray(int columns, int rows, double columnSpacing, double rowSpacing);
    // The transform of one element of the array (0, 0 is the reference's own).
    TsGeMatrix3d elementTransform(int column, int row) const;

    // From the block's coordinates to the world: the block origin goes to the position, then
    // scale, rotation about the normal and the plane of the normal.
    TsGeMatrix3d blockTransform() const;
    // Sets position, scale, rotation and normal from a transform of that form;
    // eCannotScaleNonUniformly for a transform that shears the block.
    Tsro::ErrorStatus setBlockTransform(const TsGeMatrix3d& xform);
    // The reference's block is annotative.
    bool isAnnotative() const;

    // The attributes, in the order they were appended (erased ones included).
    const TsDbObjectIdArray& attributeIds() const { return m_attributes; }
    // Appends an attribute that belongs to no database (the reference must be open for write
    // and in a database); it stays open for write and the caller closes it.
    Tsro::ErrorStatus appendAttribute(TsDbObjectId& id, TsDbAttribute* attribute);
    // The end of the attribute sequence; null without attributes.
    TsDbObjectId sequenceEndId() const { return m_seqEnd; }
    Tsro::ErrorStatus openSequenceEnd(TsDbSequenceEnd*& seqEnd, TsDb::OpenMode mode);

    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;
    // The block's entities placed by the block transform (attribute definitions included, the
    // reference's attributes left out).
    Tsro::ErrorStatus explode(std::vector<TsDbEntity*>& entities) const override;
    // Explodes into the space that owns the reference (the reference stays; the caller erases
    // it). The new entities' ids are appended to newIds when given.
    Tsro::ErrorStatus explodeToOwnerSpace(TsDbObjectIdArray* newIds = nullptr) const;

    void forEachReference(const TsDbReferenceVisitor& visit) override;
    void removeOwned(TsDbObjectId id) override;
    void removeNullOwned() override;

private:
    friend class TsDbDxfReader;
    TsDbObjectId m_block;
    TsGePoint3d m_position;
    TsGeScale3d m_scale;
    double m_rotation = 0.0;
    TsGeVector3d m_normal = TsGeVector3d::kZAxis;
    TsDbObjectIdArray m_attributes;
    TsDbObjectId m_seqEnd;
    int m_columns = 1, m_rows = 1;
    double m_columnSpacing = 0.0, m_rowSpacing = 0.0;
};
