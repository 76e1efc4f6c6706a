#pragma once
// Representations of dynamic blocks. A reference of a dynamic block whose parameters differ from
// the definition's is drawn through a representation of its own: an anonymous block holding a
// copy of the dynamic block's entities, linked back to the dynamic block by an xrecord under
// "TSRO_BLOCKREPRESENTATION" in its extension dictionary. The protocol belongs to the block
// reference class: tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()).

#include "host/db/object.h"

class TsDbBlockReference;

class TsDbBlockRepresentation : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsDbBlockRepresentation)
public:
    static const TsString kLinkKey;  // "TSRO_BLOCKREPRESENTATION"

    // The dynamic block a representation block was made from; null for any other block.
    static TsDbObjectId sourceBlockOf(TsDbObjectId block);

    // Gives a reference of a dynamic block (open for write) a representation of its own and
    // points the reference at it. A reference that has one gets a fresh one. eNotApplicable
    // when the reference's block is not dynamic.
    virtual Tsro::ErrorStatus createRepresentation(TsDbBlockReference* ref, TsDbObjectId& representation);
    // The reference is drawn through a representation.
    virtual bool hasRepresentation(const TsDbBlockReference* ref) const;
    // Points a reference (open for write) back at its dynamic block; the representation block
    // stays. eNotApplicable when the reference has no representation.
    virtual Tsro::ErrorStatus destroyRepresentation(TsDbBlockReference* ref);
    // Appends the live representation blocks made from a dynamic block, in block-table order.
    virtual Tsro::ErrorStatus getRepresentationBlocks(TsDbObjectId dynamicBlock, TsDbObjectIdArray& ids) const;
    // Replaces the entities of every representation of a dynamic block by fresh copies of the
    // block's entities (after the block was redefined).
    virtual Tsro::ErrorStatus refreshAllRepresentations(TsDbObjectId dynamicBlock);
};

// Makes a block definition dynamic: gives it an empty dynamic-block graph (an xrecord under
// "TSRO_ENHANCEDBLOCK" in its extension dictionary) unless it has one.
Tsro::ErrorStatus tsdbMakeDynamicBlock(TsDbObjectId block);

// Registers the host's representation protocol for block references.
void tsdbRegisterBlockRepresentationExtension();
