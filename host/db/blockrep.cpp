/*
 * Gives a block reference an anonymous block of its own to draw from and keeps that block tied to
 * the dynamic block it was copied from. The tie is an xrecord in the anonymous block's extension
 * dictionary: creation writes it, and the other operations read it back through sourceBlockOf, so
 * the protocol object holds no state. Creation builds the block, links it, copies the entities and
 * points the reference at it last; destruction only points the reference back. Refreshing keeps
 * the anonymous blocks and swaps their entities, so references to them need no change.
 */
#include "host/db/blockrep.h"

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/dynblock.h"
#include "host/db/idmapping.h"
#include "host/db/protocolext.h"

TS_RX_DEFINE_MEMBERS(TsDbBlockRepresentation, TsRxObject)

const TsString TsDbBlockRepresentation::kLinkKey = u"TSRO_BLOCKREPRESENTATION";

namespace {

TsDbObjectIdArray liveEntities(const TsDbBlockTableRecord* btr) {
    TsDbObjectIdArray ids;
    for (TsDbObjectId id : btr->entityIds())
        if (id.isAlive()) ids.push_back(id);
    return ids;
}

// Copies the dynamic block's entities into the representation block.
Tsro::ErrorStatus copyEntities(TsDbObjectId dynamicBlock, TsDbObjectId representation) {
    // The ids are taken out first, so the block can be closed before the clone starts. An empty
    // block counts as copied and leaves the representation empty.
    TsDbObjectPointer<TsDbBlockTableRecord> source(dynamicBlock, TsDb::kForRead);
    if (!source) return source.openStatus();
    TsDbObjectIdArray ids = liveEntities(source.get());
    source.close();
    if (ids.empty()) return Tsro::eOk;
    TsDbIdMapping mapping;
    return dynamicBlock.database()->deepCloneObjects(ids, representation, mapping);
}

// Puts an xrecord with the data under the key of the block's extension dictionary.
Tsro::ErrorStatus putXrecord(TsDbObjectId block, const TsString& key, const TsDbTypedValues& data) {
    TsDbObjectPointer<TsDbBlockTableRecord> btr(block, TsDb::kForWrite);
    if (!btr) return btr.openStatus();
    if (btr->extensionDictionary().isNull()) {
        Tsro::ErrorStatus es = btr->createExtensionDictionary();
        if (es != Tsro::eOk) return es;
    }
    TsDbObjectPointer<TsDbDictionary> dict(btr->extensionDictionary(), TsDb::kForWrite);
    if (!dict) return dict.openStatus();
    auto* record = new TsDbXrecord();
    TsDbObjectId id;
    // Once setAt succeeds the dictionary owns the record, so from then on it is closed and not
    // deleted, even when setData fails. Before that it is still this function's to delete.
    Tsro::ErrorStatus es = dict->setAt(key, record, id);
    if (es != Tsro::eOk) {
        delete record;
        return es;
    }
    es = record->setData(data);
    record->close();
    return es;
}

Tsro::ErrorStatus linkToSource(TsDbObjectId representation, TsDbObjectId dynamicBlock) {
    return putXrecord(representation, TsDbBlockRepresentation::kLinkKey, {TsDbTypedValue::objectId(340, dynamicBlock)});
}

}  // namespace

// Null also comes back when the dynamic block named by the link is erased, so such a
// representation counts as an ordinary block. The link's value is picked by its kind: the first
// live object id wins.
TsDbObjectId TsDbBlockRepresentation::sourceBlockOf(TsDbObjectId block) {
    auto* btr = TsDbBlockTableRecord::cast(block.object());
    if (!btr || !btr->isAnonymous()) return TsDbObjectId();
    auto* dict = TsDbDictionary::cast(btr->extensionDictionary().object());
    TsDbObjectId linkId;
    if (!dict || dict->isErased() || dict->getAt(kLinkKey, linkId) != Tsro::eOk) return TsDbObjectId();
    auto* link = TsDbXrecord::cast(linkId.object());
    if (!link || link->isErased()) return TsDbObjectId();
    for (const TsDbTypedValue& v : link->data())
        if (v.kind() == TsDbTypedValue::Kind::ObjectId && v.objectIdValue().isAlive()) return v.objectIdValue();
    return TsDbObjectId();
}

Tsro::ErrorStatus TsDbBlockRepresentation::createRepresentation(TsDbBlockReference* ref, TsDbObjectId& representation) {
    representation = TsDbObjectId();
    if (!ref || !ref->database()) return Tsro::eInvalidInput;
    if (!ref->isWriteEnabled()) return Tsro::eNotOpenForWrite;
    TsDbObjectId dynamicBlock = TsDbDynBlockReference(ref->objectId()).dynamicBlockTableRecord();
    if (!TsDbDynBlockReference::isDynamicBlock(dynamicBlock)) return Tsro::eNotApplicable;
    TsDbDatabase* db = ref->database();
    TsDbObjectId blockId;
    {
        // The table and the new record are both closed by the end of this scope; linkToSource then
        // opens the record for write again.
        TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForWrite);
        if (!table) return table.openStatus();
        auto* btr = new TsDbBlockTableRecord();
        btr->setName(u"*U");  // the table gives it the next free anonymous name
        Tsro::ErrorStatus es = table->add(blockId, btr);
        if (es != Tsro::eOk) {
            delete btr;
            return es;
        }
        auto* source = TsDbBlockTableRecord::cast(dynamicBlock.object());
        btr->setOrigin(source->origin());
        btr->setBlockInsertUnits(source->blockInsertUnits());
        btr->setBlockScaling(source->blockScaling());
        btr->setExplodable(source->explodable());
        btr->close();
    }
    Tsro::ErrorStatus es = linkToSource(blockId, dynamicBlock);
    if (es == Tsro::eOk) es = copyEntities(dynamicBlock, blockId);
    // The reference has not been changed yet, so erasing the half-made block is enough to back
    // out.
    if (es != Tsro::eOk) {
        TsDbObjectPointer<TsDbBlockTableRecord> made(blockId, TsDb::kForWrite);
        if (made) made->erase();
        return es;
    }
    es = ref->setBlockTableRecord(blockId);
    if (es == Tsro::eOk) representation = blockId;
    return es;
}

bool TsDbBlockRepresentation::hasRepresentation(const TsDbBlockReference* ref) const {
    return ref && !sourceBlockOf(ref->blockTableRecord()).isNull();
}

Tsro::ErrorStatus TsDbBlockRepresentation::destroyRepresentation(TsDbBlockReference* ref) {
    if (!ref) return Tsro::eInvalidInput;
    TsDbObjectId source = sourceBlockOf(ref->blockTableRecord());
    if (source.isNull()) return Tsro::eNotApplicable;
    // The open-for-write rule applies only to a reference that is in a database.
    if (ref->database() && !ref->isWriteEnabled()) return Tsro::eNotOpenForWrite;
    return ref->setBlockTableRecord(source);
}

// Scans the whole block table and appends to ids without clearing it. An erased dynamic block
// yields eOk and no ids, since sourceBlockOf returns only live blocks.
Tsro::ErrorStatus TsDbBlockRepresentation::getRepresentationBlocks(TsDbObjectId dynamicBlock,
                                                                   TsDbObjectIdArray& ids) const {
    TsDbDatabase* db = dynamicBlock.database();
    if (!db) return Tsro::eInvalidInput;
    TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
    if (!table) return table.openStatus();
    for (TsDbObjectId id : table->recordIds())
        if (id.isAlive() && sourceBlockOf(id) == dynamicBlock) ids.push_back(id);
    return Tsro::eOk;
}

// The first failure ends the loop, with the representations before it already refreshed.
Tsro::ErrorStatus TsDbBlockRepresentation::refreshAllRepresentations(TsDbObjectId dynamicBlock) {
    TsDbObjectIdArray representations;
    Tsro::ErrorStatus es = getRepresentationBlocks(dynamicBlock, representations);
    if (es != Tsro::eOk) return es;
    for (TsDbObjectId rep : representations) {
        TsDbObjectIdArray old;
        if (auto* btr = TsDbBlockTableRecord::cast(rep.object())) old = liveEntities(btr);
        for (TsDbObjectId e : old) {
            TsDbObjectPointer<TsDbObject> entity(e, TsDb::kForWrite, false, true);
            if (entity) entity->erase();
        }
        es = copyEntities(dynamicBlock, rep);
        if (es != Tsro::eOk) return es;
    }
    return Tsro::eOk;
}

Tsro::ErrorStatus tsdbMakeDynamicBlock(TsDbObjectId block) {
    // A block that has a graph is left alone, so that its data is not replaced by the empty record
    // below.
    if (TsDbDynBlockReference::isDynamicBlock(block)) return Tsro::eOk;
    return putXrecord(block, TsDbDynBlockReference::kGraphKey, {});
}

void tsdbRegisterBlockRepresentationExtension() {
    // Made on the first call only, however often the function runs, and kept for the rest of the
    // program.
    static auto* extension = new TsDbBlockRepresentation();
    tsdbAddX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc(), extension);
}
