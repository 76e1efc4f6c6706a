#pragma once
// A long transaction: the record of a block definition being edited in place (reference
// editing). It lives in the drawing while the edit lasts and names the block being edited (the
// origin block) and the reference through which the edit was started.

#include "host/db/object.h"

class TsDbLongTransaction : public TsDbObject {
    TS_DB_DECLARE_MEMBERS(TsDbLongTransaction)
public:
    TsDbLongTransaction() = default;
    // The block definition being edited.
    TsDbObjectId originBlock() const { return m_origin; }
    void setOriginBlock(TsDbObjectId block);
    // The reference picked to start the edit.
    TsDbObjectId referenceId() const { return m_reference; }
    void setReferenceId(TsDbObjectId ref);
    // The name the edit goes by: the origin block's name when it began.
    const TsString& longTransactionName() const { return m_name; }
    void setLongTransactionName(const TsString& name);

    void forEachReference(const TsDbReferenceVisitor& visit) override;

private:
    TsDbObjectId m_origin, m_reference;
    TsString m_name;
};
