#pragma once
// The path to an entity through the entities that hold it (block references, outermost first),
// and the part of the entity it names, when it names one.

#include "host/db/objectid.h"

class TsDbSubentId {
public:
    enum Type : int { kNullSubentType = 0, kFaceSubentType = 1, kEdgeSubentType = 2, kVertexSubentType = 3 };
    TsDbSubentId() = default;
    TsDbSubentId(Type type, std::int64_t index) : m_type(type), m_index(index) {}
    Type type() const { return m_type; }
    std::int64_t index() const { return m_index; }
    bool operator==(const TsDbSubentId&) const = default;

private:
    Type m_type = kNullSubentType;
    std::int64_t m_index = 0;
};

class TsDbFullSubentPath {
public:
    TsDbFullSubentPath() = default;
    TsDbFullSubentPath(const TsDbObjectIdArray& ids, const TsDbSubentId& subent) : m_ids(ids), m_subent(subent) {}
    const TsDbObjectIdArray& objectIds() const { return m_ids; }
    TsDbObjectIdArray& objectIds() { return m_ids; }
    const TsDbSubentId& subentId() const { return m_subent; }
    void setSubentId(const TsDbSubentId& id) { m_subent = id; }
    bool operator==(const TsDbFullSubentPath&) const = default;

private:
    TsDbObjectIdArray m_ids;
    TsDbSubentId m_subent;
};
