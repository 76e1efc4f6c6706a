/*
 * Tells whether a block definition is dynamic by looking for kGraphKey in its extension
 * dictionary, and traces a reference back to the definition it stands for, so a representation's
 * reference is judged by its source block.
 */
#include "host/db/dynblock.h"

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/blockrep.h"
#include "host/db/dictionary.h"

const TsString TsDbDynBlockReference::kGraphKey = u"TSRO_ENHANCEDBLOCK";

bool TsDbDynBlockReference::isDynamicBlock(TsDbObjectId blockTableRecord) {
    auto* btr = TsDbBlockTableRecord::cast(blockTableRecord.object());
    // An erased definition counts as not dynamic, even if its dictionary still holds the key.
    if (!btr || btr->isErased()) return false;
    auto* dict = TsDbDictionary::cast(btr->extensionDictionary().object());
    return dict && !dict->isErased() && dict->has(kGraphKey);
}

TsDbObjectId TsDbDynBlockReference::dynamicBlockTableRecord() const {
    auto* ref = TsDbBlockReference::cast(m_ref.object());
    if (!ref) return TsDbObjectId();
    // A reference drawn through a representation stands for the block it was made from.
    TsDbObjectId source = TsDbBlockRepresentation::sourceBlockOf(ref->blockTableRecord());
    return source.isNull() ? ref->blockTableRecord() : source;
}
