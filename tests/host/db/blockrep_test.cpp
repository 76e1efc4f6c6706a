// Protocol extensions, the annotative protocol and the representations of dynamic blocks.

#include "host/db/annotative.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/blockrep.h"
#include "host/db/builder.h"
#include "host/db/dictionary.h"
#include "host/db/dynblock.h"
#include "host/db/protocolext.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Looks the protocol up by class, without needing a reference object. The result is null when
// nothing is registered, so callers check it before use.
TsDbBlockRepresentation* representations() {
    return TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()));
}

// Erased entities can still be listed by their block, so just the living ids count. The cast is
// unchecked: the id must be that of a block table record.
size_t liveEntities(TsDbObjectId block) {
    size_t n = 0;
    for (TsDbObjectId id : static_cast<TsDbBlockTableRecord*>(block.object())->entityIds()) n += id.isAlive();
    return n;
}

}  // namespace

TEST(ProtocolExtensions, QueriesWalkToTheParentsAndRemovalsStay) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId door = b.block(u"Door");
    // The host's own extensions are there from the start.
    auto* pe = TsDbAnnotativeObjectPE::cast(tsdbQueryX(door.object(), TsDbAnnotativeObjectPE::desc()));
    ASSERT_NE(pe, nullptr);
    // Layer records have no such extension at first, so the one found further down can come only
    // from the parent class.
    EXPECT_EQ(tsdbQueryX(db.layerZero().object(), TsDbAnnotativeObjectPE::desc()), nullptr);
    EXPECT_NE(representations(), nullptr);

    // One registered on a parent class serves every class below it.
    static TsDbAnnotativeObjectPE general;
    EXPECT_EQ(tsdbAddX(TsDbObject::desc(), TsDbAnnotativeObjectPE::desc(), &general), nullptr);
    EXPECT_EQ(tsdbQueryX(db.layerZero().object(), TsDbAnnotativeObjectPE::desc()), &general);
    // The lookup starts at the object's own class and moves up, so the block's extension is met
    // before the general one on TsDbObject.
    EXPECT_EQ(tsdbQueryX(door.object(), TsDbAnnotativeObjectPE::desc()), pe);  // the nearest wins
    // Removal hands back the extension that was registered, and null when there is none left to
    // remove.
    EXPECT_EQ(tsdbDelX(TsDbObject::desc(), TsDbAnnotativeObjectPE::desc()), &general);
    EXPECT_EQ(tsdbDelX(TsDbObject::desc(), TsDbAnnotativeObjectPE::desc()), nullptr);

    // A host without the protocol: removed, it stays removed.
    TsRxObject* hostRepresentations = representations();
    EXPECT_EQ(tsdbDelX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()), hostRepresentations);
    EXPECT_EQ(representations(), nullptr);
    // The cast makes this a query on an object rather than on a class. A null object simply has no
    // extensions.
    EXPECT_EQ(tsdbQueryX(static_cast<const TsRxObject*>(nullptr), TsDbAnnotativeObjectPE::desc()), nullptr);
}

TEST(AnnotativeProtocol, BlocksAndTheirReferences) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId tag = b.block(u"Tag");
    TsDbObjectId ref = b.reference(u"Tag", TsGePoint3d());
    auto* pe = TsDbAnnotativeObjectPE::cast(tsdbQueryX(tag.object(), TsDbAnnotativeObjectPE::desc()));
    ASSERT_NE(pe, nullptr);
    {
        // The read and write opens sit in blocks of their own, so the first is closed before the
        // same record is opened for write.
        TsDbObjectPointer<TsDbBlockTableRecord> btr(tag, TsDb::kForRead);
        EXPECT_FALSE(pe->annotative(btr.get()));
        // The extension does not upgrade the open mode itself; the caller must already hold the
        // record for write.
        EXPECT_EQ(pe->setAnnotative(btr.get(), true), Tsro::eNotOpenForWrite);
    }
    {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(tag, TsDb::kForWrite);
        EXPECT_EQ(pe->setAnnotative(btr.get(), true), Tsro::eOk);
    }
    TsDbObjectPointer<TsDbBlockReference> r(ref, TsDb::kForWrite);
    EXPECT_TRUE(pe->annotative(r.get()));  // a reference follows its block
    // The reference is open for write, so the refusal is not about access. It has no setting of
    // its own to change; that belongs to the block.
    EXPECT_EQ(pe->setAnnotative(r.get(), false), Tsro::eNotApplicable);
    // The refused call did not reach through to the block either.
    EXPECT_TRUE(pe->annotative(tag.object()));
}

TEST(BlockRepresentations, MadeRefreshedAndUndone) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId gate = b.block(u"Gate");
    b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), gate);
    b.block(u"Plain");
    TsDbObjectId ref1 = b.reference(u"Gate", TsGePoint3d());
    TsDbObjectId ref2 = b.reference(u"Gate", TsGePoint3d(5, 0, 0));
    TsDbObjectId plainRef = b.reference(u"Plain", TsGePoint3d());
    TsDbBlockRepresentation* reps = representations();
    ASSERT_NE(reps, nullptr);

    TsDbObjectId rep;
    {
        TsDbObjectPointer<TsDbBlockReference> r(plainRef, TsDb::kForWrite);
        // The reference is open for write, which leaves the block being an ordinary one as the
        // reason for the refusal.
        EXPECT_EQ(reps->createRepresentation(r.get(), rep), Tsro::eNotApplicable);  // not dynamic
    }
    ASSERT_EQ(tsdbMakeDynamicBlock(gate), Tsro::eOk);
    ASSERT_EQ(tsdbMakeDynamicBlock(gate), Tsro::eOk);  // once is enough
    // A layer record is not a block, and that is told apart from a block that cannot be used.
    EXPECT_EQ(tsdbMakeDynamicBlock(db.layerZero()), Tsro::eNotThatKindOfClass);
    {
        TsDbObjectPointer<TsDbBlockReference> r(ref1, TsDb::kForRead);
        // Gate is dynamic by now, so what is missing here is write access: making a representation
        // changes the reference.
        EXPECT_EQ(reps->createRepresentation(r.get(), rep), Tsro::eNotOpenForWrite);
    }
    TsDbObjectId rep2;
    {
        TsDbObjectPointer<TsDbBlockReference> r(ref1, TsDb::kForWrite);
        ASSERT_EQ(reps->createRepresentation(r.get(), rep), Tsro::eOk);
        // The reference is pointed at the new block; Gate itself stays as it was.
        EXPECT_EQ(r->blockTableRecord(), rep);
        EXPECT_TRUE(reps->hasRepresentation(r.get()));
    }
    {
        TsDbObjectPointer<TsDbBlockReference> r(ref2, TsDb::kForWrite);
        ASSERT_EQ(reps->createRepresentation(r.get(), rep2), Tsro::eOk);
    }
    auto* repBtr = static_cast<TsDbBlockTableRecord*>(rep.object());
    EXPECT_TRUE(repBtr->isAnonymous());
    EXPECT_TRUE(repBtr->getName().startsWith(u"*U"));
    // The representation starts as a copy of what Gate holds, its one line.
    EXPECT_EQ(liveEntities(rep), 1u);
    EXPECT_EQ(TsDbBlockRepresentation::sourceBlockOf(rep), gate);
    // Gate is the source and not a representation, so it has no source block of its own.
    EXPECT_TRUE(TsDbBlockRepresentation::sourceBlockOf(gate).isNull());
    // A reference drawn through a representation still stands for the dynamic block.
    EXPECT_EQ(TsDbDynBlockReference(ref1).dynamicBlockTableRecord(), gate);
    EXPECT_TRUE(TsDbDynBlockReference(ref1).isDynamicBlock());
    // The representation itself is not dynamic. Code that wants the dynamic block has to ask
    // through the reference, or look up the source block.
    EXPECT_FALSE(TsDbDynBlockReference::isDynamicBlock(rep));

    TsDbObjectIdArray found;
    ASSERT_EQ(reps->getRepresentationBlocks(gate, found), Tsro::eOk);
    // Each reference got a block of its own, even though both stand for Gate, and they are listed
    // in the order they were made.
    EXPECT_EQ(found, (TsDbObjectIdArray{rep, rep2}));

    // A redefinition reaches every representation.
    b.circle(TsGePoint3d(), 1.0, gate);
    // Representations are copies, so the circle just added to Gate does not show in them until
    // they are refreshed.
    ASSERT_EQ(reps->refreshAllRepresentations(gate), Tsro::eOk);
    // One line and one circle. A refresh that left the old copy in place would count 3.
    EXPECT_EQ(liveEntities(rep), 2u);
    EXPECT_EQ(liveEntities(rep2), 2u);

    TsDbObjectPointer<TsDbBlockReference> r(ref1, TsDb::kForWrite);
    ASSERT_EQ(reps->destroyRepresentation(r.get()), Tsro::eOk);
    // Destroying a representation puts the reference back on the dynamic block.
    EXPECT_EQ(r->blockTableRecord(), gate);
    // The reference now draws Gate directly, so there is no representation left to destroy.
    EXPECT_EQ(reps->destroyRepresentation(r.get()), Tsro::eNotApplicable);
}

TEST(BlockRepresentations, SurviveASaveAndARead) {
    std::string folder = tsTestMakeFolder("reps");
    TsString path(folder + "/gate.dwg");
    {
        // The first database lives in this block alone, so what is checked afterwards has to come
        // from the file.
        TsDbDatabase db;
        TsDbDrawingBuilder b(&db);
        TsDbObjectId gate = b.block(u"Gate");
        b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), gate);
        ASSERT_EQ(tsdbMakeDynamicBlock(gate), Tsro::eOk);
        TsDbObjectId ref = b.reference(u"Gate", TsGePoint3d());
        TsDbObjectPointer<TsDbBlockReference> r(ref, TsDb::kForWrite);
        TsDbObjectId rep;
        ASSERT_EQ(representations()->createRepresentation(r.get(), rep), Tsro::eOk);
        // Closes the reference before saving; otherwise it would still be open for write while the
        // drawing is written.
        r.close();
        ASSERT_EQ(db.saveAs(path), Tsro::eOk);
    }
    TsDbDatabase read(false, true);
    ASSERT_EQ(read.readDwgFile(path), Tsro::eOk);
    TsDbObjectPointer<TsDbBlockTable> table(read.blockTableId(), TsDb::kForRead);
    // Ids of the first database mean nothing in this one, so Gate is looked up again by name.
    TsDbObjectId gate;
    ASSERT_EQ(table->getAt(u"Gate", gate), Tsro::eOk);
    EXPECT_TRUE(TsDbDynBlockReference::isDynamicBlock(gate));
    TsDbObjectIdArray found;
    representations()->getRepresentationBlocks(gate, found);
    // The link from Gate to its representation has to be in the file, or nothing would be found
    // here.
    ASSERT_EQ(found.size(), 1u);
    TsDbObjectIdArray refs = read.blockReferencesOf(found[0]);
    ASSERT_EQ(refs.size(), 1u);
    // Follows the link the other way: from the reference, through its representation, back to
    // Gate.
    EXPECT_EQ(TsDbDynBlockReference(refs[0]).dynamicBlockTableRecord(), gate);
}
