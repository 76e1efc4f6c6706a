/*
 * Fills a drawing through short calls that open what they need, change it and close it, passing
 * ids rather than pointers between them. Table records are found or made by one shared helper,
 * entities go into a block through add, and a block reference is appended first and then given its
 * attributes. A failed call stores its status in m_status and returns a null id; a later success
 * does not reset the status, so it can be checked once after a run of calls.
 */
#include "host/db/builder.h"

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/text.h"

namespace {
// The record of that name in a table, made (and set up by init) when the table lacks it.
template <class Record, class Init>
Tsro::ErrorStatus getOrAdd(TsDbObjectId tableId, const TsString& name, TsDbObjectId& id, Init init) {
    // The table is opened for read and upgraded only when a record has to be added. init runs only
    // on a new record, before it joins the table, so a record that was there keeps its own
    // settings.
    TsDbObjectPointer<TsDbSymbolTable> table(tableId, TsDb::kForRead);
    if (!table) return table.openStatus();
    if (table->getAt(name, id) == Tsro::eOk) return Tsro::eOk;
    Tsro::ErrorStatus es = table->upgradeOpen();
    if (es != Tsro::eOk) return es;
    auto* rec = new Record();
    rec->setName(name);
    init(rec);
    es = table->add(id, rec);
    if (es != Tsro::eOk) {
        delete rec;
        return es;
    }
    return rec->close();
}
}  // namespace

TsDbObjectId TsDbDrawingBuilder::layer(const TsString& name, short color, bool frozen, bool off, bool locked) {
    TsDbObjectId id;
    Tsro::ErrorStatus es = getOrAdd<TsDbLayerTableRecord>(m_db->layerTableId(), name, id, [](auto*) {});
    if (es != Tsro::eOk) return fail(es);
    // Colour and states are set here rather than in init, so they also apply to a layer that
    // existed: layer(u"A", 1, true) followed by layer(u"A") leaves A with colour 7 and not frozen.
    TsDbObjectPointer<TsDbLayerTableRecord> rec(id, TsDb::kForWrite);
    if (!rec) return fail(rec.openStatus());
    rec->setColorIndex(color);
    rec->setIsFrozen(frozen);
    rec->setIsOff(off);
    rec->setIsLocked(locked);
    return id;
}

TsDbObjectId TsDbDrawingBuilder::linetype(const TsString& name, const std::vector<double>& dashes, const TsString& comments) {
    TsDbObjectId id;
    // An existing linetype keeps its dashes and comments; the arguments count only for a new one.
    Tsro::ErrorStatus es = getOrAdd<TsDbLinetypeTableRecord>(m_db->linetypeTableId(), name, id, [&](auto* rec) {
        rec->setDashes(dashes);
        rec->setComments(comments);
    });
    return es == Tsro::eOk ? id : fail(es);
}

// The origin, too, is used only when the block is new.
TsDbObjectId TsDbDrawingBuilder::block(const TsString& name, const TsGePoint3d& origin) {
    TsDbObjectId id;
    Tsro::ErrorStatus es =
        getOrAdd<TsDbBlockTableRecord>(m_db->blockTableId(), name, id, [&](auto* rec) { rec->setOrigin(origin); });
    return es == Tsro::eOk ? id : fail(es);
}

TsDbObjectId TsDbDrawingBuilder::add(TsDbEntity* entity, TsDbObjectId block) {
    if (block.isNull()) block = m_db->modelSpaceId();
    TsDbObjectPointer<TsDbBlockTableRecord> btr(block, TsDb::kForWrite);
    if (!btr) {
        delete entity;
        return fail(btr.openStatus());
    }
    TsDbObjectId id;
    Tsro::ErrorStatus es = btr->appendTsDbEntity(id, entity);
    if (es != Tsro::eOk) {
        delete entity;
        return fail(es);
    }
    // Closed here so that the id can be opened again, as reference does right after adding.
    entity->close();
    return id;
}

TsDbObjectId TsDbDrawingBuilder::line(const TsGePoint3d& a, const TsGePoint3d& b, TsDbObjectId block) {
    return add(new TsDbLine(a, b), block);
}

TsDbObjectId TsDbDrawingBuilder::circle(const TsGePoint3d& center, double radius, TsDbObjectId block) {
    return add(new TsDbCircle(center, TsGeVector3d::kZAxis, radius), block);
}

TsDbObjectId TsDbDrawingBuilder::text(const TsGePoint3d& position, const TsString& text, double height,
                                      TsDbObjectId block) {
    return add(new TsDbText(position, text, height), block);
}

TsDbObjectId TsDbDrawingBuilder::attributeDefinition(TsDbObjectId block, const TsString& tag, const TsString& prompt,
                                                     const TsString& defaultValue, const TsGePoint3d& position,
                                                     bool constant, bool preset) {
    auto* def = new TsDbAttributeDefinition(position, defaultValue, tag, prompt, 2.5);
    def->setTag(tag);
    def->setConstant(constant);
    def->setPreset(preset);
    return add(def, block);
}

TsDbObjectId TsDbDrawingBuilder::reference(const TsString& blockName, const TsGePoint3d& position, TsDbObjectId space,
                                           const std::map<TsString, TsString>& values, double scale, double rotation) {
    TsDbObjectId blockId;
    {
        TsDbObjectPointer<TsDbBlockTable> table(m_db->blockTableId(), TsDb::kForRead);
        if (!table) return fail(table.openStatus());
        if (table->getAt(blockName, blockId) != Tsro::eOk) return fail(Tsro::eKeyNotFound);
    }
    auto* ref = new TsDbBlockReference(position, blockId);
    ref->setScaleFactors(TsGeScale3d(scale));
    ref->setRotation(rotation);
    TsDbObjectId refId = add(ref, space);
    if (refId.isNull()) return refId;
    // appendAttribute needs a reference that is in a database and open for write, so the reference
    // is added first and then opened again by its id.
    TsDbObjectPointer<TsDbBlockTableRecord> btr(blockId, TsDb::kForRead);
    TsDbObjectPointer<TsDbBlockReference> r(refId, TsDb::kForWrite, false, true);
    if (!btr || !r) return fail(Tsro::eInvalidOpenState);
    const TsGeMatrix3d xform = r->blockTransform();
    for (TsDbObjectId e : btr->entityIds()) {
        // Opening as an attribute definition fails for other kinds of entities, which is how they
        // are passed over.
        TsDbObjectPointer<TsDbAttributeDefinition> def(e, TsDb::kForRead);
        if (!def || def->isConstant()) continue;
        auto* attr = new TsDbAttribute();
        // The definition supplies the text first, so a tag absent from values keeps its default.
        attr->setAttributeFromBlock(def.get(), xform);
        auto v = values.find(def->tag());
        if (v != values.end()) attr->setTextString(v->second);
        TsDbObjectId attrId;
        Tsro::ErrorStatus es = r->appendAttribute(attrId, attr);
        // The attribute was not taken, so it is deleted here; the reference and the attributes
        // appended before this one stay in the drawing.
        if (es != Tsro::eOk) {
            delete attr;
            return fail(es);
        }
        attr->close();
    }
    return refId;
}
