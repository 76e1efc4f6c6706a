#pragma once
// Dictionaries and the objects kept in them: the named objects dictionary of a drawing and the
// extension dictionaries of objects hold xrecords, draw order tables and geographic data.

#include "host/db/object.h"
#include "host/ge/vector.h"

#include <map>

class TsDbDictionary : public TsDbObject {
    TS_DB_DECLARE_MEMBERS(TsDbDictionary)
public:
    TsDbDictionary() = default;
    // Keys are compared ignoring case; iteration follows the keys' order.
    Tsro::ErrorStatus getAt(const TsString& key, TsDbObjectId& id) const;
    bool has(const TsString& key) const;
    bool has(TsDbObjectId id) const;
    // Puts an object that belongs to no database under the key (the dictionary must be open
    // for write and in a database). The object stays open for write; the caller closes it.
    // An object already under the key is erased.
    Tsro::ErrorStatus setAt(const TsString& key, TsDbObject* obj, TsDbObjectId& id);
    // Takes the entry out; the object stays, owned by nobody. eKeyNotFound without one.
    Tsro::ErrorStatus remove(const TsString& key);
    // The key of an entry, empty when the dictionary has no such object.
    TsString nameAt(TsDbObjectId id) const;
    size_t numEntries() const;
    // Live entries in key order.
    std::vector<std::pair<TsString, TsDbObjectId>> entries() const;

    void forEachReference(const TsDbReferenceVisitor& visit) override;
    void removeOwned(TsDbObjectId id) override;
    void removeNullOwned() override;

private:
    friend class TsDbDxfReader;
    friend class TsDbCloner;
    std::map<TsString, TsDbObjectId, TsStringNoCaseLess> m_entries;
};

// Typed values kept in a dictionary by any application.
class TsDbXrecord : public TsDbObject {
    TS_DB_DECLARE_MEMBERS(TsDbXrecord)
public:
    TsDbXrecord() = default;
    const TsDbTypedValues& data() const { return m_data; }
    // Codes 1 to 369 and 999 excluded, codes of extended data are refused (eInvalidInput).
    Tsro::ErrorStatus setData(const TsDbTypedValues& data);
    void forEachReference(const TsDbReferenceVisitor& visit) override;

private:
    TsDbTypedValues m_data;
};

// The draw order of a block's entities: an entity drawn by another entity's handle. Entities
// without an entry are drawn by their own handle; the smaller handle is drawn first.
class TsDbSortentsTable : public TsDbObject {
    TS_DB_DECLARE_MEMBERS(TsDbSortentsTable)
public:
    static const TsString kDictionaryKey;  // "TSRO_SORTENTS"
    TsDbSortentsTable() = default;
    TsDbObjectId blockId() const { return m_block; }
    void setBlockId(TsDbObjectId block);
    // The handle the entity is drawn by; false when the table has no entry for it (the
    // entity is then drawn by its own handle, which the out value receives).
    bool sortAs(TsDbObjectId entity, TsDbHandle& handle) const;
    // Draws the entity as if it had the handle of another object.
    Tsro::ErrorStatus setSortAs(TsDbObjectId entity, TsDbHandle handle);
    // The entities in draw order.
    Tsro::ErrorStatus getFullDrawOrder(TsDbObjectIdArray& ids) const;
    // Puts the given entities into the order they are drawn in (a stable sort by the handles they
    // are drawn by); the mask of the drawing's sorting settings is not consulted.
    Tsro::ErrorStatus getRelativeDrawOrder(TsDbObjectIdArray& ids, bool honorSortentsMask = false) const;
    // Draws the entities after (above) every other entity of the block, in the given order.
    Tsro::ErrorStatus moveToTop(const TsDbObjectIdArray& ids);
    Tsro::ErrorStatus moveToBottom(const TsDbObjectIdArray& ids);
    // Draws the entities directly above the target entity.
    Tsro::ErrorStatus moveAbove(const TsDbObjectIdArray& ids, TsDbObjectId target);
    size_t numEntries() const { return m_entries.size(); }

    void forEachReference(const TsDbReferenceVisitor& visit) override;

    struct Entry {
        TsDbObjectId entity;
        TsDbObjectId key;      // the object whose handle the entity is drawn by, when it exists
        TsDbHandle keyHandle;  // the handle itself
        bool operator==(const Entry&) const = default;
    };
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    friend class TsDbDxfReader;
    Tsro::ErrorStatus reorder(const TsDbObjectIdArray& ids, int where, TsDbObjectId target);
    std::vector<Entry> m_entries;
    TsDbObjectId m_block;
};

// Where a drawing lies on the earth: its coordinate system and the point that ties the
// drawing to it. Kept in model space's extension dictionary ("TSRO_GEOGRAPHICDATA").
class TsDbGeoData : public TsDbObject {
    TS_DB_DECLARE_MEMBERS(TsDbGeoData)
public:
    static const TsString kDictionaryKey;  // "TSRO_GEOGRAPHICDATA"
    TsDbGeoData() = default;
    const TsString& coordinateSystem() const { return m_coordinateSystem; }
    void setCoordinateSystem(const TsString& id);
    // The drawing point tied to the reference point (longitude, latitude, elevation).
    const TsGePoint3d& designPoint() const { return m_designPoint; }
    void setDesignPoint(const TsGePoint3d& p);
    const TsGePoint3d& referencePoint() const { return m_referencePoint; }
    void setReferencePoint(const TsGePoint3d& p);
    TsDb::UnitsValue horizontalUnits() const { return m_horizontalUnits; }
    void setHorizontalUnits(TsDb::UnitsValue u);
    double horizontalUnitScale() const { return m_unitScale; }
    void setHorizontalUnitScale(double s);
    // Angle of north from the drawing's Y axis, counter-clockwise, in radians.
    double northDirection() const { return m_north; }
    void setNorthDirection(double a);

private:
    TsString m_coordinateSystem;
    TsGePoint3d m_designPoint, m_referencePoint;
    TsDb::UnitsValue m_horizontalUnits = TsDb::kUnitsMeters;
    double m_unitScale = 1.0;
    double m_north = 0.0;
};

// The geographic data object of a drawing: eOk with its id, eKeyNotFound when it has none.
Tsro::ErrorStatus tsdbGetGeoDataObjId(TsDbDatabase* db, TsDbObjectId& id);
