// Copies within and between databases: duplicate-record rules, nested blocks copied once, the id
// mapping, named copies, drawings inserted as blocks, write-block, and failed copies.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/idmapping.h"
#include "host/db/text.h"
#include "tests/host/db/db_test_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The status of getAt is dropped on purpose: a name that is not in the table leaves the id null,
// and the tests use that to check whether a block is there.
TsDbObjectId blockNamed(TsDbDatabase& db, const TsString& name) {
    TsDbObjectPointer<TsDbBlockTable> t(db.blockTableId(), TsDb::kForRead);
    TsDbObjectId id;
    t->getAt(name, id);
    return id;
}

// Replacing a block erases its old entities while the block still owns them, so the bare number of
// ids could include them. Counting living ones gives what the block really shows.
size_t liveEntities(TsDbObjectId block) {
    size_t n = 0;
    for (TsDbObjectId e : static_cast<TsDbBlockTableRecord*>(block.object())->entityIds()) n += e.isAlive();
    return n;
}

// A library drawing: Door holds a Knob, both on layer "Wood".
void buildLibrary(TsDbDatabase& db) {
    TsDbDrawingBuilder b(&db);
    b.layer(u"Wood", 30);
    // Knob is made before Door because the references below find it by name.
    TsDbObjectId knob = b.block(u"Knob");
    TsDbObjectId c = b.circle(TsGePoint3d(), 0.2, knob);
    {
        TsDbObjectPointer<TsDbEntity> e(c, TsDb::kForWrite);
        // Ties the circle to Wood, so a copy of Door has to follow its references to Knob and from
        // there to the layer.
        e->setLayer(u"Wood");
    }
    TsDbObjectId door = b.block(u"Door");
    b.line(TsGePoint3d(), TsGePoint3d(0, 2, 0), door);
    b.line(TsGePoint3d(1, 0, 0), TsGePoint3d(1, 2, 0), door);
    // The third entity of Door, after the two lines. The deep clone test picks it by index 2, so
    // keep the order here.
    b.reference(u"Knob", TsGePoint3d(0.8, 1, 0), door);
    b.reference(u"Knob", TsGePoint3d(0.2, 1, 0), door);
    // Brings Door to five entities: two lines, two references and this definition. Several tests
    // count on that number.
    b.attributeDefinition(door, u"WIDTH", u"Width", u"900", TsGePoint3d());
}

}  // namespace

TEST(DbClone, WblockCloneBringsWhatABlockNeedsAndCopiesNestedBlocksOnce) {
    TsDbDatabase lib, dst;
    buildLibrary(lib);
    TsDbIdMapping map;
    // Door alone is asked for; Knob and the layer must come because Door needs them.
    ASSERT_EQ(lib.wblockCloneObjects({blockNamed(lib, u"Door")}, dst.blockTableId(), map, TsDb::kDrcIgnore), Tsro::eOk);
    TsDbObjectId door = blockNamed(dst, u"Door"), knob = blockNamed(dst, u"Knob");
    ASSERT_FALSE(door.isNull());
    ASSERT_FALSE(knob.isNull());
    EXPECT_EQ(liveEntities(door), 5u);
    EXPECT_EQ(liveEntities(knob), 1u);
    EXPECT_TRUE(static_cast<TsDbBlockTableRecord*>(door.object())->hasAttributeDefinitions());
    // The two references of Knob use the one copy.
    TsDbObjectIdArray refs;
    static_cast<TsDbBlockTableRecord*>(knob.object())->getBlockReferenceIds(refs);
    // Both references sit inside the copied Door. A second copy of Knob would have split them
    // between two blocks.
    EXPECT_EQ(refs.size(), 2u);
    // The layer came along; the mapping names every copy.
    TsDbObjectPointer<TsDbLayerTable> layers(dst.layerTableId(), TsDb::kForRead);
    EXPECT_TRUE(layers->has(u"Wood"));
    EXPECT_EQ(map.origDb(), &lib);
    EXPECT_EQ(map.destDb(), &dst);
    // A lookup starts from a pair holding just the source id; compute fills in the copy's id and
    // the flags.
    TsDbIdPair pair(blockNamed(lib, u"Door"), TsDbObjectId(), false);
    ASSERT_TRUE(map.compute(pair));
    EXPECT_EQ(pair.value(), door);
    EXPECT_TRUE(pair.isCloned());
    // Primary because Door was itself in the list given to the call.
    EXPECT_TRUE(pair.isPrimary());
    TsDbIdPair ms(lib.modelSpaceId(), TsDbObjectId(), false);
    EXPECT_FALSE(map.compute(ms));  // nothing of model space was needed
}

TEST(DbClone, DuplicateRecordsAreKeptOrReplaced) {
    TsDbDatabase lib;
    buildLibrary(lib);
    // Both rules run against the same starting state, with a fresh destination on each pass.
    for (TsDb::DuplicateRecordCloning drc : {TsDb::kDrcIgnore, TsDb::kDrcReplace}) {
        SCOPED_TRACE(drc);
        TsDbDatabase dst;
        TsDbDrawingBuilder b(&dst);
        TsDbObjectId mine = b.block(u"Door");
        TsDbObjectId oldLine = b.line(TsGePoint3d(), TsGePoint3d(5, 5, 0), mine);
        // Color 1 here against 30 in the library shows which Wood record won.
        b.layer(u"Wood", 1);
        TsDbObjectId ref = b.reference(u"Door", TsGePoint3d());
        TsDbIdMapping map;
        ASSERT_EQ(lib.wblockCloneObjects({blockNamed(lib, u"Door")}, dst.blockTableId(), map, drc), Tsro::eOk);
        TsDbIdPair pair(blockNamed(lib, u"Door"), TsDbObjectId(), false);
        // The pair exists even when nothing is copied over the record, since whatever refers to
        // Door still needs to know what stands for it.
        ASSERT_TRUE(map.compute(pair));
        // Either way the existing record stands for the copy; references keep their block.
        EXPECT_EQ(pair.value(), mine);
        EXPECT_EQ(static_cast<TsDbBlockReference*>(ref.object())->blockTableRecord(), mine);
        // The lambda closes the layer table before the record is used; just the id leaves it.
        auto* wood = static_cast<TsDbLayerTableRecord*>([&] {
            TsDbObjectPointer<TsDbLayerTable> t(dst.layerTableId(), TsDb::kForRead);
            TsDbObjectId id;
            t->getAt(u"Wood", id);
            return id;
        }().object());
        if (drc == TsDb::kDrcIgnore) {
            EXPECT_FALSE(pair.isCloned());
            EXPECT_EQ(liveEntities(mine), 1u);
            EXPECT_TRUE(oldLine.isAlive());
            EXPECT_EQ(wood->colorIndex(), 1);
        } else {
            EXPECT_TRUE(pair.isCloned());
            // The library's five entities are in, and the old line no longer counts.
            EXPECT_EQ(liveEntities(mine), 5u);
            EXPECT_TRUE(oldLine.isErased());  // erased, still owned: an undo can bring it back
            EXPECT_EQ(wood->colorIndex(), 30);
        }
    }
}

TEST(DbClone, ANamedRecordUnderANewName) {
    TsDbDatabase lib, dst;
    buildLibrary(lib);
    TsDbIdMapping map;
    ASSERT_EQ(tsdbWblockCloneNamedObject(&lib, blockNamed(lib, u"Door"), dst.blockTableId(), u"Entrance", 0, map,
                                         TsDb::kDrcIgnore),
              Tsro::eOk);
    EXPECT_FALSE(blockNamed(dst, u"Entrance").isNull());
    // The new name takes the place of the old one; there is no second copy under Door. Knob, which
    // merely came along, keeps its name.
    EXPECT_TRUE(blockNamed(dst, u"Door").isNull());
    EXPECT_FALSE(blockNamed(dst, u"Knob").isNull());
    // An empty name does not mean keeping the old one; it is refused.
    EXPECT_EQ(tsdbWblockCloneNamedObject(&lib, blockNamed(lib, u"Door"), dst.blockTableId(), u"", 0, map,
                                         TsDb::kDrcIgnore),
              Tsro::eInvalidInput);
}

TEST(DbClone, DeepCloneWithinADrawingCopiesWhatTheObjectsOwn) {
    TsDbDatabase db;
    buildLibrary(db);
    TsDbDrawingBuilder b(&db);
    // The value 1000 differs from the default 900 in the definition, so the copy can have its text
    // only from this reference.
    TsDbObjectId ref = b.reference(u"Door", TsGePoint3d(), TsDbObjectId(), {{u"WIDTH", u"1000"}});
    TsDbIdMapping map;
    ASSERT_EQ(db.deepCloneObjects({ref}, db.modelSpaceId(), map), Tsro::eOk);
    TsDbIdPair pair(ref, TsDbObjectId(), false);
    ASSERT_TRUE(map.compute(pair));
    auto* copy = TsDbBlockReference::cast(pair.value().object());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->blockTableRecord(), blockNamed(db, u"Door"));  // the block itself is shared
    ASSERT_EQ(copy->attributeIds().size(), 1u);
    // Attributes belong to their reference, so the copy gets its own; sharing them would make one
    // edit change both.
    EXPECT_NE(copy->attributeIds()[0], static_cast<TsDbBlockReference*>(ref.object())->attributeIds()[0]);
    EXPECT_EQ(static_cast<TsDbAttribute*>(copy->attributeIds()[0].object())->textString(), u"1000");
    // The owner is translated along with the copy and does not point back to the original
    // reference.
    EXPECT_EQ(copy->attributeIds()[0].object()->ownerId(), pair.value());
    // A copy of a reference into its own block would make the block hold itself.
    TsDbIdMapping again;
    // Index 2 is the first reference of Knob, behind the two lines.
    TsDbObjectId knobRef = static_cast<TsDbBlockTableRecord*>(blockNamed(db, u"Door").object())->entityIds()[2];
    // Knob would then contain a reference to Knob.
    EXPECT_EQ(db.deepCloneObjects({knobRef}, blockNamed(db, u"Knob"), again), Tsro::eSelfReference);
}

TEST(DbClone, AFailedCopyLeavesTheDestinationUnchanged) {
    TsDbDatabase lib, dst;
    buildLibrary(lib);
    tsTestBuildSampleDrawing(&dst);
    const std::string before = tsTestDumpDatabase(&dst, true);
    TsDbObjectId erased = TsDbDrawingBuilder(&lib).line(TsGePoint3d(), TsGePoint3d(1, 1, 0));
    {
        TsDbObjectPointer<TsDbEntity> e(erased, TsDb::kForWrite);
        e->erase();
    }
    TsDbObjectId other = TsDbDrawingBuilder(&dst).block(u"Other");
    // The state to compare with, taken after Other is added, as that block is part of the
    // destination from here on.
    const std::string withOther = tsTestDumpDatabase(&dst, true);
    (void)before;
    // Three of these lists put a good Door before a bad id, so a copy that worked through the list
    // until it met the error would already have changed something.
    struct Case {
        TsDbObjectIdArray ids;
        TsDbObjectId owner;
        Tsro::ErrorStatus status;
    } cases[] = {
        {{blockNamed(lib, u"Door"), erased}, dst.blockTableId(), Tsro::eWasErased},
        {{blockNamed(lib, u"Door"), TsDbObjectId()}, dst.blockTableId(), Tsro::eNullObjectId},
        {{blockNamed(lib, u"Door"), dst.modelSpaceId()}, dst.blockTableId(), Tsro::eWrongDatabase},
        {{blockNamed(lib, u"Door")}, dst.layerTableId(), Tsro::eWrongObjectType},
        {{lib.modelSpaceId()}, dst.modelSpaceId(), Tsro::eWrongObjectType},
    };
    for (const Case& c : cases) {
        TsDbIdMapping map;
        // The replace rule makes this strict: the destination has a Door of its own, and a
        // half-done copy would have altered it.
        EXPECT_EQ(lib.wblockCloneObjects(c.ids, c.owner, map, TsDb::kDrcReplace), c.status);
        // A failed copy also leaves no pairs behind that name objects which do not exist.
        EXPECT_EQ(map.size(), 0u);
        EXPECT_EQ(tsTestDumpDatabase(&dst, true), withOther);
    }
    // A copy that would make a block of the destination hold itself fails whole, too: a
    // reference of Door goes into Other while the destination's Door holds Other.
    TsDbObjectId libRef = TsDbDrawingBuilder(&lib).reference(u"Door", TsGePoint3d());
    // The destination's Door now holds Other. Under the ignore rule that Door stands for the
    // library's, so a reference of it placed in Other would close the circle: Other, Door, Other.
    TsDbDrawingBuilder(&dst).reference(u"Other", TsGePoint3d(), blockNamed(dst, u"Door"));
    // Taken again, because Door has just been changed.
    const std::string cyclic = tsTestDumpDatabase(&dst, true);
    TsDbIdMapping map;
    EXPECT_EQ(lib.wblockCloneObjects({libRef}, other, map, TsDb::kDrcIgnore), Tsro::eSelfReference);
    EXPECT_EQ(tsTestDumpDatabase(&dst, true), cyclic);
    EXPECT_TRUE(other.isAlive());
}

TEST(DbClone, ADrawingInsertedAsABlockAndRedefined) {
    TsDbDatabase file, dst;
    buildLibrary(file);
    TsDbDrawingBuilder fb(&file);
    fb.reference(u"Door", TsGePoint3d(1, 1, 0));
    fb.line(TsGePoint3d(), TsGePoint3d(10, 0, 0));
    // Base point, units and the annotative setting belong to the drawing. Inserting it has to
    // carry them over to the block.
    file.setInsbase(TsGePoint3d(5, 5, 0));
    file.setInsunits(TsDb::kUnitsMillimeters);
    file.setAnnotativeDwg(true);
    TsDbObjectId block;
    ASSERT_EQ(dst.insert(block, u"Plan", &file), Tsro::eOk);
    auto* plan = static_cast<TsDbBlockTableRecord*>(block.object());
    EXPECT_EQ(plan->getName(), u"Plan");
    // The reference and the line from the drawing's model space. What Door holds is not counted,
    // as that block is copied as a record of its own.
    EXPECT_EQ(liveEntities(block), 2u);
    EXPECT_EQ(plan->origin(), TsGePoint3d(5, 5, 0));
    EXPECT_EQ(plan->blockInsertUnits(), TsDb::kUnitsMillimeters);
    EXPECT_TRUE(plan->isAnnotative());
    // The contents come from a model space, but the result must be an ordinary block.
    EXPECT_FALSE(plan->isLayout());
    EXPECT_FALSE(blockNamed(dst, u"Door").isNull());
    // Inserting again under the same name redefines the block in place.
    TsDbDatabase smaller;
    TsDbDrawingBuilder(&smaller).circle(TsGePoint3d(), 1);
    TsDbObjectId again;
    ASSERT_EQ(dst.insert(again, u"Plan", &smaller), Tsro::eOk);
    // The record keeps its id, so references to Plan stay good and show the new contents.
    EXPECT_EQ(again, block);
    EXPECT_EQ(liveEntities(block), 1u);
    // The settings are replaced too: the millimeters of the first drawing do not linger.
    EXPECT_EQ(plan->blockInsertUnits(), TsDb::kUnitsUndefined);
    // A drawing that uses a block of the name it is inserted as would hold itself.
    TsDbObjectId none;
    // The drawing holds a reference of Door, and inserted as Door it would contain itself.
    EXPECT_EQ(dst.insert(none, u"Door", &file), Tsro::eSelfReference);
    EXPECT_EQ(dst.insert(none, u"Bad<Name", &file), Tsro::eInvalidBlockName);
    // A drawing cannot be both the source and the destination.
    EXPECT_EQ(dst.insert(none, u"Self", &dst), Tsro::eInvalidInput);
    // Copied into model space, transformed.
    TsDbObjectIdArray made;
    ASSERT_EQ(dst.insert(TsGeMatrix3d::translation(TsGeVector3d(100, 0, 0)), &file, true, &made), Tsro::eOk);
    ASSERT_EQ(made.size(), 2u);
    // The reference was placed at (1, 1, 0) and moved by 100 in x, giving (101, 1, 0). The
    // drawing's base point of (5, 5, 0) takes no part. The new ids come in the order of the
    // source, reference first.
    EXPECT_EQ(static_cast<TsDbBlockReference*>(made[0].object())->position(), TsGePoint3d(101, 1, 0));
}

TEST(DbClone, WriteBlockOfAWholeDrawingABlockAndObjects) {
    TsDbDatabase db;
    tsTestBuildSampleDrawing(&db);
    TsDbDatabase* whole = nullptr;
    ASSERT_EQ(db.wblock(whole), Tsro::eOk);
    // The caller owns the database that wblock makes, so it goes straight into a unique_ptr.
    std::unique_ptr<TsDbDatabase> w(whole);
    // Compares the two drawings as text, so a record lost or altered on the way would show.
    EXPECT_EQ(tsTestDumpDatabase(whole), tsTestDumpDatabase(&db));
    EXPECT_FALSE(whole->hasDocument());

    TsDbDatabase* block = nullptr;
    ASSERT_EQ(db.wblock(block, blockNamed(db, u"Door")), Tsro::eOk);
    std::unique_ptr<TsDbDatabase> bw(block);
    // The contents of Door become the model space of the new drawing.
    EXPECT_EQ(liveEntities(block->modelSpaceId()), 6u);
    EXPECT_EQ(block->insunits(), TsDb::kUnitsMillimeters);
    EXPECT_FALSE(blockNamed(*block, u"Knob").isNull());
    // Door was dissolved into model space, so it is no block there, while Knob is still referred
    // to and had to come along.
    EXPECT_TRUE(blockNamed(*block, u"Door").isNull());

    TsDbDatabase* part = nullptr;
    TsDbObjectIdArray ids;
    for (TsDbObjectId e : static_cast<TsDbBlockTableRecord*>(db.modelSpaceId().object())->entityIds())
        if (TsDbBlockReference::cast(e.object())) ids.push_back(e);
    // The point given becomes the base point of the new drawing.
    ASSERT_EQ(db.wblock(part, ids, TsGePoint3d(3, 4, 0)), Tsro::eOk);
    std::unique_ptr<TsDbDatabase> pw(part);
    EXPECT_EQ(liveEntities(part->modelSpaceId()), 3u);
    EXPECT_EQ(part->insbase(), TsGePoint3d(3, 4, 0));
    // The list names just references; the blocks they draw are brought along.
    EXPECT_FALSE(blockNamed(*part, u"Door").isNull());
    EXPECT_FALSE(blockNamed(*part, u"Tag").isNull());
    // A null id is refused and not taken to mean the whole drawing.
    EXPECT_EQ(db.wblock(part, TsDbObjectId()), Tsro::eInvalidInput);
}

TEST(DbClone, ACopyNeverMakesTwoRecordsOfOneName) {
    TsDbDatabase lib, dst;
    buildLibrary(lib);
    TsDbIdMapping map;
    // Door holds Knob: Door copied under the name Knob would give two blocks named Knob.
    EXPECT_EQ(tsdbWblockCloneNamedObject(&lib, blockNamed(lib, u"Door"), dst.blockTableId(), u"knob", 0, map, TsDb::kDrcIgnore),
              Tsro::eDuplicateRecordName);
    // The call is refused whole: neither Door nor the Knob it needs has reached the destination.
    // The name asked for was "knob", so the clash is found without regard to case.
    EXPECT_TRUE(blockNamed(dst, u"Knob").isNull());
    EXPECT_TRUE(blockNamed(dst, u"Door").isNull());

    // An anonymous block is another block than the destination's of the same generated name.
    TsDbObjectId libAnon, dstAnon;
    {
        TsDbDrawingBuilder lb(&lib), db(&dst);
        // "*U" asks for a generated name. Each database numbers its own, so both blocks come out
        // as *U1.
        libAnon = lb.block(u"*U");
        lb.circle(TsGePoint3d(), 1, libAnon);
        dstAnon = db.block(u"*U");
        db.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), dstAnon);
    }
    // The rest of the test depends on the two names being equal, hence the ASSERT.
    ASSERT_EQ(static_cast<TsDbBlockTableRecord*>(libAnon.object())->getName(), u"*U1");
    ASSERT_EQ(static_cast<TsDbBlockTableRecord*>(dstAnon.object())->getName(), u"*U1");
    TsDbIdMapping anonMap;
    // With an ordinary name the replace rule would overwrite the destination's record. Equal
    // generated names are chance, so this block must be added beside it.
    ASSERT_EQ(lib.wblockCloneObjects({libAnon}, dst.blockTableId(), anonMap, TsDb::kDrcReplace), Tsro::eOk);
    EXPECT_EQ(liveEntities(dstAnon), 1u);  // the destination's *U1 is as it was
    // The copy takes the next free number in the destination.
    TsDbObjectId copied = blockNamed(dst, u"*U2");
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(liveEntities(copied), 1u);

    // Layouts are the destination's own: copying one is refused, not answered with nothing done.
    TsDbIdMapping layoutMap;
    EXPECT_EQ(lib.wblockCloneObjects({lib.modelSpaceId()}, dst.blockTableId(), layoutMap, TsDb::kDrcIgnore), Tsro::eNotApplicable);
    // Naming the destination's own model space as the target does not get round the refusal.
    EXPECT_EQ(tsdbWblockCloneNamedObject(&lib, lib.paperSpaceId(), dst.blockTableId(), u"*Model_Space", 0, layoutMap,
                                         TsDb::kDrcIgnore),
              Tsro::eNotApplicable);
}
