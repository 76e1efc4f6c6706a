#pragma once
// A block definition read for the scope: opened for read, or, inside the database's notices of it
// (while the one appending or changing it holds it open for write), read in place.

#include "host/db/block.h"

class TsBlockRecordReader {
public:
    TsBlockRecordReader(TsDbObjectId id, bool openErased) : m_open(id, TsDb::kForRead, openErased) {
        if (m_open || m_open.openStatus() != Tsro::eWasOpenedForWrite) return;
        auto* record = TsDbBlockTableRecord::cast(id.object());
        if (record && (openErased || !record->isErased())) m_inPlace = record;
    }
    const TsDbBlockTableRecord* get() const { return m_open ? m_open.get() : m_inPlace; }
    const TsDbBlockTableRecord* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    TsDbObjectPointer<TsDbBlockTableRecord> m_open;
    const TsDbBlockTableRecord* m_inPlace = nullptr;
};
