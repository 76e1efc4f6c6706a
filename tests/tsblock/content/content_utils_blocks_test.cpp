// Content utilities: the blocks a drawing offers, ids and names, documents, and the block
// properties the palette shows.

#include "host/ap/blockeditor.h"
#include "host/ap/docman.h"
#include "host/ap/longtransmgr.h"
#include "host/ap/xref.h"
#include "host/db/annotative.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/blockrep.h"
#include "host/db/builder.h"
#include "host/db/dictionary.h"
#include "host/db/dynblock.h"
#include "host/db/protocolext.h"
#include "host/rx/sysvar.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

// Opens the record for writing and lends it to f, which must not keep the pointer after it
// returns. ASSERT_TRUE leaves just this function, so after a failed open the test goes on without
// the change having been made.
template <class F>
void change(TsDbObjectId block, F f) {
    TsDbObjectPointer<TsDbBlockTableRecord> btr(block, TsDb::kForWrite);
    ASSERT_TRUE(btr);
    f(btr.get());
}

class ContentUtilsBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        m_folder = tsTestMakeFolder("blocks");
    }
    std::string m_folder;
};

}  // namespace

TEST_F(ContentUtilsBlocks, WhichRecordsADrawingOffers) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    struct Row {
        const char* name;
        bool listed;             // with the default conditions
        bool listedWithReserved;  // with reserved names allowed
        // A plain function pointer, which lambdas without captures convert to; nullptr leaves the
        // record as the builder made it.
        void (*mark)(TsDbBlockTableRecord*);
    };
    const Row rows[] = {
        {"Door", true, true, nullptr},
        {"Site|Wall", false, false, nullptr},  // dependent on an external reference
        {"*U", false, false, nullptr},          // anonymous
        {"Site", false, false, [](TsDbBlockTableRecord* r) { r->setIsFromExternalReference(true); }},
        {"Tree", false, false, [](TsDbBlockTableRecord* r) { r->setIsFromOverlayReference(true); }},
        {"Flagged", false, false, [](TsDbBlockTableRecord* r) { r->setAnonymous(true); }},
        {"TSRO_HELPER_TSRO", false, true, nullptr},  // a name the host keeps
        {"window", true, true, nullptr},
    };
    Names expected{}, expectedWithReserved{};
    for (const Row& row : rows) {
        TsDbObjectId id = b.block(TsString(row.name));
        if (row.mark) change(id, row.mark);
        // Read back from the record, so that the expectation holds whatever name the host gave the
        // block.
        TsString name = static_cast<TsDbBlockTableRecord*>(id.object())->getName();
        if (row.listed) expected.push_back(name.toUtf8());
        if (row.listedWithReserved) expectedWithReserved.push_back(name.toUtf8());
    }
    TsDbObjectIdArray ids;
    TsContentUtils::getDwgBlocks(&db, TsString(), ids);
    // Compared as ordered lists: the offered blocks are expected in the order in which they were
    // created, here Door and then window.
    EXPECT_EQ(tsTestBlockNames(ids), expected);
    TsDbObjectIdArray viaDefaults;
    // The plain call and the filtered one with untouched conditions must agree, so the defaults
    // are what the first call uses.
    TsContentUtils::getDwgBlocksWithFilter(&db, TsString(), viaDefaults, TsContentUtils::BlockFilterConditions());
    EXPECT_EQ(viaDefaults, ids);
    TsContentUtils::BlockFilterConditions all;
    // Just the reserved name comes back, giving Door, TSRO_HELPER_TSRO, window. References,
    // dependent blocks and anonymous ones are still left out, as other conditions cover them.
    all.setExcludeReservedBlocks(false);
    TsDbObjectIdArray withReserved;
    TsContentUtils::getDwgBlocksWithFilter(&db, TsString(), withReserved, all);
    EXPECT_EQ(tsTestBlockNames(withReserved), expectedWithReserved);  // layouts stay out either way

    // A filter keeps the block of that name, ignoring case; the array is appended to.
    TsContentUtils::getDwgBlocks(&db, u"DOOR", ids);
    // The array already held Door and window; the match for "DOOR" is added behind them. A caller
    // that wants a fresh result has to clear the array first.
    EXPECT_EQ(tsTestBlockNames(ids), (Names{"Door", "window", "Door"}));
    TsDbObjectIdArray none;
    TsContentUtils::getDwgBlocks(&db, u"Nothing", none);
    // The cast selects the overload for a database, beside the one that takes a file path. A null
    // database offers nothing.
    TsContentUtils::getDwgBlocks(static_cast<TsDbDatabase*>(nullptr), TsString(), none);
    EXPECT_TRUE(none.empty());

    // Only records that nothing lists.
    TsDbDatabase empty;
    TsDbDrawingBuilder e(&empty);
    e.block(u"*U");
    // The callable changes nothing, but the call still checks that the record "X|Y" exists and can
    // be opened for writing.
    change(e.block(u"X|Y"), [](TsDbBlockTableRecord*) {});
    TsContentUtils::getDwgBlocks(&empty, TsString(), none);
    EXPECT_TRUE(none.empty());
}

TEST_F(ContentUtilsBlocks, TheBlocksOfAFile) {
    TsString f = tsTestWriteBlockFile(m_folder + "/lib.dwg", {"Chair", "Table"});
    TsDbObjectIdArray ids;
    TsContentUtils::getDwgBlocks(f, TsString(), ids);
    EXPECT_EQ(tsTestBlockNames(ids), (Names{"Chair", "Table"}));
    // "table" finds "Table", and the result is appended to the two ids already there: 2 + 1 = 3.
    TsContentUtils::getDwgBlocksWithFilter(f, u"table", ids, TsContentUtils::BlockFilterConditions());
    EXPECT_EQ(ids.size(), 3u);
    TsDbObjectIdArray none;
    // An empty path must not be taken to mean the current drawing, and a missing file gives an
    // empty result in the same way.
    TsContentUtils::getDwgBlocks(TsString(), TsString(), none);  // not the working drawing
    TsContentUtils::getDwgBlocks(TsString(m_folder + "/missing.dwg"), TsString(), none);
    EXPECT_TRUE(none.empty());
}

TEST_F(ContentUtilsBlocks, TheCurrentDrawingLeavesOutWhatIsBeingEdited) {
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    TsDbDrawingBuilder b(doc->database());
    for (const char* n : {"A", "B", "C", "D"}) b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), b.block(TsString(n)));
    // The reference to B is placed in the definition of C, so that editing it in place touches two
    // blocks: B, whose contents are edited, and C, which holds the reference.
    TsDbObjectId nested = b.reference(u"B", TsGePoint3d(), b.block(u"C"));  // B inside C
    b.reference(u"C", TsGePoint3d());
    TsDbObjectIdArray ids;
    TsContentUtils::getCurrentDwgBlocks(TsString(), ids);
    EXPECT_EQ(tsTestBlockNames(ids), (Names{"A", "B", "C", "D"}));

    // From here A is open in the block editor while B and C are about to be held by the reference
    // edit, so two separate reasons for leaving a block out apply at once.
    ASSERT_EQ(TsAuthEnvironServices::getHost()->openBlockEditor(doc, TsContentUtils::getBlockIdInCurDb(u"A")),
              Tsro::eOk);
    TsDbObjectId lt;
    ASSERT_EQ(tsapLongTransactionManager()->beginReferenceEdit(doc, nested, lt), Tsro::eOk);
    std::set<std::int64_t> impacted;
    ASSERT_EQ(TsContentUtils::getRefEditImpactedBlock(doc->database(), impacted), Tsro::eOk);
    EXPECT_TRUE(impacted.count(TsContentUtils::getBlockIdInCurDb(u"B").asOldId()));
    EXPECT_TRUE(impacted.count(TsContentUtils::getBlockIdInCurDb(u"C").asOldId()));
    // Needed because getCurrentDwgBlocks() appends; the four ids from before would otherwise still
    // be there.
    ids.clear();
    TsContentUtils::getCurrentDwgBlocks(TsString(), ids);
    // Of A, B, C and D, the block editor takes out A and the reference edit takes out B and C.
    EXPECT_EQ(tsTestBlockNames(ids), (Names{"D"}));
    TsContentUtils::getCurrentDwgBlocks(u"a", ids);
    // The filter "a" matches A by name, but A is being edited and stays out. Nothing is appended,
    // so D is still the one entry.
    EXPECT_EQ(ids.size(), 1u);

    // Another drawing's edit does not touch this one.
    TsDbDatabase side;
    std::set<std::int64_t> untouched;
    // A database without an edit is a normal case: the call succeeds and adds no ids.
    EXPECT_EQ(TsContentUtils::getRefEditImpactedBlock(&side, untouched), Tsro::eOk);
    EXPECT_TRUE(untouched.empty());

    // The editor counts only while BLOCKEDITOR says it is open.
    tsapLongTransactionManager()->endReferenceEdit(doc);
    // The editor was not closed here; setting the variable to 0 is enough to bring A back, and the
    // end of the reference edit has already released B and C.
    TsRxVariablesDictionary::get()->getVariable(u"BLOCKEDITOR")->setValue(TsVarValue::ofShort(0), nullptr, true);
    ids.clear();
    TsContentUtils::getCurrentDwgBlocks(TsString(), ids);
    EXPECT_EQ(ids.size(), 4u);

    tsDocManagerPtr()->closeAll();
    TsContentUtils::getCurrentDwgBlocks(TsString(), ids);  // no working drawing
    // The array was not cleared before the call, so 4 shows that without a working drawing it is
    // neither added to nor emptied.
    EXPECT_EQ(ids.size(), 4u);
}

TEST_F(ContentUtilsBlocks, IdsAndNames) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId door = b.block(u"Door");
    TsDbObjectId anon = b.block(u"*U");
    TsDbObjectId ref = b.reference(u"Door", TsGePoint3d());
    TsDbObjectId line = b.line(TsGePoint3d(), TsGePoint3d(1, 1, 0));
    // An empty name stands for model space, not for a failed look-up.
    EXPECT_EQ(TsContentUtils::getContentBlockId(&db, TsString(), false), db.modelSpaceId());
    // With a name the look-up may always rebuild: an anonymous block is found.
    TsString anonName = TsContentUtils::getBlockName(anon);
    EXPECT_EQ(TsContentUtils::getContentBlockId(&db, anonName, false), anon);
    // The look-up ignores letter case: "door" finds Door.
    EXPECT_EQ(TsContentUtils::getBlockId(&db, u"door", false), door);
    EXPECT_EQ(TsContentUtils::getModelSpaceBlockId(&db), db.modelSpaceId());
    EXPECT_EQ(TsContentUtils::getBlockIdOfBlockRef(ref), door);
    // An id of some other kind of entity gives a null id, so callers can pass a selection without
    // sorting it first.
    EXPECT_TRUE(TsContentUtils::getBlockIdOfBlockRef(line).isNull());
    {
        // The inner scope closes the reference before it is asked about again.
        TsDbObjectPointer<TsDbObject> r(ref, TsDb::kForWrite);
        r->erase();
    }
    EXPECT_EQ(TsContentUtils::getBlockIdOfBlockRef(ref), door);  // erased references still answer
    change(door, [](TsDbBlockTableRecord* r) { r->erase(); });
    // The name can still be read after the block is erased.
    EXPECT_EQ(TsContentUtils::getBlockName(door), TsString(u"Door"));
    // A null id and an entity that is not a block both give an empty name, not an error.
    EXPECT_EQ(TsContentUtils::getBlockName(TsDbObjectId()), TsString());
    EXPECT_EQ(TsContentUtils::getBlockName(line), TsString());
    EXPECT_TRUE(TsContentUtils::getBlockIdInCurDb(u"Door").isNull());  // no working drawing
}

TEST_F(ContentUtilsBlocks, DocumentsAndTheirFiles) {
    TsApDocumentManager* dm = tsDocManagerPtr();
    EXPECT_EQ(TsContentUtils::getCurDoc(), nullptr);
    EXPECT_EQ(TsContentUtils::getCurDb(), nullptr);
    EXPECT_FALSE(TsContentUtils::isCurDocNamed());
    TsApDocument* unnamed = dm->newDocument();
    EXPECT_FALSE(TsContentUtils::isCurDocNamed());
    // The new document became the current one without being activated by hand; the same holds for
    // the one opened further down.
    EXPECT_EQ(TsContentUtils::getCurDb(), unnamed->database());
    EXPECT_EQ(TsContentUtils::getDocument(unnamed->database()), unnamed);
    // This database belongs to no document, so the search by database has nothing to return.
    TsDbDatabase side;
    EXPECT_EQ(TsContentUtils::getDocument(&side), nullptr);
    // A drawing never saved has no file to tell case by.
    EXPECT_EQ(TsContentUtils::getDocument(unnamed->fileName().toUpper()), unnamed);

    TsString f = tsTestWriteBlockFile(m_folder + "/Plan.dwg", {"A"});
    TsApDocument* plan = dm->openDocument(f);
    EXPECT_TRUE(TsContentUtils::isCurDocNamed());
    EXPECT_EQ(TsContentUtils::getCurDoc(), plan);
    EXPECT_EQ(TsContentUtils::getDocument(f), plan);
    // Here letter case tells files apart: plan.dwg is another file.
    EXPECT_EQ(TsContentUtils::getDocument(TsString(m_folder + "/plan.dwg")), nullptr);
    // An empty path matches nothing, not even the open document that was never saved.
    EXPECT_EQ(TsContentUtils::getDocument(TsString()), nullptr);

    EXPECT_EQ(TsContentUtils::getDatabaseFileName(plan->database()), f);
    TsDbDatabase autosave;
    // As after a recovery, the database's own file is the autosave copy and the original name
    // holds the real drawing. getDatabaseFileName() must give the latter, or callers would take
    // the .SV$ file for the drawing.
    autosave.setFileName(TsString(m_folder + "/Plan_1_2_345.SV$"));
    autosave.setOriginalFileName(f);
    EXPECT_EQ(TsContentUtils::getDatabaseFileName(&autosave), f);
    // The extension is compared without regard to case, and the closing '$' is part of it.
    EXPECT_TRUE(TsContentUtils::isAutoSaveFile(u"a.sv$"));
    EXPECT_FALSE(TsContentUtils::isAutoSaveFile(u"a.sv"));
}

TEST_F(ContentUtilsBlocks, BlockProperties) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId plain = b.block(u"Plain");
    TsDbObjectId rich = b.block(u"Rich");
    ASSERT_EQ(tsdbMakeDynamicBlock(rich), Tsro::eOk);
    // Each property is set to the opposite of what the plain block answers, so a function that
    // returned a fixed default would fail on one of the two rows.
    change(rich, [](TsDbBlockTableRecord* r) {
        r->setAnnotative(true);
        r->setExplodable(false);
        r->setBlockScaling(TsDb::kUniform);
        r->setBlockInsertUnits(TsDb::kUnitsMeters);
    });
    TsDbObjectId erased = b.block(u"Erased");
    // The units are set before the erase, so the undefined units expected below show that an
    // erased record is not read.
    change(erased, [](TsDbBlockTableRecord* r) {
        r->setBlockInsertUnits(TsDb::kUnitsFeet);
        r->erase();
    });
    struct Row {
        const char* what;
        TsDbObjectId id;
        bool dynamic, annotative, explodable, uniform;
        TsDb::UnitsValue units;
    };
    // The last three rows fix the fallback for ids that give no usable block: false throughout and
    // undefined units. For explodable this differs from an ordinary block, where the answer is
    // true.
    const Row rows[] = {
        {"plain", plain, false, false, true, false, TsDb::kUnitsUndefined},
        {"rich", rich, true, true, false, true, TsDb::kUnitsMeters},
        {"erased", erased, false, false, false, false, TsDb::kUnitsUndefined},
        {"null", TsDbObjectId(), false, false, false, false, TsDb::kUnitsUndefined},
        {"not a block", db.layerZero(), false, false, false, false, TsDb::kUnitsUndefined},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(TsContentUtils::isDynamicBlock(r.id), r.dynamic) << r.what;
        EXPECT_EQ(TsContentUtils::isAnnotativeBlock(r.id), r.annotative) << r.what;
        EXPECT_EQ(TsContentUtils::isExplodableBlock(r.id), r.explodable) << r.what;
        EXPECT_EQ(TsContentUtils::isScaleUniformBlock(r.id), r.uniform) << r.what;
        EXPECT_EQ(TsContentUtils::blockInsUnit(r.id), r.units) << r.what;
    }
    // A host without the annotative protocol knows no annotative block.
    tsdbDelX(TsDbBlockTableRecord::desc(), TsDbAnnotativeObjectPE::desc());
    // The block answered true a moment ago and has not changed, so false comes from the missing
    // protocol alone.
    EXPECT_FALSE(TsContentUtils::isAnnotativeBlock(rich));
}

TEST_F(ContentUtilsBlocks, WhatABlockOrADrawingOfAFileIs) {
    TsString path(m_folder + "/units.dwg");
    {
        // The scope ends the database before the file is read, so the answers below come from what
        // was saved.
        TsDbDatabase db;
        TsDbDrawingBuilder b(&db);
        TsDbObjectId sign = b.block(u"Sign");
        change(sign, [](TsDbBlockTableRecord* r) {
            r->setBlockInsertUnits(TsDb::kUnitsInches);
            r->setBlockScaling(TsDb::kUniform);
        });
        ASSERT_EQ(tsdbMakeDynamicBlock(sign), Tsro::eOk);
        // Drawing and block are given different values on purpose, millimetres against inches and
        // annotative against not, to show which of the two a function reads.
        db.setInsunits(TsDb::kUnitsMillimeters);
        db.setAnnotativeDwg(true);
        TsDbObjectPointer<TsDbBlockTableRecord> ms(db.modelSpaceId(), TsDb::kForWrite);
        // Has to come first: the dictionary opened next is looked up through the id this call
        // creates.
        ms->createExtensionDictionary();
        TsDbObjectPointer<TsDbDictionary> dict(ms->extensionDictionary(), TsDb::kForWrite);
        auto* geo = new TsDbGeoData();
        TsDbObjectId geoId;
        // Once setAt() has put the object into the dictionary it is part of the database. The test
        // therefore finishes with close() and not delete, after the last change to it.
        dict->setAt(TsDbGeoData::kDictionaryKey, geo, geoId);
        geo->setCoordinateSystem(u"UTM84-32N");
        geo->close();
        // Closed by hand, dictionary before its owner, because the pointers would otherwise keep
        // both open past saveAs() until the scope ends.
        dict.close();
        ms.close();
        ASSERT_EQ(db.saveAs(path), Tsro::eOk);
    }
    // Every start value is the opposite of the expected answer, so a result the call forgot to
    // write would show up.
    bool explodable = false, uniform = false, dynamic = false, annotative = true, geo = false;
    TsDb::UnitsValue units = TsDb::kUnitsUndefined;
    // "SIGN" finds Sign, so the block look-up in a file ignores letter case as well.
    ASSERT_TRUE(TsContentUtils::getBlockInformation(path, u"SIGN", explodable, uniform, dynamic, annotative, units));
    EXPECT_TRUE(explodable);
    EXPECT_TRUE(uniform);
    EXPECT_TRUE(dynamic);
    EXPECT_FALSE(annotative);
    EXPECT_EQ(units, TsDb::kUnitsMillimeters);  // the drawing's units, not the block's inches
    // An unknown block and a missing file are both reported by the return value; the output values
    // should not be used then.
    EXPECT_FALSE(TsContentUtils::getBlockInformation(path, u"None", explodable, uniform, dynamic, annotative, units));
    EXPECT_FALSE(TsContentUtils::getBlockInformation(TsString(m_folder + "/none.dwg"), u"Sign", explodable, uniform,
                                                     dynamic, annotative, units));

    TsString system;
    // Now the drawing itself is described. Annotative follows the drawing's own flag, while the
    // dynamic and uniform settings of the block inside it do not carry over.
    ASSERT_TRUE(TsContentUtils::getDrawingAsBlockInformation(path, explodable, uniform, dynamic, annotative, units,
                                                             geo, system));
    EXPECT_TRUE(annotative);
    EXPECT_FALSE(dynamic);
    EXPECT_TRUE(explodable);
    EXPECT_FALSE(uniform);
    EXPECT_EQ(units, TsDb::kUnitsMillimeters);
    EXPECT_TRUE(geo);
    EXPECT_EQ(system, TsString(u"UTM84-32N"));
    TsString plain = tsTestWriteBlockFile(m_folder + "/plain.dwg", {"A"});
    ASSERT_TRUE(TsContentUtils::getDrawingAsBlockInformation(plain, explodable, uniform, dynamic, annotative, units,
                                                             geo, system));
    // geo and system still held the values of the previous drawing, so the call has to reset them
    // when there is no geographic data.
    EXPECT_FALSE(geo);
    EXPECT_EQ(system, TsString());
    EXPECT_FALSE(TsContentUtils::getDrawingAsBlockInformation(TsString(m_folder + "/none.dwg"), explodable, uniform,
                                                              dynamic, annotative, units, geo, system));
}

TEST_F(ContentUtilsBlocks, RegeneratingADynamicBlock) {
    // The result is 0 in each case of this test, so it cannot tell whether anything was refreshed.
    // That is why the entities of the representation are counted below.
    EXPECT_EQ(TsContentUtils::regenDynamicBlock(u"Gate"), 0);  // no working drawing
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    TsDbDrawingBuilder b(doc->database());
    TsDbObjectId gate = b.block(u"Gate");
    b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), gate);
    ASSERT_EQ(tsdbMakeDynamicBlock(gate), Tsro::eOk);
    TsDbObjectId ref = b.reference(u"Gate", TsGePoint3d());
    // The representation protocol is attached to the block reference class, so it is queried from
    // the class and not from a particular reference.
    auto* reps = TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()));
    TsDbObjectId rep;
    {
        // The scope closes the reference before the block is changed and regenerated.
        TsDbObjectPointer<TsDbBlockReference> r(ref, TsDb::kForWrite);
        ASSERT_EQ(reps->createRepresentation(r.get(), rep), Tsro::eOk);
    }
    // isAlive() adds 1 or 0, so entities that are no longer alive but still listed do not count.
    auto count = [](TsDbObjectId block) {
        size_t n = 0;
        for (TsDbObjectId e : static_cast<TsDbBlockTableRecord*>(block.object())->entityIds()) n += e.isAlive();
        return n;
    };
    b.circle(TsGePoint3d(), 1.0, gate);
    EXPECT_EQ(TsContentUtils::regenDynamicBlock(u"gate"), 0);
    // Gate holds a line and the new circle, and the representation has to follow: 1 + 1 = 2. The
    // call found the block as "gate", so letter case does not matter here either.
    EXPECT_EQ(count(rep), 2u);
    EXPECT_EQ(TsContentUtils::regenDynamicBlock(u"Nothing"), 0);
    EXPECT_EQ(TsContentUtils::regenDynamicBlock(TsString()), 0);
    // Without the protocol nothing is refreshed, and the answer is the same.
    tsdbDelX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc());
    b.circle(TsGePoint3d(), 2.0, gate);
    EXPECT_EQ(TsContentUtils::regenDynamicBlock(u"Gate"), 0);
    // Gate itself has three entities by now, while the representation keeps the two from the last
    // refresh.
    EXPECT_EQ(count(rep), 2u);
}
