/*
 * Stores the ids and name of a block edit; every setter requires write access once the object is
 * in a database.
 */
#include "host/db/longtrans.h"

TS_RX_DEFINE_MEMBERS(TsDbLongTransaction, TsDbObject)

void TsDbLongTransaction::setOriginBlock(TsDbObjectId block) {
    assertWriteEnabled();
    m_origin = block;
}

void TsDbLongTransaction::setReferenceId(TsDbObjectId ref) {
    assertWriteEnabled();
    m_reference = ref;
}

void TsDbLongTransaction::setLongTransactionName(const TsString& name) {
    assertWriteEnabled();
    m_name = name;
}

void TsDbLongTransaction::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbObject::forEachReference(visit);
    // Soft pointers, so erasing this record leaves the block and the reference alone.
    visit(m_origin, TsDb::ReferenceKind::SoftPointer);
    visit(m_reference, TsDb::ReferenceKind::SoftPointer);
}
