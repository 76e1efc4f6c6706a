/*
 * Helpers for inserting blocks and asking about them, mostly in the working drawing: building a
 * reference, adding it to the current space, counting and tracing references, selecting one, and
 * sorting entities by draw order. Names are turned into ids by blockRecordId, and
 * isPaperSpaceActive decides which space is current for appending, filtering and sorting. Records
 * are opened for short scopes and closed before other code may need them. The functions that
 * append an entity take ownership of it, while MakeBlockRef hands ownership to its caller.
 */
#include "tsblock/content/block_utils.h"

#include "host/ap/blockeditor.h"
#include "host/ap/docman.h"
#include "host/ap/xref.h"
#include "host/base/resultcodes.h"
#include "host/db/annotative.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/blockrep.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/dynblock.h"
#include "host/db/protocolext.h"
#include "host/db/symutil.h"
#include "host/db/text.h"
#include "host/db/units.h"
#include "host/ed/selset.h"
#include "host/rx/dynlinker.h"
#include "host/rx/service.h"
#include "host/rx/sysvar.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <unordered_set>

namespace {

using BlockRecord = TsDbObjectPointer<TsDbBlockTableRecord>;

// Null when the object's class has no annotative protocol, so callers test the pointer before
// using it.
TsDbAnnotativeObjectPE* annotativeProtocol(const TsDbObject* obj) {
    return TsDbAnnotativeObjectPE::cast(tsdbQueryX(obj, TsDbAnnotativeObjectPE::desc()));
}

// The query is made on the class, not on an object, so one result serves for every reference a
// caller looks at.
TsDbBlockRepresentation* representationProtocol() {
    return TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()));
}

// The id of a block record of the working drawing (or of db), null when there is none.
TsDbObjectId blockRecordId(const TsString& name, TsDbDatabase* db) {
    TsDbBlockTable* table = nullptr;
    if (!db || name.isEmpty() || db->getBlockTable(table, TsDb::kForRead) != Tsro::eOk) return TsDbObjectId();
    TsDbObjectId id;
    // Callers test only for a null id, so a failed look-up is made to give exactly that.
    if (table->getAt(name, id) != Tsro::eOk) id = TsDbObjectId();
    table->close();
    return id;
}

const TsString& currentSpaceName() {
    return isPaperSpaceActive() ? TsDbBlockTableRecord::kPaperSpace : TsDbBlockTableRecord::kModelSpace;
}

// Reads as 0 when the variable cannot be fetched, which matches none of the codes tested in this
// code.
int errnoValue() {
    TsVarValue v;
    return tsedGetVar(u"ERRNO", v) == TsRt::Normal ? static_cast<int>(v.integer) : 0;
}

// Layers unlocked for a while; locked again when the scope ends, whichever way it ends.
class UnlockedLayers {
public:
    UnlockedLayers() = default;
    UnlockedLayers(const UnlockedLayers&) = delete;
    UnlockedLayers& operator=(const UnlockedLayers&) = delete;
    ~UnlockedLayers() {
        bool changed = false;
        for (TsDbObjectId layer : m_layers) setLayerLocked(layer, true, changed);
    }
    void unlock(TsDbObjectId layer) {
        bool changed = false;
        // Only a layer that really went from locked to unlocked is remembered. One that was
        // already unlocked is therefore not locked at the end, and a layer shared by several
        // attributes is recorded once.
        if (setLayerLocked(layer, false, changed) == Tsro::eOk && changed) m_layers.push_back(layer);
    }

private:
    TsDbObjectIdArray m_layers;
};

// ---- references of a block, through nesting ----

using Visited = std::unordered_set<TsDbObjectId>;
// Declared ahead because the two functions call each other: a block is searched through its
// entities, and each reference among them leads to further blocks.
bool entitiesReferenceBlock(const TsDbObjectIdArray& ids, TsDbObjectId target, Visited& visited);

// Each block is looked into once: a drawing whose blocks share nested blocks many times over (or
// a damaged one whose blocks hold each other) is walked in one pass.
bool blockContainsBlock(TsDbObjectId target, TsDbObjectId candidate, Visited& visited) {
    // The target is compared before the visited set is consulted, so reaching it counts however
    // often the walk has come by.
    if (candidate == target) return true;
    // A block seen before can be answered with false: had it led to the target, that true would
    // already have ended the whole search. This is also what stops blocks that hold each other
    // from recursing without end.
    if (!visited.insert(candidate).second) return false;
    TsDbObjectIdArray entities;
    {
        // The ids are copied out so that the record is closed before the search descends;
        // otherwise each level of nesting would keep one more record open.
        BlockRecord btr(candidate, TsDb::kForRead);
        if (!btr) return false;
        for (TsDbObjectId id : btr->entityIds())
            if (id.isAlive()) entities.push_back(id);
    }
    return entitiesReferenceBlock(entities, target, visited);
}

bool entitiesReferenceBlock(const TsDbObjectIdArray& ids, TsDbObjectId target, Visited& visited) {
    TsDbBlockRepresentation* representations = representationProtocol();
    for (TsDbObjectId id : ids) {
        TsDbObjectId block, madeFrom;
        {
            TsDbObjectPointer<TsDbBlockReference> ref(id, TsDb::kForRead);
            if (!ref) continue;  // this host has no dimensions or leaders: only references count
            // A reference that shows a representation points to a block made from another one.
            // Both are followed, so asking about the source block also finds references that use
            // only its representation.
            block = ref->blockTableRecord();
            if (representations && representations->hasRepresentation(ref.get()))
                madeFrom = TsDbBlockRepresentation::sourceBlockOf(block);
        }
        if (blockContainsBlock(target, block, visited)) return true;
        if (!madeFrom.isNull() && blockContainsBlock(target, madeFrom, visited)) return true;
    }
    return false;
}

}  // namespace

TsApTransactionManager* curDocTransactionManager() {
    TsApDocument* doc = tsDocManagerPtr()->curDocument();
    return doc ? doc->transactionManager() : nullptr;
}

// Returns whether any text is left. For two spaces, "A" and one space, b stops at 2 and e at 3,
// which gives "A"; for blanks alone b meets e and the result is empty.
bool TrimStr(const char16_t* text, TsString& trimmed) {
    TsString t(text);
    size_t b = 0, e = t.length();
    auto space = [](char16_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
    while (b < e && space(t[b])) ++b;
    while (e > b && space(t[e - 1])) --e;
    trimmed = t.mid(b, e - b);
    return !trimmed.isEmpty();
}

// Both conditions are needed: TILEMODE 0 says that a layout is current, and CVPORT 1 that the
// paper itself is active rather than a model viewport on it. A variable that cannot be read gives
// false, so callers then work with model space.
bool isPaperSpaceActive() {
    TsVarValue tile, port;
    return tsedGetVar(u"TILEMODE", tile) == TsRt::Normal && tile.integer == 0 &&
           tsedGetVar(u"CVPORT", port) == TsRt::Normal && port.integer == 1;
}

Tsro::ErrorStatus getDrawingSummaryText(TsDbDatabase* db, TsString& comments) {
    if (!db) return Tsro::eInvalidInput;
    TsDbDatabaseSummaryInfo info;
    Tsro::ErrorStatus es = tsdbGetSummaryInfo(db, info);
    if (es != Tsro::eOk) return es;
    comments = info.comments;
    return Tsro::eOk;
}

// Values that carry nothing leave the record as it is: units of 0 or less, empty comments, and an
// annotative flag of false, which does not clear one already set.
Tsro::ErrorStatus setBlockRecordInsertProperties(TsDbDatabase* db, const TsString& blockName, int insertUnits,
                                                 const TsString& comments, bool annotative) {
    if (blockName.isEmpty() || !db) return Tsro::eInvalidInput;
    TsDbBlockTable* table = nullptr;
    Tsro::ErrorStatus es = db->getBlockTable(table, TsDb::kForRead);
    if (es != Tsro::eOk) return es;
    TsDbObjectId id;
    es = table->getAt(blockName, id);
    // The table is closed before its status is looked at, so a name that is not found does not
    // leave it open.
    table->close();
    if (es != Tsro::eOk) return es;
    BlockRecord btr(id, TsDb::kForWrite);
    if (!btr) return btr.openStatus();
    if (insertUnits > 0) {
        es = btr->setBlockInsertUnits(static_cast<TsDb::UnitsValue>(insertUnits));
        if (es != Tsro::eOk) return es;
    }
    if (!comments.isEmpty()) es = btr->setComments(comments);
    if (annotative)
        if (TsDbAnnotativeObjectPE* pe = annotativeProtocol(btr.get())) es = pe->setAnnotative(btr.get(), true);
    // Closed by hand because the closing can fail too; its status is returned only when es holds
    // no error.
    Tsro::ErrorStatus closed = btr.close();
    return es != Tsro::eOk ? es : closed;
}

// The reference returned is in no database yet and belongs to the caller, who can pass it on to
// appendToCurrentSpace. A null result means that the block is missing or that a step failed, and a
// reference already built is then deleted by its unique_ptr.
TsDbBlockReference* MakeBlockRef(TsDbDatabase* db, const TsString& blockName, double x, double y, double z,
                                 double scaleX, double scaleY, double scaleZ, double rotation, bool useUcs,
                                 bool& hasAttributes, bool& annotative) {
    hasAttributes = false;
    TsDbObjectId blockId = blockRecordId(blockName, db);
    if (blockId.isNull()) return nullptr;
    BlockRecord btr(blockId, TsDb::kForRead);
    if (!btr) return nullptr;
    hasAttributes = btr->hasAttributeDefinitions();
    const TsDb::UnitsValue blockUnits = btr->blockInsertUnits();
    TsDbAnnotativeObjectPE* pe = annotativeProtocol(btr.get());
    annotative = pe && pe->annotative(btr.get());

    auto ref = std::make_unique<TsDbBlockReference>(TsGePoint3d::kOrigin, blockId);
    // The right-hand factor acts first, so the block is turned about the origin and then moved.
    // With a quarter turn and an insertion point of (10, 0, 0), the block's point (1, 0, 0) goes
    // to (0, 1, 0) and ends at (10, 1, 0).
    TsGeMatrix3d xform = TsGeMatrix3d::translation(TsGeVector3d(x, y, z)) *
                         TsGeMatrix3d::rotation(rotation, TsGeVector3d::kZAxis, TsGePoint3d::kOrigin);
    if (useUcs) {
        TsGeMatrix3d ucs;
        // Multiplying from the left applies the UCS last, so the point and the rotation are taken
        // as UCS values.
        if (tsdbUcsMatrix(ucs, db)) xform = ucs * xform;
    }
    if (ref->setBlockTransform(xform) != Tsro::eOk) return nullptr;
    TsDbAnnotativeObjectPE* refPe = annotativeProtocol(ref.get());
    const bool refAnnotative = refPe && refPe->annotative(ref.get());
    // Set after the transform, which holds no scale of its own. An inch block in a millimetre
    // drawing has a factor of 25.4, so a requested scale of 2 becomes 50.8. An annotative
    // reference, or units without a conversion, keeps the scale as requested.
    TsGeScale3d scale(scaleX, scaleY, scaleZ);
    TsVarValue drawingUnits;
    double factor = 1.0;
    if (tsedGetVar(u"INSUNITS", drawingUnits) == TsRt::Normal &&
        tsedGetUnitsConversion(blockUnits, static_cast<TsDb::UnitsValue>(drawingUnits.integer), factor) &&
        !refAnnotative)
        scale = scale * factor;
    if (ref->setScaleFactors(scale) != Tsro::eOk) return nullptr;
    if (btr.close() != Tsro::eOk) return nullptr;
    return ref.release();
}

// The changed flag reports a real switch, not mere success; UnlockedLayers relies on it to know
// which layers to lock again.
Tsro::ErrorStatus setLayerLocked(TsDbObjectId layerId, bool lock, bool& changed) {
    changed = false;
    TsDbObjectPointer<TsDbLayerTableRecord> layer(layerId, TsDb::kForWrite);
    if (!layer) return layer.openStatus();
    if (layer->isLocked() != lock) {
        layer->setIsLocked(lock);
        changed = true;
    }
    return layer.close();
}

// Unlike blockRecordId, this returns the status, so a caller can tell a missing working drawing
// from a name that is not in the table.
Tsro::ErrorStatus getIdOfBlock(const TsString& blockName, TsDbObjectId& id) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return Tsro::eNullDatabase;
    TsDbBlockTable* table = nullptr;
    Tsro::ErrorStatus es = db->getBlockTable(table, TsDb::kForRead);
    if (es != Tsro::eOk) return es;
    es = table->getAt(blockName, id);
    table->close();
    return es;
}

Tsro::ErrorStatus countBlockReferences(TsDbObjectId blockId, int& count) {
    BlockRecord btr(blockId, TsDb::kForRead);
    if (!btr) return btr.openStatus();
    TsDbObjectIdArray refs;
    Tsro::ErrorStatus es = btr->getBlockReferenceIds(refs, true, false);
    // The count is written only on success, so a caller's starting value survives a failure.
    if (es == Tsro::eOk) count = static_cast<int>(refs.size());
    return es;
}

// Adds the references of the block itself to those of the representation blocks made from it: 2
// direct ones and two representations with 3 and 1 give 6. The result is 0 both for an undefined
// block and for one without references.
int GetAlreadyDefinedNumber(const TsString& blockName) {
    TsDbObjectId id = blockRecordId(blockName, tsdbWorkingDatabase());
    if (id.isNull()) return 0;
    int total = 0;
    countBlockReferences(id, total);
    if (TsDbDynBlockReference::isDynamicBlock(id))
        if (TsDbBlockRepresentation* representations = representationProtocol()) {
            TsDbObjectIdArray blocks;
            representations->getRepresentationBlocks(id, blocks);
            for (TsDbObjectId block : blocks) {
                int n = 0;
                if (countBlockReferences(block, n) == Tsro::eOk) total += n;
            }
        }
    return total;
}

// Returns 1 once the dialog has been run and 0 when there was nothing to edit or no editor to run:
// the last entity is no block reference, it has no live attributes, or the service cannot be
// found.
int useAttributeEditDialogOnLastEntity(bool unlockLayers) {
    TsDsName last;
    TsDbObjectId refId;
    if (tsdbEntLast(last) != TsRt::Normal || tsdbGetObjectId(refId, last) != Tsro::eOk || refId.isNull()) return 0;
    TsDbObjectPointer<TsDbBlockReference> ref(refId, TsDb::kForRead);
    if (!ref) return 0;
    TsDbObjectIdArray attributes;
    for (TsDbObjectId id : ref->attributeIds())
        if (id.isAlive()) attributes.push_back(id);
    if (attributes.empty()) return 0;

    const TsString service(u"MrvnAttributes");
    // The registration is tested again below, as loading the module may not have brought the
    // service.
    if (!tsrxServiceIsRegistered(service)) tsrxLoadModule(u"attedit.pmx", false, true);
    using EditLast = void (*)();
    EditLast edit = nullptr;
    if (tsrxServiceIsRegistered(service))
        if (auto* linker = TsRxDynamicLinker::cast(tsrxSysRegistry()->at(TsRxSysNames::DynamicLinker)))
            edit = reinterpret_cast<EditLast>(linker->getSymbolAddressOfService(service, "MFCAttributeEditLast"));
    if (!edit) return 0;

    // Created only after the editor has been found, so no layer is touched in vain. Its destructor
    // runs after edit() has returned and locks the layers again.
    UnlockedLayers unlocked;
    if (unlockLayers) {
        unlocked.unlock(ref->layerId());
        for (TsDbObjectId id : attributes) {
            TsDbObjectPointer<TsDbAttribute> attribute(id, TsDb::kForRead);
            if (attribute) unlocked.unlock(attribute->layerId());
        }
    }
    // The reference must not stay open for read here, or the editor could not open it for write.
    ref.close();
    if (TsApTransactionManager* transactions = curDocTransactionManager()) {
        transactions->enableGraphicsFlush(true);
        transactions->flushGraphics();
    }
    edit();
    return 1;
}

// Wraps appendToCurrentSpace in a document lock. The entity stays the caller's only when it is
// already in a database; after any other failure it has been deleted and the pointer must not be
// used.
Tsro::ErrorStatus postToCurrentDocument(TsDbDatabase* db, TsDbEntity* entity, TsDbObjectId& id) {
    if (!entity) return Tsro::eInvalidInput;
    if (entity->isDatabaseResident()) return Tsro::eAlreadyInDb;
    Tsro::ErrorStatus lock = tsDocManagerPtr()->lockDocument(nullptr, TsAp::kWrite, nullptr, nullptr, true);
    // eNotApplicable lets the append go ahead without a lock, which is why the unlock below
    // depends on eOk.
    if (lock != Tsro::eOk && lock != Tsro::eNotApplicable) {
        delete entity;  // owned the same way as a failed append
        return lock;
    }
    Tsro::ErrorStatus es = appendToCurrentSpace(db, entity, id);
    if (lock == Tsro::eOk) tsDocManagerPtr()->unlockDocument(nullptr);
    return es;
}

Tsro::ErrorStatus appendToCurrentSpace(TsDbDatabase* db, TsDbEntity* entity, TsDbObjectId& id) {
    if (!entity) return Tsro::eInvalidInput;
    if (entity->isDatabaseResident()) return Tsro::eAlreadyInDb;  // a drawing's entity is not ours to take
    // From here on the entity is the drawing's or gone: callers never clean up after a failure.
    std::unique_ptr<TsDbEntity> owned(entity);
    if (!db) return Tsro::eInvalidInput;
    TsDbObjectId spaceId = blockRecordId(currentSpaceName(), db);
    if (spaceId.isNull()) return Tsro::eKeyNotFound;
    BlockRecord space(spaceId, TsDb::kForWrite);
    if (!space) return space.openStatus();
    Tsro::ErrorStatus es = space->appendTsDbEntity(id, entity);
    space.close();
    if (es != Tsro::eOk) return es;
    // The drawing owns the entity from here on, so the unique_ptr has to let go of it; on the
    // failure return above it still deletes the entity.
    owned.release();
    return entity->close();
}

TsResbuf* getCurrentSpaceEntityFilter() {
    // Group 67 picks the space, 1 for paper and 0 for model. The first NOT leaves out the viewport
    // with id 69 equal to 1, which stands for the paper space itself, and the second leaves out
    // cameras. The list is allocated, so the caller releases it with tsutRelRb.
    return tsutBuildList({{-4, u"<AND"},
                          {67, isPaperSpaceActive() ? 1 : 0},
                          {-4, u"<NOT"},
                          {-4, u"<AND"},
                          {0, u"VIEWPORT"},
                          {69, 1},
                          {-4, u"AND>"},
                          {-4, u"NOT>"},
                          {-4, u"<NOT"},
                          {0, u"CAMERA"},
                          {-4, u"NOT>"},
                          {-4, u"AND>"}});
}

// The ids are appended to whatever the array holds. After a failure those gathered so far remain,
// so the status must be checked before the array is used.
Tsro::ErrorStatus getObjectIdsFromSS(const TsDsName& selectionSet, TsDbObjectIdArray& ids) {
    int length = 0;
    if (tsedSSLength(selectionSet, length) != TsRt::Normal) return Tsro::eInvalidInput;
    for (int i = 0; i < length; ++i) {
        TsDsName entity;
        if (tsedSSName(selectionSet, i, entity) != TsRt::Normal) return Tsro::eInvalidInput;
        TsDbObjectId id;
        Tsro::ErrorStatus es = tsdbGetObjectId(id, entity);
        if (es != Tsro::eOk) return es;
        ids.push_back(id);
    }
    return Tsro::eOk;
}

// Sorts the ids in place from the lowest sort handle to the highest. Attribute definitions take no
// part and end up last, in their original order.
Tsro::ErrorStatus sortIdsByDrawOrder(TsDbObjectIdArray& ids) {
    TsDbObjectIdArray definitions;
    for (auto it = ids.begin(); it != ids.end();) {
        TsDbObjectPointer<TsDbEntity> e(*it, TsDb::kForRead);
        if (e && TsDbAttributeDefinition::cast(e.get())) {
            definitions.push_back(*it);
            // The erase returns the next element, so this branch must not advance the iterator as
            // well.
            it = ids.erase(it);
        } else {
            ++it;
        }
    }
    // The attribute definitions go back at the end whatever happens below.
    struct PutBack {
        // As a destructor this runs on the early returns too, so no error path loses ids from the
        // caller's array.
        TsDbObjectIdArray& ids;
        TsDbObjectIdArray& definitions;
        ~PutBack() { ids.insert(ids.end(), definitions.begin(), definitions.end()); }
    } putBack{ids, definitions};

    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return Tsro::eInvalidInput;
    TsDbObjectId spaceId = blockRecordId(currentSpaceName(), db);
    BlockRecord space(spaceId, TsDb::kForRead);
    if (!space) return space.openStatus();
    TsDbObjectPointer<TsDbSortentsTable> table;
    // A space without an extension dictionary, or whose dictionary has no such table, leaves the
    // table unopened, and the entities' own handles then decide.
    if (TsDbObjectPointer<TsDbDictionary> dict(space->extensionDictionary(), TsDb::kForRead); dict) {
        TsDbObjectId tableId;
        if (dict->getAt(TsDbSortentsTable::kDictionaryKey, tableId) == Tsro::eOk) table.open(tableId, TsDb::kForRead);
    }
    space.close();
    // An entity is drawn by the handle the table gives it, else by its own.
    std::vector<std::pair<std::uint64_t, TsDbObjectId>> keyed;
    keyed.reserve(ids.size());
    for (TsDbObjectId id : ids) {
        TsDbHandle handle = id.handle();
        if (table) table->sortAs(id, handle);
        keyed.emplace_back(handle.value(), id);
    }
    // With own handles 0x20 and 0x2A the first entity leads; if the table gives the second one
    // 0x10, the second leads instead.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The sizes still agree, because the attribute definitions are put back only when the function
    // ends.
    for (size_t i = 0; i < keyed.size(); ++i) ids[i] = keyed[i].second;
    return table.close();
}

bool isBlockReferencedByIds(const TsString& blockName, const TsDbObjectIdArray& ids) {
    TsDbObjectId target = blockRecordId(blockName, tsdbWorkingDatabase());
    if (target.isNull()) return false;
    // One visited set serves all the ids, so a block used by many of them is searched once for the
    // whole question.
    Visited visited;
    return entitiesReferenceBlock(ids, target, visited);
}

bool IsBlockReferenced(const TsString& blockName, const TsDsName& selectionSet) {
    TsDbObjectIdArray ids;
    if (getObjectIdsFromSS(selectionSet, ids) != Tsro::eOk || ids.empty()) return false;
    return isBlockReferencedByIds(blockName, ids);
}

// C linkage gives the function an unmangled name, under which it can be looked up at run time.
extern "C" bool tsedIsBlockReferenced(const TsString& blockName, const TsDbObjectIdArray& ids) {
    return isBlockReferencedByIds(blockName, ids);
}

// An unknown name yields a null id, the record then fails to open, and the answer is false.
bool IsExternalReferenceBlock(const TsString& blockName) {
    BlockRecord btr(blockRecordId(blockName, tsdbWorkingDatabase()), TsDb::kForRead);
    return btr && (btr->isFromExternalReference() || btr->isFromOverlayReference());
}

bool IsExternallyReferenceDrawing(const TsString& drawingPath) {
    TsDbXrefGraph graph;
    if (tsedGetCurDwgXrefGraph(graph, false) != Tsro::eOk) return false;
    for (size_t i = 0; i < graph.numNodes(); ++i) {
        const TsDbXrefGraphNode& node = graph.node(i);
        const TsDb::XrefStatus status = node.xrefStatus();
        // The range test depends on the order of the status enumerators. A node without a database
        // has no file name to compare and is skipped.
        if (status < TsDb::kXrfResolved || status > TsDb::kXrfUnreferenced || !node.database()) continue;
        if (node.database()->fileName() == drawingPath) return true;
    }
    return false;
}

bool hasBlockDefinition(const TsString& blockName, TsDbDatabase* db) {
    return !blockRecordId(blockName, db ? db : tsdbWorkingDatabase()).isNull();
}

// For a dynamic block the name is that of its dynamic definition, not of the block the reference
// points to directly. A definition from an external reference is refused, and blockName is written
// only on success.
Tsro::ErrorStatus GetBlockNameFromReference(TsDbObjectId referenceId, TsString& blockName) {
    if (referenceId.isNull()) return Tsro::eNullObjectId;
    TsDbObjectId blockId;
    {
        TsDbObjectPointer<TsDbBlockReference> ref(referenceId, TsDb::kForRead);
        if (!ref) return ref.openStatus();
        TsDbDynBlockReference dynamic(referenceId);
        blockId = dynamic.isDynamicBlock() ? dynamic.dynamicBlockTableRecord() : ref->blockTableRecord();
    }
    if (blockId.isNull()) return Tsro::eNullObjectId;
    BlockRecord btr(blockId, TsDb::kForRead);
    if (!btr) return btr.openStatus();
    if (btr->isFromExternalReference()) return Tsro::eInvalidInput;
    blockName = btr->getName();
    return Tsro::eOk;
}

// With useGivenEntity the entity passed in is used and nobody is prompted; otherwise the user
// picks one and entity receives it. An eOk result can still come with an empty name, when the
// block record could not be opened.
Tsro::ErrorStatus selectBlockReferenceName(bool useGivenEntity, TsDsName& selectionSet, TsDsName& entity,
                                           TsString& blockName) {
    if (!useGivenEntity) {
        // The unique_ptr releases the filter on each way out of the loop.
        std::unique_ptr<TsResbuf, int (*)(TsResbuf*)> filter(tsutBuildList({{0, u"INSERT"}}), &tsutRelRb);
        for (;;) {
            int rc = tsedSSGet(u"_:S", filter.get(), selectionSet);
            // Cancelling is tested first, so it is reported as such whatever ERRNO holds.
            if (rc == TsRt::Cancel) return Tsro::eUserCancelled;
            if (errnoValue() == 52) return Tsro::eInvalidInput;
            if (rc == TsRt::Normal) {
                int length = 0;
                bool found = tsedSSLength(selectionSet, length) == TsRt::Normal && length > 0 &&
                             tsedSSName(selectionSet, 0, entity) == TsRt::Normal;
                // Freed whether or not an entity was found; its name has been copied out by then,
                // and the set must not be used by the caller afterwards.
                tsedSSFree(selectionSet);
                if (!found) return Tsro::eInvalidInput;
                break;
            }
            // A pick that found no reference asks again; a failing input would fail again.
            if (rc != TsRt::Error || errnoValue() != 7) return Tsro::eInvalidInput;
        }
    }
    TsDbObjectId id;
    Tsro::ErrorStatus es = tsdbGetObjectId(id, entity);
    if (es != Tsro::eOk) return es;
    TsDbObjectId blockId;
    {
        TsDbObjectPointer<TsDbBlockReference> ref(id, TsDb::kForRead);
        if (!ref) return ref.openStatus();
        blockId = ref->blockTableRecord();
    }
    BlockRecord btr(blockId, TsDb::kForRead);
    blockName = btr ? btr->getName() : TsString();
    return Tsro::eOk;
}

void preValidateSymbolNameCStr(TsString& name, bool preserveCase) {
    TsString copy = name;
    TsDbSymbolUtilities::preValidateSymbolName(copy, preserveCase);
    name = copy;
}

// The id is written only when the result is true, that is, when the block editor is open and its
// services are available.
extern "C" bool BUgetBEditBTR(TsDbObjectId& blockId) {
    TsVarValue v;
    if (tsedGetVar(u"BLOCKEDITOR", v) != TsRt::Normal || v.integer == 0) return false;
    TsAuthEnvironServices* host = TsAuthEnvironServices::getHost();
    if (!host) return false;
    blockId = host->blockBeingEdited();
    return true;
}
