/*
 * Answers the annotative and paper-orientation questions by casting the object to a block record,
 * or to a reference when the annotative state is read, and forwarding to it. The setters test the
 * type first, then write access, and change the record last. The protocol objects hold no state of
 * their own, so one instance of each is registered and shared.
 */
#include "host/db/annotative.h"

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/protocolext.h"

TS_RX_DEFINE_MEMBERS(TsDbAnnotativeObjectPE, TsRxObject)
TS_RX_DEFINE_MEMBERS(TsDbPaperOrientationPE, TsRxObject)

bool TsDbPaperOrientationPE::paperOrientation(const TsDbObject* obj) const {
    auto* btr = TsDbBlockTableRecord::cast(obj);
    return btr && btr->paperOrientation();
}

Tsro::ErrorStatus TsDbPaperOrientationPE::setPaperOrientation(TsDbObject* obj, bool on) {
    auto* btr = TsDbBlockTableRecord::cast(obj);
    if (!btr) return obj ? Tsro::eNotApplicable : Tsro::eInvalidInput;
    // A resident record that is open only for read gets a status here, before the setter reaches
    // its write assertion.
    if (btr->isDatabaseResident() && !btr->isWriteEnabled()) return Tsro::eNotOpenForWrite;
    return btr->setPaperOrientation(on);
}

bool TsDbAnnotativeObjectPE::annotative(const TsDbObject* obj) const {
    if (auto* btr = TsDbBlockTableRecord::cast(obj)) return btr->isAnnotative();
    if (auto* ref = TsDbBlockReference::cast(obj)) return ref->isAnnotative();
    return false;
}

Tsro::ErrorStatus TsDbAnnotativeObjectPE::setAnnotative(TsDbObject* obj, bool on) {
    auto* btr = TsDbBlockTableRecord::cast(obj);
    if (!btr) return obj ? Tsro::eNotApplicable : Tsro::eInvalidInput;
    if (btr->isDatabaseResident() && !btr->isWriteEnabled()) return Tsro::eNotOpenForWrite;
    return btr->setAnnotative(on);
}

Tsro::ErrorStatus tsdbPostProcessAnnotativeBlock(TsDbBlockTableRecord* block, bool query, bool) {
    if (!block) return Tsro::eInvalidInput;
    // A query ends before the write check, so a record open for read is also answered with eOk.
    if (query) return Tsro::eOk;
    if (block->isDatabaseResident() && !block->isWriteEnabled()) return Tsro::eNotOpenForWrite;
    return block->isAnnotative() ? Tsro::eOk : block->setAnnotative(true);
}

void tsdbRegisterAnnotativeExtensions() {
    // Made on the first call and reused by later ones; both classes share this instance.
    static auto* extension = new TsDbAnnotativeObjectPE();
    tsdbAddX(TsDbBlockTableRecord::desc(), TsDbAnnotativeObjectPE::desc(), extension);
    tsdbAddX(TsDbBlockReference::desc(), TsDbAnnotativeObjectPE::desc(), extension);
    static auto* orientation = new TsDbPaperOrientationPE();
    tsdbAddX(TsDbBlockTableRecord::desc(), TsDbPaperOrientationPE::desc(), orientation);
}
