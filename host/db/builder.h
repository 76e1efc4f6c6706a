#pragma once
// Builds drawings in memory: layers, linetypes, blocks with their entities and attribute
// definitions, and references with their attributes. Every call opens and closes what it
// changes, so a drawing is ready to be saved or inspected at any point.

#include "host/db/database.h"
#include "host/db/entity.h"

#include <map>

class TsDbDrawingBuilder {
public:
    explicit TsDbDrawingBuilder(TsDbDatabase* db) : m_db(db) {}
    TsDbDatabase* database() const { return m_db; }
    // The status of the last call that failed (eOk when none did).
    Tsro::ErrorStatus status() const { return m_status; }

    // A layer (made when missing) with its colour and states.
    TsDbObjectId layer(const TsString& name, short color = 7, bool frozen = false, bool off = false,
                       bool locked = false);
    TsDbObjectId linetype(const TsString& name, const std::vector<double>& dashes, const TsString& comments = TsString());
    // A block definition (made when missing).
    TsDbObjectId block(const TsString& name, const TsGePoint3d& origin = TsGePoint3d());
    TsDbObjectId modelSpace() const { return m_db->modelSpaceId(); }

    // Appends an entity to a block (model space for a null id); the drawing takes the entity.
    // Returns its id, null on failure (the entity is then deleted).
    TsDbObjectId add(TsDbEntity* entity, TsDbObjectId block = TsDbObjectId());
    TsDbObjectId line(const TsGePoint3d& a, const TsGePoint3d& b, TsDbObjectId block = TsDbObjectId());
    TsDbObjectId circle(const TsGePoint3d& center, double radius, TsDbObjectId block = TsDbObjectId());
    TsDbObjectId text(const TsGePoint3d& position, const TsString& text, double height = 2.5,
                      TsDbObjectId block = TsDbObjectId());
    TsDbObjectId attributeDefinition(TsDbObjectId block, const TsString& tag, const TsString& prompt,
                                     const TsString& defaultValue, const TsGePoint3d& position, bool constant = false,
                                     bool preset = false);
    // A reference of a block with an attribute for each of its attribute definitions that is
    // not constant: the value given for its tag, else the definition's default.
    TsDbObjectId reference(const TsString& blockName, const TsGePoint3d& position,
                           TsDbObjectId space = TsDbObjectId(), const std::map<TsString, TsString>& values = {},
                           double scale = 1.0, double rotation = 0.0);

private:
    TsDbObjectId fail(Tsro::ErrorStatus es) {
        m_status = es;
        return TsDbObjectId();
    }
    TsDbDatabase* m_db;
    Tsro::ErrorStatus m_status = Tsro::eOk;
};
