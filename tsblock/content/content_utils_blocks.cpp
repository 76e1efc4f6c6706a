// Content utilities: the blocks a drawing offers, ids and names, documents and databases, and the
// properties the palette shows for each block.

#include "host/ap/blockeditor.h"
#include "host/ap/docman.h"
#include "host/ap/longtransmgr.h"
#include "host/base/resultcodes.h"
#include "host/db/annotative.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/blockrep.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/dynblock.h"
#include "host/db/longtrans.h"
#include "host/db/protocolext.h"
#include "host/rx/sysvar.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/block_record_reader.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/file_identity.h"
#include "tsblock/content/reuseable_database_ptr.h"

namespace {

// A block definition opened for read (erased ones only when asked) for the scope.
using BlockRecord = TsDbObjectPointer<TsDbBlockTableRecord>;

}  // namespace

// ---- the blocks a drawing offers ----

void TsContentUtils::getDwgBlocksWithFilter(TsDbDatabase* db, const TsString& nameFilter, TsDbObjectIdArray& ids,
                                            const BlockFilterConditions& conditions) {
    // Nothing is appended when the database is null or its block table won't open. Ids are added
    // to whatever the caller's array already holds, since it isn't cleared here.
    TsDbBlockTable* table = nullptr;
    if (!db || db->getBlockTable(table, TsDb::kForRead) != Tsro::eOk) return;
    std::unique_ptr<TsDbSymbolTableIterator> it = table->newIterator(true, true);
    // The iterator is created first and the table closed straight after, so the table isn't held
    // open while the records are opened one by one.
    table->close();
    if (!it) return;
    for (; !it->done(); it->step()) {
        TsDbObjectId id;
        if (it->getRecordId(id) != Tsro::eOk) continue;
        // A record that can't be opened for read is skipped and the walk goes on, so one bad entry
        // doesn't cost the caller the rest of the list.
        BlockRecord btr(id, TsDb::kForRead);
        if (!btr) continue;
        // Leaves out definitions that belong to another drawing, layouts and anonymous blocks,
        // whatever the conditions say. Reserved names are the one group the caller decides about.
        if (btr->isDependent() || btr->isLayout() || btr->isAnonymous() || btr->isFromExternalReference() ||
            btr->isFromOverlayReference())
            continue;
        if (conditions.getExcludeReservedBlocks() && btr->hasReservedName()) continue;
        // The filter is a whole-name match that ignores case, not a prefix or pattern: "door"
        // finds "Door" but not "Door2". An empty filter lets all names through.
        if (!nameFilter.isEmpty() && !btr->getName().equalsNoCase(nameFilter)) continue;
        ids.push_back(id);
    }
}

void TsContentUtils::getDwgBlocksWithFilter(const TsString& filePath, const TsString& nameFilter,
                                            TsDbObjectIdArray& ids, const BlockFilterConditions& conditions) {
    if (filePath.isEmpty()) return;
    TsDbReuseableDatabasePtr db(filePath);
    if (db) getDwgBlocksWithFilter(db.get(), nameFilter, ids, conditions);
}

void TsContentUtils::getDwgBlocks(TsDbDatabase* db, const TsString& nameFilter, TsDbObjectIdArray& ids) {
    getDwgBlocksWithFilter(db, nameFilter, ids, BlockFilterConditions());
}

void TsContentUtils::getDwgBlocks(const TsString& filePath, const TsString& nameFilter, TsDbObjectIdArray& ids) {
    getDwgBlocksWithFilter(filePath, nameFilter, ids, BlockFilterConditions());
}

// Lists the current drawing's blocks minus those that an open editing session has in hand: the
// block in the block editor, and the blocks touched by in-place reference editing.
void TsContentUtils::getCurrentDwgBlocks(const TsString& nameFilter, TsDbObjectIdArray& ids) {
    TsDbDatabase* db = getCurDb();
    if (!db) return;
    TsDbObjectIdArray all;
    getDwgBlocksWithFilter(db, nameFilter, all, BlockFilterConditions());
    // Stays null unless the block editor is active and a host is available. A null id matches
    // nothing in the list, so the comparison below then removes no block.
    TsDbObjectId edited;
    TsVarValue blockEditor;
    if (tsedGetVar(u"BLOCKEDITOR", blockEditor) == TsRt::Normal && blockEditor.integer != 0)
        if (TsAuthEnvironServices* host = TsAuthEnvironServices::getHost()) edited = host->blockBeingEdited();
    std::set<std::int64_t> impacted;
    // The status is ignored on purpose of listing: if the long transaction can't be read, the set
    // stays empty and the blocks are listed unfiltered.
    getRefEditImpactedBlock(db, impacted);
    for (TsDbObjectId id : all)
        if (id != edited && !impacted.count(id.asOldId())) ids.push_back(id);
}

// Collects the block being edited in place plus the owners of its references. If block A is under
// edit and B contains a reference to A, the set receives both A and B. Without a long transaction
// for the drawing's document it returns eOk and adds nothing.
Tsro::ErrorStatus TsContentUtils::getRefEditImpactedBlock(TsDbDatabase* db, std::set<std::int64_t>& blocks) {
    TsDbObjectId ltId;
    // Long transactions are looked up by document, so the database has to be matched to its
    // document first. A database with no open document leaves ltId null.
    for (TsApDocument* doc : tsDocManagerPtr()->documents())
        if (doc->database() == db) {
            ltId = tsapLongTransactionManager()->currentLongTransactionFor(doc);
            break;
        }
    if (!ltId.isValid()) return Tsro::eOk;
    TsDbObjectPointer<TsDbLongTransaction> lt(ltId, TsDb::kForRead);
    if (!lt) return lt.openStatus();
    TsDbObjectId origin = lt->originBlock();
    lt.close();
    if (!origin.isValid()) return Tsro::eOk;
    BlockRecord btr(origin, TsDb::kForRead);
    if (!btr) return btr.openStatus();
    // When the origin is a layout, nothing is added, not even the layout itself.
    if (btr->isLayout()) return Tsro::eOk;
    blocks.insert(origin.asOldId());
    TsDbObjectIdArray refs;
    btr->getBlockReferenceIds(refs, false);
    // The definition is closed once its reference ids are copied out, before the references
    // themselves are opened.
    btr.close();
    for (TsDbObjectId refId : refs) {
        TsDbObjectPointer<TsDbBlockReference> ref(refId, TsDb::kForRead);
        // The owner is the block record that holds the reference. This may be a layout, which does
        // no harm to the block list because layouts were already filtered out there.
        if (ref) blocks.insert(ref->ownerId().asOldId());
    }
    return Tsro::eOk;
}

// ---- ids and names ----

TsString TsContentUtils::getBlockName(TsDbObjectId blockId) {
    TsBlockRecordReader btr(blockId, true);
    return btr ? btr->getName() : TsString();
}

TsDbObjectId TsContentUtils::getBlockId(TsDbDatabase* db, const TsString& name, bool rebuild) {
    return findBlockIdByName(name, db, rebuild);
}

TsDbObjectId TsContentUtils::getModelSpaceBlockId(TsDbDatabase* db) { return findModelSpaceBlockId(db); }

// An empty name means the drawing itself, represented by its model space. The last parameter is
// unnamed and unused: the lookup by name passes true whatever the caller gives.
TsDbObjectId TsContentUtils::getContentBlockId(TsDbDatabase* db, const TsString& name, bool) {
    return name.isEmpty() ? findModelSpaceBlockId(db) : findBlockIdByName(name, db, true);
}

TsDbObjectId TsContentUtils::getBlockIdInCurDb(const TsString& name) { return findBlockIdByName(name, getCurDb(), true); }

// Erased references are opened too, so their definition can still be found. A reference that can't
// be opened gives a null id.
TsDbObjectId TsContentUtils::getBlockIdOfBlockRef(TsDbObjectId refId) {
    TsDbObjectPointer<TsDbBlockReference> ref(refId, TsDb::kForRead, true);
    return ref ? ref->blockTableRecord() : TsDbObjectId();
}

// ---- documents and databases ----

TsString TsContentUtils::getDatabaseFileName(TsDbDatabase* db) {
    const TsString& name = db->fileName();
    return isAutoSaveFile(name) ? db->originalFileName() : name;
}

TsApDocument* TsContentUtils::getDocument(const TsString& filePath) {
    // Paths are compared as files through tsContentIsSameFile rather than as plain text, and the
    // first matching document wins.
    for (TsApDocument* doc : tsDocManagerPtr()->documents())
        if (tsContentIsSameFile(doc->fileName(), filePath)) return doc;
    return nullptr;
}

TsApDocument* TsContentUtils::getDocument(TsDbDatabase* db) { return tsDocManagerPtr()->document(db); }

bool TsContentUtils::isCurDocNamed() {
    TsApDocument* doc = getCurDoc();
    return doc && !doc->isUnnamed();
}

TsApDocument* TsContentUtils::getCurDoc() { return tsDocManagerPtr()->curDocument(); }

TsDbDatabase* TsContentUtils::getCurDb() { return tsdbWorkingDatabase(); }

// ---- block properties ----
// Also inside the database's notices of a definition being appended or changed, when the one
// changing it holds it open for write.

bool TsContentUtils::isDynamicBlock(TsDbObjectId blockId) {
    TsBlockRecordReader btr(blockId, false);
    return btr && TsDbDynBlockReference::isDynamicBlock(blockId);
}

bool TsContentUtils::isAnnotativeBlock(TsDbObjectId blockId) {
    TsBlockRecordReader btr(blockId, false);
    if (!btr) return false;
    // The protocol extension takes a non-const object, while the reader hands out a const one. The
    // cast bridges that, and the record is only queried here.
    auto* record = const_cast<TsDbBlockTableRecord*>(btr.get());
    auto* pe = TsDbAnnotativeObjectPE::cast(tsdbQueryX(record, TsDbAnnotativeObjectPE::desc()));
    // A record without the annotative extension counts as not annotative.
    return pe && pe->annotative(record);
}

bool TsContentUtils::isExplodableBlock(TsDbObjectId blockId) {
    TsBlockRecordReader btr(blockId, false);
    return btr && btr->explodable();
}

bool TsContentUtils::isScaleUniformBlock(TsDbObjectId blockId) {
    TsBlockRecordReader btr(blockId, false);
    return btr && btr->blockScaling() == TsDb::kUniform;
}

TsDb::UnitsValue TsContentUtils::blockInsUnit(TsDbObjectId blockId) {
    TsBlockRecordReader btr(blockId, false);
    return btr ? btr->blockInsertUnits() : TsDb::kUnitsUndefined;
}

bool TsContentUtils::getBlockInformation(const TsString& filePath, const TsString& blockName, bool& explodable,
                                         bool& scaleUniform, bool& dynamic, bool& annotative,
                                         TsDb::UnitsValue& insUnits) {
    // On a false return the output arguments keep the values the caller gave them, because both
    // checks come before the first assignment.
    TsDbReuseableDatabasePtr db(filePath);
    if (!db) return false;
    TsDbObjectId id = findBlockIdByName(blockName, db.get(), true);
    if (!id.isValid()) return false;
    explodable = isExplodableBlock(id);
    scaleUniform = isScaleUniformBlock(id);
    dynamic = isDynamicBlock(id);
    annotative = isAnnotativeBlock(id);
    insUnits = db->insunits();  // the drawing's units, not the block's own
    return true;
}

bool TsContentUtils::getDrawingAsBlockInformation(const TsString& filePath, bool& explodable, bool& scaleUniform,
                                                  bool& dynamic, bool& annotative, TsDb::UnitsValue& insUnits,
                                                  bool& hasGeoData, TsString& geoCoordinateSystemId) {
    TsDbReuseableDatabasePtr db(filePath);
    if (!db) return false;
    // A drawing inserted as a block is represented by its model space, so the per-block queries
    // run on that record, while annotative state and units come from the database.
    TsDbObjectId modelSpace = findModelSpaceBlockId(db.get());
    dynamic = isDynamicBlock(modelSpace);
    annotative = db->annotativeDwg();
    insUnits = db->insunits();
    scaleUniform = isScaleUniformBlock(modelSpace);
    explodable = isExplodableBlock(modelSpace);
    TsDbObjectId geoId;
    hasGeoData = tsdbGetGeoDataObjId(db.get(), geoId) == Tsro::eOk;
    TsDbObjectPointer<TsDbGeoData> geo;
    // geo stays unopened when the drawing has no geographic data, and the coordinate system id
    // then becomes empty. hasGeoData can be true with an empty id if the object was found but
    // couldn't be opened.
    if (hasGeoData) geo.open(geoId, TsDb::kForRead);
    geoCoordinateSystemId = geo ? geo->coordinateSystem() : TsString();
    return true;
}

// Refreshes the representations of a named block in the current drawing. The result is 0 on all
// paths, so it doesn't tell a caller whether the block was found.
int TsContentUtils::regenDynamicBlock(const TsString& blockName) {
    TsDbDatabase* db = getCurDb();
    if (blockName.isEmpty() || !db) return 0;
    TsDbObjectId blockId;
    {
        TsDbBlockTable* table = nullptr;
        if (db->getBlockTable(table, TsDb::kForRead) != Tsro::eOk) return 0;
        Tsro::ErrorStatus es = table->getAt(blockName, blockId, false);
        // The table is closed before the result is examined, so a missing name doesn't leave it
        // open during the early return or the refresh.
        table->close();
        if (es != Tsro::eOk) return 0;
    }
    auto* representations =
        TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()));
    if (representations) representations->refreshAllRepresentations(blockId);
    return 0;
}
