#pragma once
// Block definitions: the block table and its records. A record owns its entities in drawing
// order; model space and paper space are records too (the layouts).

#include "host/db/symtab.h"
#include "host/ge/vector.h"

#include <functional>

class TsDbEntity;

// Blocks hold references of blocks to this depth at most: a drawing nested deeper is refused, and
// drawing stops there.
inline constexpr int kTsDbMaxBlockNesting = 256;
class TsDbBlockTableRecordIterator;
class TsDbSortentsTable;

class TsDbBlockTableRecord : public TsDbSymbolTableRecord {
    TS_DB_DECLARE_MEMBERS(TsDbBlockTableRecord)
    TS_GI_DECLARE_WORLD_DRAW
public:
    static const TsString kModelSpace;  // "*Model_Space"
    static const TsString kPaperSpace;  // "*Paper_Space"

    TsDbBlockTableRecord() = default;

    // Appends an entity that belongs to no database; it stays open for write and the caller
    // closes it. The record must be open for write. eSelfReference when the entity is a
    // reference of this block or of a block that holds this one.
    Tsro::ErrorStatus appendTsDbEntity(TsDbObjectId& id, TsDbEntity* entity);
    Tsro::ErrorStatus appendTsDbEntity(TsDbEntity* entity) {
        TsDbObjectId id;
        return appendTsDbEntity(id, entity);
    }
    std::unique_ptr<TsDbBlockTableRecordIterator> newIterator(bool atBeginning = true, bool skipErased = true) const;
    // All entity ids in drawing order, erased ones included.
    const TsDbObjectIdArray& entityIds() const { return m_entities; }

    // Model space or a paper space layout.
    bool isLayout() const;
    // Anonymous blocks have generated names beginning with '*' (hatch patterns, dimensions,
    // dynamic block representations...).
    bool isAnonymous() const;
    void setAnonymous(bool on);
    bool isFromExternalReference() const { return m_xref; }
    bool isFromOverlayReference() const { return m_overlay; }
    void setIsFromExternalReference(bool on);
    void setIsFromOverlayReference(bool on);
    // The drawing an external reference names.
    const TsString& pathName() const { return m_pathName; }
    void setPathName(const TsString& path);
    // A name the host keeps for itself: the layouts and the host's own helper blocks.
    bool hasReservedName() const { return isReservedName(getName()); }
    static bool isReservedName(const TsString& name);

    const TsString& comments() const { return m_comments; }
    Tsro::ErrorStatus setComments(const TsString& text);
    const TsGePoint3d& origin() const { return m_origin; }
    Tsro::ErrorStatus setOrigin(const TsGePoint3d& p);
    bool explodable() const { return m_explodable; }
    Tsro::ErrorStatus setExplodable(bool on);
    TsDb::BlockScaling blockScaling() const { return m_scaling; }
    Tsro::ErrorStatus setBlockScaling(TsDb::BlockScaling s);
    TsDb::UnitsValue blockInsertUnits() const { return m_units; }
    Tsro::ErrorStatus setBlockInsertUnits(TsDb::UnitsValue units);
    bool isAnnotative() const { return m_annotative; }
    Tsro::ErrorStatus setAnnotative(bool on);
    // The preview icon (image file bytes); empty when the block has none.
    const std::string& previewIcon() const { return m_preview; }
    bool hasPreviewIcon() const { return !m_preview.empty(); }
    Tsro::ErrorStatus setPreviewIcon(const std::string& bytes);
    Tsro::ErrorStatus clearPreviewIcon() { return setPreviewIcon(std::string()); }

    // Whether a live attribute definition is among the entities.
    bool hasAttributeDefinitions() const;
    // Block references of this block; with directOnly false also the references of every
    // block that holds a reference of this one, to any depth.
    Tsro::ErrorStatus getBlockReferenceIds(TsDbObjectIdArray& ids, bool directOnly = true,
                                           bool forceValidity = false) const;
    // The draw order table in the extension dictionary ("TSRO_SORTENTS"), made when asked.
    Tsro::ErrorStatus getSortentsTable(TsDbSortentsTable*& table, TsDb::OpenMode mode, bool createIfNotFound);

    void forEachReference(const TsDbReferenceVisitor& visit) override;
    void removeOwned(TsDbObjectId id) override;
    void removeNullOwned() override;

private:
    friend class TsDbDxfReader;
    friend class TsDbCloner;
    friend class TsDbDatabase;
    TsDbObjectIdArray m_entities;
    TsGePoint3d m_origin;
    TsString m_comments;
    TsString m_pathName;
    std::string m_preview;
    TsDb::UnitsValue m_units = TsDb::kUnitsUndefined;
    TsDb::BlockScaling m_scaling = TsDb::kAny;
    bool m_explodable = true;
    bool m_annotative = false;
    bool m_anonymous = false;
    bool m_xref = false;
    bool m_overlay = false;
};

class TsDbBlockTableRecordIterator {
public:
    TsDbBlockTableRecordIterator(TsDbObjectIdArray ids, bool atBeginning, bool skipErased);
    void start(bool atBeginning = true);
    bool done() const;
    void step(bool forward = true);
    Tsro::ErrorStatus getEntityId(TsDbObjectId& id) const;
    Tsro::ErrorStatus getEntity(TsDbEntity*& entity, TsDb::OpenMode mode, bool openErased = false) const;

private:
    void skip(bool forward);
    TsDbObjectIdArray m_ids;
    long long m_pos = 0;
    bool m_skipErased = true;
};

// Whether a block holds, at any depth, a live reference of a block the test accepts.
bool tsdbBlockHoldsReference(TsDbObjectId block, const std::function<bool(TsDbObjectId)>& isTarget);

class TsDbBlockTable : public TsDbSymbolTable {
    TS_DB_DECLARE_MEMBERS(TsDbBlockTable)
public:
    TsDbBlockTable() = default;
    bool acceptsRecord(const TsDbSymbolTableRecord* r) const override;
};
