/*
 * Creates and reads the drawing's scale list, a dictionary of scale objects, and adds or removes
 * annotation scales on the references of a block. The list functions start by finding the
 * dictionary through the named objects dictionary. The block functions share one loop that opens
 * each reference for write and hands it to the object-context protocol, which alone knows how the
 * scales are stored on it.
 */
#include "host/db/scalelist.h"

#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/protocolext.h"

TS_RX_DEFINE_MEMBERS(TsDbScale, TsDbObject)

void TsDbScale::setScaleName(const TsString& name) {
    assertWriteEnabled();
    m_name = name;
}

void TsDbScale::setUnits(double paper, double drawing) {
    assertWriteEnabled();
    m_paperUnits = paper;
    m_drawingUnits = drawing;
}

void TsDbScale::setIsUnitScale(bool on) {
    assertWriteEnabled();
    m_unitScale = on;
}

void TsDbScale::setIsTemporary(bool on) {
    assertWriteEnabled();
    m_temporary = on;
}

const std::vector<TsDbAnnotationScale>& tsdbStandardAnnotationScales() {
    // Allocated once and never deleted, so references to it stay valid to the end of the run. 1:1
    // has to stay first: tsdbAddStandardScaleList marks the first entry as the unit scale, and
    // tsdbAddAnnoScalestoBlkRefs falls back to it.
    static const auto* standard = new std::vector<TsDbAnnotationScale>{
        {u"1:1", 1, 1},   {u"1:2", 1, 2},     {u"1:4", 1, 4},     {u"1:5", 1, 5},     {u"1:8", 1, 8},
        {u"1:10", 1, 10}, {u"1:16", 1, 16},   {u"1:20", 1, 20},   {u"1:30", 1, 30},   {u"1:40", 1, 40},
        {u"1:50", 1, 50}, {u"1:100", 1, 100}, {u"2:1", 2, 1},     {u"4:1", 4, 1},     {u"8:1", 8, 1},
        {u"10:1", 10, 1}, {u"100:1", 100, 1},
    };
    return *standard;
}

Tsro::ErrorStatus tsdbGetScaleListDictionaryId(TsDbDatabase* db, TsDbObjectId& id) {
    id = TsDbObjectId();
    if (!db) return Tsro::eNullDatabase;
    TsDbObjectPointer<TsDbDictionary> nod(db->namedObjectsDictionaryId(), TsDb::kForRead);
    if (!nod) return nod.openStatus();
    Tsro::ErrorStatus es = nod->getAt(kTsDbScaleListKey, id);
    // An entry under the key that is no dictionary counts as no list, and id is cleared so that
    // the caller does not get the id of something else.
    if (es == Tsro::eOk && !TsDbDictionary::cast(id.object())) {
        id = TsDbObjectId();
        return Tsro::eKeyNotFound;
    }
    return es;
}

Tsro::ErrorStatus tsdbAddStandardScaleList(TsDbDatabase* db) {
    TsDbObjectId existing;
    if (tsdbGetScaleListDictionaryId(db, existing) == Tsro::eOk) return Tsro::eOk;
    if (!db) return Tsro::eNullDatabase;
    TsDbObjectPointer<TsDbDictionary> nod(db->namedObjectsDictionaryId(), TsDb::kForWrite);
    if (!nod) return nod.openStatus();
    auto* list = new TsDbDictionary();
    TsDbObjectId listId;
    Tsro::ErrorStatus es = nod->setAt(kTsDbScaleListKey, list, listId);
    if (es != Tsro::eOk) {
        // After a failed setAt the new object still belongs to this function.
        delete list;
        return es;
    }
    int n = 0;
    for (const TsDbAnnotationScale& s : tsdbStandardAnnotationScales()) {
        auto* scale = new TsDbScale();
        scale->setScaleName(s.name);
        scale->setUnits(s.paperUnits, s.drawingUnits);
        // n is still the count before the increment in the key below: 1:1 gets key A0 and is the
        // unit scale, 1:2 gets A1, and 100:1, the last, gets A16.
        scale->setIsUnitScale(n == 0);
        TsDbObjectId id;
        es = list->setAt(TsString::format(u"A%d", n++), scale, id);
        if (es != Tsro::eOk) {
            delete scale;
            break;
        }
        scale->close();
    }
    list->close();
    return es;
}

std::vector<TsDbAnnotationScale> tsdbScaleListOf(TsDbDatabase* db) {
    std::vector<TsDbAnnotationScale> scales;
    TsDbObjectId listId;
    // A failed lookup gives an empty list, not an error; the context collection then offers the
    // standard scales instead.
    if (tsdbGetScaleListDictionaryId(db, listId) != Tsro::eOk) return scales;
    TsDbObjectPointer<TsDbDictionary> list(listId, TsDb::kForRead);
    if (!list) return scales;
    for (auto& [key, id] : list->entries())
        if (auto* s = TsDbScale::cast(id.object()); s && !s->isErased()) scales.push_back(s->context());
    return scales;
}

Tsro::ErrorStatus tsdbGetUnitScaleContext(TsDbDatabase* db, TsDbAnnotationScale& scale) {
    TsDbObjectId listId;
    Tsro::ErrorStatus es = tsdbGetScaleListDictionaryId(db, listId);
    if (es != Tsro::eOk) return es;
    TsDbObjectPointer<TsDbDictionary> list(listId, TsDb::kForRead);
    if (!list) return list.openStatus();
    // The first live entry flagged as the unit scale is taken; neither its name nor its units are
    // looked at.
    for (auto& [key, id] : list->entries())
        if (auto* s = TsDbScale::cast(id.object()); s && !s->isErased() && s->isUnitScale()) {
            scale = s->context();
            return Tsro::eOk;
        }
    return Tsro::eKeyNotFound;
}

namespace {

template <class F>
Tsro::ErrorStatus forEachReferenceOf(TsDbObjectId blockId, F f) {
    TsDbDatabase* db = blockId.database();
    if (!db) return Tsro::eNullObjectId;
    auto* contexts = TsDbObjectContextInterface::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbObjectContextInterface::desc()));
    if (!contexts) return Tsro::eNotApplicable;
    // A reference that fails does not stop the loop: if the second and third of four fail, the
    // fourth is still handled and the status of the second is returned.
    Tsro::ErrorStatus first = Tsro::eOk;
    for (TsDbObjectId refId : db->blockReferencesOf(blockId)) {
        TsDbObjectPointer<TsDbBlockReference> ref(refId, TsDb::kForWrite, false, true);
        Tsro::ErrorStatus es = ref ? f(contexts, ref.get()) : ref.openStatus();
        if (es != Tsro::eOk && first == Tsro::eOk) first = es;
    }
    return first;
}

}  // namespace

Tsro::ErrorStatus tsdbAddAnnoScalestoBlkRefs(TsDbObjectId blockId, bool addCurrent) {
    TsDbDatabase* db = blockId.database();
    if (!db) return Tsro::eNullObjectId;
    TsDbAnnotationScale scale;
    if (addCurrent) {
        TsDbObjectContextCollection* scales = tsdbContextCollection(db, kTsDbAnnotationScalesCollection);
        if (!scales) return Tsro::eNullDatabase;
        scale = scales->currentContext(db);
    } else if (Tsro::ErrorStatus es = tsdbGetUnitScaleContext(db, scale); es != Tsro::eOk) {
        // Without a list, or without a unit scale in it, the references still get 1:1.
        scale = tsdbStandardAnnotationScales().front();
    }
    return forEachReferenceOf(blockId, [&](TsDbObjectContextInterface* pe, TsDbBlockReference* ref) {
        return pe->addContext(ref, scale);
    });
}

Tsro::ErrorStatus tsdbRemoveAnnoScalesFromBlkRefs(TsDbObjectId blockId) {
    return forEachReferenceOf(blockId, [&](TsDbObjectContextInterface* pe, TsDbBlockReference* ref) {
        // contextNames returns a list of its own, so removing scales does not disturb the loop.
        // removeContext looks at the name alone; the units 1 and 1 just fill the struct.
        for (const TsString& name : pe->contextNames(ref)) {
            Tsro::ErrorStatus es = pe->removeContext(ref, TsDbAnnotationScale{name, 1, 1});
            if (es != Tsro::eOk) return es;
        }
        return Tsro::eOk;
    });
}
