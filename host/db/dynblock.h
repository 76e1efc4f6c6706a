#pragma once
// Dynamic blocks: block definitions with parameters. Their graph is kept under the key
// "TSRO_ENHANCEDBLOCK" in the definition's extension dictionary.

#include "host/db/objectid.h"

class TsDbDynBlockReference {
public:
    static const TsString kGraphKey;  // "TSRO_ENHANCEDBLOCK"

    explicit TsDbDynBlockReference(TsDbObjectId blockReference) : m_ref(blockReference) {}
    // The block definition has a dynamic-block graph.
    static bool isDynamicBlock(TsDbObjectId blockTableRecord);
    // The reference is one of a dynamic block.
    bool isDynamicBlock() const { return isDynamicBlock(dynamicBlockTableRecord()); }
    // The dynamic block the reference stands for (the block a representation was made from);
    // null when the id is no block reference.
    TsDbObjectId dynamicBlockTableRecord() const;

private:
    TsDbObjectId m_ref;
};
