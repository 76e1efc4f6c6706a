#include "host/db/annotative.h"

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/protocolext.h"

TS_RX_DEFINE_MEMBERS(TsDbAnnotativeObjectPE, TsRxObject)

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

void tsdbRegisterAnnotativeExtensions() {
    static auto* extension = new TsDbAnnotativeObjectPE();
    tsdbAddX(TsDbBlockTableRecord::desc(), TsDbAnnotativeObjectPE::desc(), extension);
    tsdbAddX(TsDbBlockReference::desc(), TsDbAnnotativeObjectPE::desc(), extension);
}
