#pragma once
// Objects of a drawing file that this host does not model, kept as their groups (see keptgroups.h)
// so that a drawing opened and saved loses nothing: entities (3D faces, dimensions, images...),
// records of tables the host does not model (viewports, views, dimension styles...), the tables
// themselves, and objects (layouts, materials, styles...). They take part in ownership, copies and
// erasing like every object, and draw nothing.

#include "host/db/entity.h"

class TsDbKeptEntity : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbKeptEntity)
public:
    TsDbKeptEntity() = default;
    explicit TsDbKeptEntity(std::string dxfName) : m_type(std::move(dxfName)) {}
    // The kind as drawing files name it ("3DFACE").
    const std::string& dxfName() const { return m_type; }
    // Entities that follow this one in the file and belong to it (the vertices of a mesh), and the
    // end of their sequence.
    const TsDbObjectIdArray& followerIds() const { return m_followers; }
    TsDbObjectId sequenceEndId() const { return m_seqEnd; }

    void forEachReference(const TsDbReferenceVisitor& visit) override;
    void removeOwned(TsDbObjectId id) override;
    void removeNullOwned() override;

private:
    std::string m_type;
    TsDbObjectIdArray m_followers;
    TsDbObjectId m_seqEnd;
};

class TsDbKeptObject : public TsDbObject {
    TS_DB_DECLARE_MEMBERS(TsDbKeptObject)
public:
    TsDbKeptObject() = default;
    TsDbKeptObject(std::string dxfName, bool record) : m_type(std::move(dxfName)), m_record(record) {}
    const std::string& dxfName() const { return m_type; }
    // A record of a table the host does not model (owned by a TsDbKeptTable).
    bool isRecord() const { return m_record; }

private:
    std::string m_type;
    bool m_record = false;
};

// A table the host does not model ("VPORT", "DIMSTYLE"...): its records in file order. Its records
// are not looked up by name, so names may repeat as the file has them.
class TsDbKeptTable : public TsDbObject {
    TS_DB_DECLARE_MEMBERS(TsDbKeptTable)
public:
    TsDbKeptTable() = default;
    explicit TsDbKeptTable(std::string name) : m_name(std::move(name)) {}
    const std::string& tableName() const { return m_name; }
    const TsDbObjectIdArray& recordIds() const { return m_records; }

    void forEachReference(const TsDbReferenceVisitor& visit) override;
    void removeOwned(TsDbObjectId id) override;
    void removeNullOwned() override;

private:
    std::string m_name;
    TsDbObjectIdArray m_records;
};
