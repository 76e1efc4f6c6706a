/*
 * Keeps the ownership lists of kept entities and tables consistent: owned ids are reported as
 * hard-owner references, and erased or null ones can be dropped afterwards.
 */
#include "host/db/kept.h"

#include <algorithm>

TS_RX_DEFINE_MEMBERS(TsDbKeptEntity, TsDbEntity)
TS_RX_DEFINE_MEMBERS(TsDbKeptObject, TsDbObject)
TS_RX_DEFINE_MEMBERS(TsDbKeptTable, TsDbObject)

namespace {
// Drops duplicates of the id too, and keeps the order of the rest.
void removeId(TsDbObjectIdArray& ids, TsDbObjectId id) { ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end()); }
void removeNull(TsDbObjectIdArray& ids) { removeId(ids, TsDbObjectId()); }
}  // namespace

void TsDbKeptEntity::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbEntity::forEachReference(visit);
    for (TsDbObjectId& id : m_followers) visit(id, TsDb::ReferenceKind::HardOwner);
    if (!m_seqEnd.isNull()) visit(m_seqEnd, TsDb::ReferenceKind::HardOwner);
}

// The id may be a follower or the sequence end, so both places are cleared.
void TsDbKeptEntity::removeOwned(TsDbObjectId id) {
    removeId(m_followers, id);
    if (m_seqEnd == id) m_seqEnd = TsDbObjectId();
}

// A null m_seqEnd already means there is none, so just the list needs compacting.
void TsDbKeptEntity::removeNullOwned() { removeNull(m_followers); }

void TsDbKeptTable::forEachReference(const TsDbReferenceVisitor& visit) {
    TsDbObject::forEachReference(visit);
    for (TsDbObjectId& id : m_records) visit(id, TsDb::ReferenceKind::HardOwner);
}

void TsDbKeptTable::removeOwned(TsDbObjectId id) { removeId(m_records, id); }
void TsDbKeptTable::removeNullOwned() { removeNull(m_records); }
