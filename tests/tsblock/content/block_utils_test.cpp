// Block helpers of the commands: references made with units, appended entities, the attribute
// dialog on the last entity, selections in draw order, nested references and picking a reference.

#include "host/ap/blockeditor.h"
#include "host/ap/docman.h"
#include "host/ap/xref.h"
#include "host/base/resultcodes.h"
#include "host/db/annotative.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/blockrep.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/protocolext.h"
#include "host/db/text.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/selset.h"
#include "host/rx/dynlinker.h"
#include "host/rx/service.h"
#include "host/rx/sysvar.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/block_utils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Gives each test a new document in a started host, with db as that document's database. The
// fixture deletes neither pointer, and the tests that call closeAll() use neither afterwards.
class BlockUtils : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        m_folder = tsTestMakeFolder("utils");
        doc = tsDocManagerPtr()->newDocument();
        db = doc->database();
    }
    // The input queue is a single shared instance, so an answer left over here would be read by
    // the next test.
    void TearDown() override { TsEdInput::instance().clear(); }
    // The look-up may rebuild the name cache, so blocks that a test has only just added are found
    // too.
    TsDbObjectId block(const TsString& name) { return findBlockIdByName(name, db, true); }
    std::string m_folder;
    TsApDocument* doc = nullptr;
    TsDbDatabase* db = nullptr;
};

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test carries
// on with the old value.
void setVar(const char16_t* name, int value) { ASSERT_EQ(tsedSetVar(name, TsVarValue::ofShort(value)), TsRt::Normal); }

}  // namespace

TEST_F(BlockUtils, SmallReaders) {
    struct TrimRow {
        const char16_t* text;
        const char16_t* trimmed;
        bool any;
    };
    // The result tells whether any text is left after trimming, so a string of blanks, an empty
    // string and a null pointer all give false and an empty output.
    const TrimRow trims[] = {{u"  Door \t", u"Door", true}, {u" \t\n ", u"", false}, {u"", u"", false},
                             {u"a b", u"a b", true},        {nullptr, u"", false}};
    for (const TrimRow& r : trims) {
        // Starting from "x" shows that the output is overwritten even when the trimmed text is
        // empty.
        TsString out = u"x";
        EXPECT_EQ(TrimStr(r.text, out), r.any);
        EXPECT_EQ(out, TsString(r.trimmed));
    }
    struct SpaceRow {
        int tile, port;
        bool paper;
    };
    // Paper space needs both TILEMODE 0 and CVPORT 1. The other three pairs each break at least
    // one of the two conditions, so a test of a single variable would fail one of the rows.
    for (SpaceRow r : {SpaceRow{1, 2, false}, SpaceRow{0, 1, true}, SpaceRow{0, 2, false}, SpaceRow{1, 1, false}}) {
        setVar(u"TILEMODE", r.tile);
        setVar(u"CVPORT", r.port);
        EXPECT_EQ(isPaperSpaceActive(), r.paper) << r.tile << " " << r.port;
    }
    setVar(u"TILEMODE", 1);

    TsDbDatabaseSummaryInfo info;
    info.comments = u"Doors of the west wing";
    tsdbPutSummaryInfo(db, info);
    TsString comments;
    EXPECT_EQ(getDrawingSummaryText(db, comments), Tsro::eOk);
    EXPECT_EQ(comments, info.comments);
    EXPECT_EQ(getDrawingSummaryText(nullptr, comments), Tsro::eInvalidInput);

    TsString name = u"  door one ";
    // The flag decides about case: with true the name is only trimmed, with false it is also put
    // in upper case. The second call starts from the trimmed name, so it shows the case change
    // alone.
    preValidateSymbolNameCStr(name, true);
    EXPECT_EQ(name, TsString(u"door one"));
    preValidateSymbolNameCStr(name, false);
    EXPECT_EQ(name, TsString(u"DOOR ONE"));
}

TEST_F(BlockUtils, BlockRecordsAndTheirProperties) {
    tsTestAddBlocks(db, {"Door", "Window"});
    TsDbObjectId id;
    EXPECT_EQ(getIdOfBlock(u"door", id), Tsro::eOk);
    EXPECT_EQ(id, block(u"Door"));
    EXPECT_EQ(getIdOfBlock(u"Gate", id), Tsro::eKeyNotFound);
    int count = -1;
    EXPECT_EQ(countBlockReferences(block(u"Door"), count), Tsro::eOk);
    // The helper places one reference of the first name in its list, so Door has one and Window
    // has none.
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(hasBlockDefinition(u"WINDOW"));
    EXPECT_FALSE(hasBlockDefinition(u"Gate"));
    // A database passed in replaces the current drawing for the look-up, so the Door of db must
    // not be found in this empty one.
    TsDbDatabase other;
    EXPECT_FALSE(hasBlockDefinition(u"Door", &other));

    // Units are passed as a plain number; 4 is read back below as kUnitsMillimeters.
    EXPECT_EQ(setBlockRecordInsertProperties(db, u"Door", 4, u"A door", true), Tsro::eOk);
    // The record is read through this one pointer for the rest of the test, so the later checks
    // see whatever the second call did to the same object.
    TsDbBlockTableRecord* door = TsDbBlockTableRecord::cast(block(u"Door").object());
    EXPECT_EQ(door->blockInsertUnits(), TsDb::kUnitsMillimeters);
    EXPECT_EQ(door->comments(), TsString(u"A door"));
    EXPECT_TRUE(door->isAnnotative());
    // Units 0 and empty comments leave what is there; annotative false never clears the flag.
    EXPECT_EQ(setBlockRecordInsertProperties(db, u"Door", 0, TsString(), false), Tsro::eOk);
    EXPECT_EQ(door->blockInsertUnits(), TsDb::kUnitsMillimeters);
    EXPECT_EQ(door->comments(), TsString(u"A door"));
    EXPECT_TRUE(door->isAnnotative());
    // An empty name or a missing database is invalid input, while a usable name without a block is
    // a missing key. Callers can tell the two apart.
    EXPECT_EQ(setBlockRecordInsertProperties(db, TsString(), 4, TsString(), false), Tsro::eInvalidInput);
    EXPECT_EQ(setBlockRecordInsertProperties(nullptr, u"Door", 4, TsString(), false), Tsro::eInvalidInput);
    EXPECT_EQ(setBlockRecordInsertProperties(db, u"Gate", 4, TsString(), false), Tsro::eKeyNotFound);
}

TEST_F(BlockUtils, ReferencesAreScaledByUnitsExceptAnnotativeOnes) {
    TsDbDrawingBuilder b(db);
    TsDbObjectId inches = b.block(u"Inches");
    // This definition is what makes the Inches row expect attributes; the other two blocks have
    // none.
    b.attributeDefinition(inches, u"TAG", u"Tag?", u"1", TsGePoint3d());
    b.block(u"Plain");
    TsDbObjectId notes = b.block(u"Notes");
    setBlockRecordInsertProperties(db, u"Inches", TsDb::kUnitsInches, TsString(), false);
    setBlockRecordInsertProperties(db, u"Notes", TsDb::kUnitsInches, TsString(), true);
    // With the drawing in millimetres, a block in inches is enlarged by 25.4, so the requested
    // scale of 2 becomes 50.8.
    setVar(u"INSUNITS", TsDb::kUnitsMillimeters);
    struct Row {
        const char16_t* name;
        double expectedScale;
        bool attributes;
        bool annotative;
    };
    const Row rows[] = {
        {u"Inches", 2 * 25.4, true, false},
        {u"Notes", 2.0, false, true},    // annotative: not converted
        {u"Plain", 2.0, false, false},   // no units of its own
    };
    (void)notes;
    (void)inches;
    for (const Row& r : rows) {
        // The flags start with values that the call has to change: the Notes row expects the
        // opposite of both, and the Plain row expects attributes to become false.
        bool attributes = true, annotative = false;
        // The new reference is in no drawing yet, so the caller owns it, and the unique_ptr frees
        // it at the end of each pass.
        std::unique_ptr<TsDbBlockReference> ref(
            MakeBlockRef(db, r.name, 10, 20, 0, 2, 2, 2, M_PI / 2, false, attributes, annotative));
        ASSERT_NE(ref, nullptr) << TsString(r.name);
        EXPECT_FALSE(ref->isDatabaseResident());
        EXPECT_NEAR(ref->scaleFactors().sx, r.expectedScale, 1e-9) << TsString(r.name);
        EXPECT_NEAR(ref->scaleFactors().sz, r.expectedScale, 1e-9) << TsString(r.name);
        EXPECT_NEAR(ref->rotation(), M_PI / 2, 1e-12);
        EXPECT_NEAR(ref->position().x, 10, 1e-12);
        EXPECT_NEAR(ref->position().y, 20, 1e-12);
        EXPECT_EQ(attributes, r.attributes) << TsString(r.name);
        EXPECT_EQ(annotative, r.annotative) << TsString(r.name);
    }
    bool attributes = true, annotative = false;
    EXPECT_EQ(MakeBlockRef(db, u"Gate", 0, 0, 0, 1, 1, 1, 0, true, attributes, annotative), nullptr);
    // The flag was true before the call for the unknown block, so a failure resets it as well.
    EXPECT_FALSE(attributes);
    EXPECT_EQ(MakeBlockRef(nullptr, u"Plain", 0, 0, 0, 1, 1, 1, 0, true, attributes, annotative), nullptr);
    EXPECT_EQ(MakeBlockRef(db, u"Plain", 0, 0, 0, 0, 1, 1, 0, true, attributes, annotative), nullptr);  // no zero scale
}

TEST_F(BlockUtils, AppendedEntitiesAreOwnedTheSameWayOnEveryFailure) {
    TsDbObjectId id;
    // Success: the entity is the drawing's, in the current space.
    EXPECT_EQ(postToCurrentDocument(db, new TsDbLine(TsGePoint3d(), TsGePoint3d(1, 1, 0)), id), Tsro::eOk);
    EXPECT_EQ(id.object()->ownerId(), db->modelSpaceId());
    EXPECT_FALSE(doc->isLocked());
    // TILEMODE 0 with CVPORT 1 makes paper space current, and the circle below must land there
    // although the caller names no space.
    setVar(u"TILEMODE", 0);
    setVar(u"CVPORT", 1);
    EXPECT_EQ(appendToCurrentSpace(db, new TsDbCircle(TsGePoint3d(), TsGeVector3d::kZAxis, 1), id), Tsro::eOk);
    EXPECT_EQ(id.object()->ownerId(), db->paperSpaceId());
    setVar(u"TILEMODE", 1);

    // Failures: the entity is deleted in each (the leak checker sees any that is not).
    TsDbDatabase empty(false, true);  // no tables
    EXPECT_NE(appendToCurrentSpace(&empty, new TsDbLine(), id), Tsro::eOk);
    // The entity is passed as a bare new expression, so after a failure nobody here could free it.
    // The callee has to do so even when it refuses its arguments.
    EXPECT_EQ(appendToCurrentSpace(nullptr, new TsDbLine(), id), Tsro::eInvalidInput);
    EXPECT_NE(postToCurrentDocument(&empty, new TsDbLine(), id), Tsro::eOk);
    EXPECT_FALSE(doc->isLocked());  // the lock taken for the append is given back
    // The lock fails before the entity can reach the drawing, which is a separate way out that
    // must also delete it.
    tsDocManagerPtr()->injectLockFault(Tsro::eLockViolation);
    EXPECT_EQ(postToCurrentDocument(db, new TsDbLine(), id), Tsro::eLockViolation);
    // An entity that already belongs to a drawing is refused and left alone.
    TsDbObjectPointer<TsDbEntity> resident(id, TsDb::kForRead);
    // The id still names the circle from the paper space append. This holds only if none of the
    // failed calls above wrote to it.
    ASSERT_TRUE(resident);
    // Deleting on failure must stop short of this case: the drawing owns the circle, and freeing
    // it would leave the drawing with a dangling object.
    EXPECT_EQ(appendToCurrentSpace(db, resident.get(), id), Tsro::eAlreadyInDb);
    EXPECT_EQ(postToCurrentDocument(db, resident.get(), id), Tsro::eAlreadyInDb);
    EXPECT_EQ(appendToCurrentSpace(db, nullptr, id), Tsro::eInvalidInput);
}

TEST_F(BlockUtils, CurrentSpaceFilterAndSelectionSets) {
    // Flattens a list to "code:value" strings for comparison. A node with an empty string shows
    // its integer instead, which is how the 67 and 69 entries appear as numbers.
    auto chain = [](TsResbuf* rb) {
        std::vector<std::string> out;
        for (; rb; rb = rb->rbnext)
            out.push_back(std::to_string(rb->restype) + ":" +
                          (rb->rstring.isEmpty() ? std::to_string(rb->rint) : rb->rstring.toUtf8()));
        return out;
    };
    // Read as a condition, the filter takes entities of the current space that are neither the
    // viewport numbered 1 nor a camera. The caller owns the list and releases it with tsutRelRb.
    TsResbuf* filter = getCurrentSpaceEntityFilter();
    EXPECT_EQ(chain(filter), (std::vector<std::string>{"-4:<AND", "67:0", "-4:<NOT", "-4:<AND", "0:VIEWPORT", "69:1",
                                                       "-4:AND>", "-4:NOT>", "-4:<NOT", "0:CAMERA", "-4:NOT>",
                                                       "-4:AND>"}));
    tsutRelRb(filter);
    setVar(u"TILEMODE", 0);
    setVar(u"CVPORT", 1);
    filter = getCurrentSpaceEntityFilter();
    // Entry 1 is the space flag behind the opening <AND: 0 for model space, 1 for paper space.
    EXPECT_EQ(chain(filter)[1], "67:1");
    tsutRelRb(filter);
    setVar(u"TILEMODE", 1);

    TsDbDrawingBuilder b(db);
    TsDbObjectId a = b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    TsDbObjectId c = b.circle(TsGePoint3d(), 1);
    TsDsName ss;
    ASSERT_EQ(tsedSSGet(u"X", nullptr, ss), TsRt::Normal);
    TsDbObjectIdArray ids{TsDbObjectId()};  // appended to, never cleared
    EXPECT_EQ(getObjectIdsFromSS(ss, ids), Tsro::eOk);
    // The null id put in first is still in front, followed by the two entities in the order they
    // were made.
    EXPECT_EQ(ids, (TsDbObjectIdArray{TsDbObjectId(), a, c}));
    tsedSSFree(ss);
    EXPECT_EQ(getObjectIdsFromSS(ss, ids), Tsro::eInvalidInput);  // freed
    // With both arguments null this makes a new, empty set. Such a set is valid input and gives no
    // ids, unlike the freed one above, which is an error.
    ASSERT_EQ(tsedSSAdd(nullptr, nullptr, ss), TsRt::Normal);
    ids.clear();
    EXPECT_EQ(getObjectIdsFromSS(ss, ids), Tsro::eOk);  // empty
    EXPECT_TRUE(ids.empty());
    tsedSSFree(ss);
}

TEST_F(BlockUtils, DrawOrderSortPutsAttributeDefinitionsLast) {
    TsDbDrawingBuilder b(db);
    // The lines and definitions are made alternately on purpose. By handle alone the order would
    // be defA, l1, defB, l2, l3, so a sort that ignored the kind of entity would leave defA in
    // front.
    TsDbObjectId defA = b.attributeDefinition(db->modelSpaceId(), u"A", u"A?", u"a", TsGePoint3d());
    TsDbObjectId l1 = b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    TsDbObjectId defB = b.attributeDefinition(db->modelSpaceId(), u"B", u"B?", u"b", TsGePoint3d());
    TsDbObjectId l2 = b.line(TsGePoint3d(), TsGePoint3d(2, 0, 0));
    TsDbObjectId l3 = b.line(TsGePoint3d(), TsGePoint3d(3, 0, 0));
    // Without a draw order table: by handle.
    TsDbObjectIdArray ids{defA, l3, l1, defB, l2};
    EXPECT_EQ(sortIdsByDrawOrder(ids), Tsro::eOk);
    EXPECT_EQ(ids, (TsDbObjectIdArray{l1, l2, l3, defA, defB}));
    // With one: l1 is drawn last.
    {
        TsDbObjectPointer<TsDbBlockTableRecord> ms(db->modelSpaceId(), TsDb::kForWrite);
        TsDbSortentsTable* table = nullptr;
        ASSERT_EQ(ms->getSortentsTable(table, TsDb::kForWrite, true), Tsro::eOk);
        ASSERT_EQ(table->moveToTop({l1}), Tsro::eOk);
        // The table was opened for writing through a raw pointer, so it has to be closed by hand,
        // whereas ms closes itself at the end of the scope.
        table->close();
    }
    // l1 has a lower handle than l2 but must now come after it, which shows that the draw order
    // table wins over handles. The definitions still follow both.
    ids = {defA, l1, defB, l2};
    EXPECT_EQ(sortIdsByDrawOrder(ids), Tsro::eOk);
    EXPECT_EQ(ids, (TsDbObjectIdArray{l2, l1, defA, defB}));
    // An id that cannot be opened stays; without a working drawing the definitions still go last.
    ids = {defB, TsDbObjectId(), l2};
    // The sort finds its drawing through the working database, a global setting. It is put back
    // below so that later code finds one again.
    tsdbSetWorkingDatabase(nullptr);
    EXPECT_EQ(sortIdsByDrawOrder(ids), Tsro::eInvalidInput);
    // The call reports an error and yet changes the list: defB has moved to the end, while the
    // null id and l2 keep their order. A caller must not take a failure to mean that the array is
    // untouched.
    EXPECT_EQ(ids, (TsDbObjectIdArray{TsDbObjectId(), l2, defB}));
    tsdbSetWorkingDatabase(db);
}

TEST_F(BlockUtils, NestedReferencesCount) {
    TsDbDrawingBuilder b(db);
    b.block(u"Knob");
    TsDbObjectId handle = b.block(u"Handle");
    // Knob sits in Handle and Handle in Door, while model space holds only references of Door and
    // Tree. Knob can therefore be found from doorRef only by walking down through the definitions.
    b.reference(u"Knob", TsGePoint3d(), handle);
    TsDbObjectId door = b.block(u"Door");
    b.reference(u"Handle", TsGePoint3d(), door);
    b.block(u"Tree");
    TsDbObjectId doorRef = b.reference(u"Door", TsGePoint3d());
    TsDbObjectId treeRef = b.reference(u"Tree", TsGePoint3d());
    TsDbObjectId line = b.line(TsGePoint3d(), TsGePoint3d(1, 1, 0));
    EXPECT_TRUE(tsedIsBlockReferenced(u"Knob", {doorRef}));  // two levels deep
    // The line is no block reference and is passed over without ending the search, and the name
    // matches whatever its case.
    EXPECT_TRUE(tsedIsBlockReferenced(u"door", {line, doorRef}));
    EXPECT_FALSE(tsedIsBlockReferenced(u"Knob", {treeRef, line}));
    EXPECT_FALSE(tsedIsBlockReferenced(u"Gate", {doorRef}));
    EXPECT_FALSE(tsedIsBlockReferenced(TsString(), {doorRef}));

    TsDsName ss, e;
    // The same question is asked through a selection set, built here from the single entity
    // doorRef.
    tsdbGetTsDsName(e, doorRef);
    tsedSSAdd(&e, nullptr, ss);
    EXPECT_TRUE(IsBlockReferenced(u"Handle", ss));
    EXPECT_FALSE(IsBlockReferenced(u"Tree", ss));
    tsedSSFree(ss);
    tsedSSAdd(nullptr, nullptr, ss);
    EXPECT_FALSE(IsBlockReferenced(u"Handle", ss));  // empty set
    tsedSSFree(ss);

    // A block reached only through a dynamic block's representation still counts.
    TsDbObjectId dynamic = b.block(u"Dyn");
    b.reference(u"Knob", TsGePoint3d(), dynamic);
    ASSERT_EQ(tsdbMakeDynamicBlock(dynamic), Tsro::eOk);
    TsDbObjectId dynRef = b.reference(u"Dyn", TsGePoint3d());
    auto* reps = TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()));
    ASSERT_NE(reps, nullptr);
    {
        // The scope closes the reference, open for writing here, before the search below reads it.
        TsDbObjectPointer<TsDbBlockReference> ref(dynRef, TsDb::kForWrite);
        TsDbObjectId representation;
        ASSERT_EQ(reps->createRepresentation(ref.get(), representation), Tsro::eOk);
    }
    // The reference has a representation by now, and a search for the dynamic block's own name
    // must still find it.
    EXPECT_TRUE(tsedIsBlockReferenced(u"Dyn", {dynRef}));
}

TEST_F(BlockUtils, SharedNestedBlocksAreWalkedOnce) {
    // Forty levels, each holding two references of the next: 2^40 paths, forty blocks.
    TsDbDrawingBuilder b(db);
    b.block(u"L40");
    // Built from the innermost block outwards, so that each reference names a block that already
    // exists: L39 refers to L40, L38 to L39, and so on up to L0.
    for (int level = 39; level >= 0; --level) {
        TsDbObjectId block = b.block(TsString::format(u"L%d", level));
        b.reference(TsString::format(u"L%d", level + 1), TsGePoint3d(), block);
        b.reference(TsString::format(u"L%d", level + 1), TsGePoint3d(1, 0, 0), block);
    }
    b.block(u"Elsewhere");
    TsDbObjectId top = b.reference(u"L0", TsGePoint3d());
    EXPECT_TRUE(tsedIsBlockReferenced(u"L40", {top}));
    // The miss is the costly case. A hit can stop on the first path that reaches L40, but to rule
    // a name out the walk has to cover everything. Without remembering the blocks already visited,
    // it would follow every one of the 2^40 paths and never finish in practice.
    EXPECT_FALSE(tsedIsBlockReferenced(u"Elsewhere", {top}));
}

TEST_F(BlockUtils, DynamicBlocksCountTheirRepresentations) {
    TsDbDrawingBuilder b(db);
    TsDbObjectId dyn = b.block(u"Dyn");
    b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), dyn);
    ASSERT_EQ(tsdbMakeDynamicBlock(dyn), Tsro::eOk);
    auto* reps = TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()));
    for (int i = 0; i < 4; ++i) {
        TsDbObjectId ref = b.reference(u"Dyn", TsGePoint3d(i, 0, 0));
        // References 0 and 1 stay as they are, while 2 and 3 go on to get a representation each.
        if (i < 2) continue;  // two of its own, one for each of two representations
        TsDbObjectPointer<TsDbBlockReference> r(ref, TsDb::kForWrite);
        TsDbObjectId representation;
        ASSERT_EQ(reps->createRepresentation(r.get(), representation), Tsro::eOk);
    }
    // Counting the direct references alone would give 2; the two that go through representations
    // make it 4.
    EXPECT_EQ(GetAlreadyDefinedNumber(u"Dyn"), 4);
    EXPECT_EQ(GetAlreadyDefinedNumber(u"Gate"), 0);

    // The name of a representation's reference is its dynamic block's.
    TsDbObjectIdArray refs = db->blockReferencesOf(dyn);
    TsDbObjectIdArray all;
    for (TsDbObjectId id : TsDbBlockTableRecord::cast(db->modelSpaceId().object())->entityIds()) all.push_back(id);
    TsString name;
    // The last entity of model space is the reference made with i = 3, one of those with a
    // representation, so its name has to be traced back to Dyn.
    EXPECT_EQ(GetBlockNameFromReference(all.back(), name), Tsro::eOk);
    EXPECT_EQ(name, TsString(u"Dyn"));
    EXPECT_EQ(GetBlockNameFromReference(TsDbObjectId(), name), Tsro::eNullObjectId);
}

TEST_F(BlockUtils, ExternalReferences) {
    TsString xrefFile = tsTestWriteBlockFile(m_folder + "/site.dwg", {"Tree"});
    TsDbObjectId xref;
    // The same file is attached twice, as an attachment and as an overlay, to show that both kinds
    // count as external reference blocks.
    ASSERT_EQ(tsdbAttachXref(db, xrefFile, u"Site", false, xref), Tsro::eOk);
    TsDbObjectId overlay;
    ASSERT_EQ(tsdbAttachXref(db, xrefFile, u"Over", true, overlay), Tsro::eOk);
    tsTestAddBlocks(db, {"Door"});
    EXPECT_TRUE(IsExternalReferenceBlock(u"site"));
    EXPECT_TRUE(IsExternalReferenceBlock(u"Over"));
    EXPECT_FALSE(IsExternalReferenceBlock(u"Door"));
    EXPECT_FALSE(IsExternalReferenceBlock(u"Gate"));
    TsDbDrawingBuilder(db).reference(u"Site", TsGePoint3d());
    EXPECT_TRUE(IsExternallyReferenceDrawing(xrefFile));
    TsString otherCase = xrefFile;
    // Only the case of the file name changes here. Block names are matched without regard to case,
    // but file paths are not.
    otherCase.replace(u"site.dwg", u"SITE.dwg");
    EXPECT_FALSE(IsExternallyReferenceDrawing(otherCase));  // exact names
    EXPECT_FALSE(IsExternallyReferenceDrawing(TsString(m_folder + "/other.dwg")));
    TsString name = u"kept";
    // The Site reference was the last entity added to model space, after the one that
    // tsTestAddBlocks made for Door, so back() gives it.
    TsDbObjectId siteRef = TsDbBlockTableRecord::cast(db->modelSpaceId().object())->entityIds().back();
    // The name of an external reference is refused, and the caller's string keeps its old value.
    EXPECT_EQ(GetBlockNameFromReference(siteRef, name), Tsro::eInvalidInput);
    EXPECT_EQ(name, TsString(u"kept"));
}

TEST_F(BlockUtils, PickingABlockReference) {
    tsTestAddBlocks(db, {"Door"});
    // The helper draws its line inside the block, so the reference of Door is the first entity in
    // model space.
    TsDbObjectId ref = TsDbBlockTableRecord::cast(db->modelSpaceId().object())->entityIds().front();
    TsDbObjectId line = TsDbDrawingBuilder(db).line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    TsEdInput& in = TsEdInput::instance();
    TsOutputCapture out;
    TsDsName ss, entity;
    TsString name;
    struct Row {
        const char* what;
        std::vector<TsString> answers;
        Tsro::ErrorStatus status;
        const char16_t* name;
    };
    // A pick is given as the text of a handle. A line or an unknown handle is a miss and is asked
    // again; a reference, Esc, an empty answer or the end of the input ends the loop. Esc and
    // running out of input give the same status, while an empty answer has its own.
    const std::vector<Row> rows = {
        {"a reference", {ref.handle().text()}, Tsro::eOk, u"Door"},
        {"a miss, then a reference", {line.handle().text(), u"FFFF", ref.handle().text()}, Tsro::eOk, u"Door"},
        {"Esc", {u"^C"}, Tsro::eUserCancelled, u""},
        {"an empty answer", {u""}, Tsro::eInvalidInput, u""},
        {"misses until the input ends", {line.handle().text()}, Tsro::eUserCancelled, u""},
    };
    for (const Row& r : rows) {
        in.clear();
        for (const TsString& a : r.answers) in.pushAnswer(a);
        // Without this, the Door of the second row would still be in the string when the Esc row
        // expects an empty name.
        name.clear();
        EXPECT_EQ(selectBlockReferenceName(false, ss, entity, name), r.status) << r.what;
        EXPECT_EQ(name, TsString(r.name)) << r.what;
    }
    // The rows include misses, a cancel and an empty answer, so a selection set kept open on any
    // of these paths would show up in this count.
    EXPECT_EQ(tsedSSOpenCount(), 0);
    // The given entity is used without asking.
    tsdbGetTsDsName(entity, ref);
    // No answers are queued, so success shows that the given entity was enough.
    in.clear();
    EXPECT_EQ(selectBlockReferenceName(true, ss, entity, name), Tsro::eOk);
    EXPECT_EQ(name, TsString(u"Door"));
    tsdbGetTsDsName(entity, line);
    // The line that only led to another prompt when picked is an error here, as a given entity
    // leaves nothing to ask again.
    EXPECT_EQ(selectBlockReferenceName(true, ss, entity, name), Tsro::eNotThatKindOfClass);
    // Without a drawing the selection fails without reading input: it is not asked again.
    tsDocManagerPtr()->closeAll();
    in.pushAnswer(u"unread");
    EXPECT_EQ(selectBlockReferenceName(false, ss, entity, name), Tsro::eInvalidInput);
    // The answer is still queued, so the call gave up before reading it. A loop that took this
    // failure for a miss would have used it up.
    EXPECT_EQ(in.pending(), 1u);
}

TEST_F(BlockUtils, TheBlockInTheBlockEditor) {
    tsTestAddBlocks(db, {"Door"});
    TsDbObjectId id;
    // With no block editor open there is no record to give, and the result is false.
    EXPECT_FALSE(BUgetBEditBTR(id));
    ASSERT_EQ(TsAuthEnvironServices::getHost()->openBlockEditor(doc, block(u"Door")), Tsro::eOk);
    EXPECT_TRUE(BUgetBEditBTR(id));
    EXPECT_EQ(id, block(u"Door"));
    // Closed again so that the shared host does not carry an open editor into the next test.
    TsAuthEnvironServices::getHost()->closeBlockEditor(doc);
}

TEST_F(BlockUtils, LayersLockAndUnlockOnlyWhenTheirStateDiffers) {
    TsDbObjectId layer = TsDbDrawingBuilder(db).layer(u"Walls", 7, false, false, true);
    // Set to true beforehand, because the first call finds the layer already locked and must
    // itself write false.
    bool changed = true;
    EXPECT_EQ(setLayerLocked(layer, true, changed), Tsro::eOk);
    EXPECT_FALSE(changed);
    EXPECT_EQ(setLayerLocked(layer, false, changed), Tsro::eOk);
    // A true value tells the caller that there is an earlier state to put back.
    EXPECT_TRUE(changed);
    EXPECT_FALSE(TsDbLayerTableRecord::cast(layer.object())->isLocked());
    EXPECT_EQ(setLayerLocked(TsDbObjectId(), false, changed), Tsro::eNullObjectId);
}

namespace {

// Adds to the base fixture a block with two attributes, one without any, and two locked layers, so
// that a reference and one of its attributes can lie on different locked layers.
class AttributeDialog : public BlockUtils {
protected:
    void SetUp() override {
        // The base has to run first: it makes the document whose database the builder uses.
        BlockUtils::SetUp();
        TsDbDrawingBuilder b(db);
        walls = b.layer(u"Walls", 7, false, false, true);   // locked
        notes = b.layer(u"Notes", 7, false, false, true);   // locked
        TsDbObjectId door = b.block(u"Door");
        // The dialog asks in the order of these definitions, so the tests queue the answer for NO
        // before the one for SIDE.
        b.attributeDefinition(door, u"NO", u"Number?", u"1", TsGePoint3d());
        b.attributeDefinition(door, u"SIDE", u"Side?", u"left", TsGePoint3d(0, 1, 0));
        b.block(u"Plain");
    }
    // A reference of Door on the layer Walls with its SIDE attribute on Notes.
    TsDbObjectId placeDoor() {
        TsDbObjectId ref = TsDbDrawingBuilder(db).reference(u"Door", TsGePoint3d());
        TsDbObjectPointer<TsDbBlockReference> r(ref, TsDb::kForWrite, false, true);
        r->setLayer(walls);
        for (TsDbObjectId id : r->attributeIds()) {
            TsDbObjectPointer<TsDbAttribute> a(id, TsDb::kForWrite, false, true);
            // With SIDE on a second locked layer, unlocking just the layer of the reference would
            // not be enough to edit it.
            a->setLayer(a->tag() == u"SIDE" ? notes : walls);
        }
        return ref;
    }
    TsString value(TsDbObjectId ref, const char16_t* tag) {
        for (TsDbObjectId id : TsDbBlockReference::cast(ref.object())->attributeIds()) {
            auto* a = TsDbAttribute::cast(id.object());
            if (a->tag() == tag) return a->textString();
        }
        // A missing tag gives "?", which differs from an attribute whose text is empty.
        return u"?";
    }
    bool locked(TsDbObjectId layer) { return TsDbLayerTableRecord::cast(layer.object())->isLocked(); }
    TsDbObjectId walls, notes;
};

}  // namespace

TEST_F(AttributeDialog, NothingOpensForALineOrAReferenceWithoutAttributes) {
    TsDbDrawingBuilder b(db);
    b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    EXPECT_EQ(useAttributeEditDialogOnLastEntity(true), 0);
    b.reference(u"Plain", TsGePoint3d());
    EXPECT_EQ(useAttributeEditDialogOnLastEntity(true), 0);
    // The last entity is checked before the dialog's module is needed, so these calls must not
    // have loaded it.
    EXPECT_FALSE(tsrxDynamicLinker()->isModuleLoaded(u"attedit.pmx"));
    tsDocManagerPtr()->closeAll();
    EXPECT_EQ(useAttributeEditDialogOnLastEntity(true), 0);
}

TEST_F(AttributeDialog, TheDialogEditsTheLastReferenceWithItsLayersUnlockedAndLockedAgain) {
    TsDbObjectId ref = placeDoor();
    TsEdInput& in = TsEdInput::instance();
    in.pushAnswer(u"7");
    in.pushAnswer(u"right");
    TsOutputCapture out;
    const int flushes = doc->transactionManager()->graphicsFlushCount();
    // The result says that the dialog was opened, not that anything was edited: the cancelled run
    // further down returns 1 as well.
    EXPECT_EQ(useAttributeEditDialogOnLastEntity(true), 1);
    EXPECT_TRUE(tsrxDynamicLinker()->isModuleLoaded(u"attedit.pmx"));  // loaded by name when needed
    EXPECT_TRUE(tsrxServiceIsRegistered(u"MrvnAttributes"));
    EXPECT_EQ(value(ref, u"NO"), TsString(u"7"));
    EXPECT_EQ(value(ref, u"SIDE"), TsString(u"right"));
    EXPECT_TRUE(locked(walls));
    EXPECT_TRUE(locked(notes));
    // The whole run flushes the graphics once, however many attributes it changes.
    EXPECT_EQ(doc->transactionManager()->graphicsFlushCount(), flushes + 1);
    EXPECT_NE(out.text().find(u"Edit attributes of block reference"), TsString::npos) << out.text();

    // Without unlocking, attributes on locked layers cannot change; a cancel ends the dialog.
    in.pushAnswer(u"8");
    // The 8 for NO is refused because Walls is locked, and the cancel comes at SIDE, so NO keeps
    // the 7 of the first run.
    in.pushAnswer(u"^C");
    EXPECT_EQ(useAttributeEditDialogOnLastEntity(false), 1);
    EXPECT_EQ(value(ref, u"NO"), TsString(u"7"));
    EXPECT_NE(out.text().find(u"NO cannot be changed"), TsString::npos) << out.text();

    // A layer that was not locked is left unlocked.
    bool changed = false;
    // Notes is now unlocked and Walls still locked, so the next run meets one layer of each kind.
    setLayerLocked(notes, false, changed);
    in.pushAnswer(u"");
    in.pushAnswer(u"up");
    EXPECT_EQ(useAttributeEditDialogOnLastEntity(true), 1);
    EXPECT_EQ(value(ref, u"SIDE"), TsString(u"up"));
    EXPECT_TRUE(locked(walls));
    // Only a layer that the dialog itself unlocked is locked again. Locking all the layers
    // involved would pass the check on Walls and fail here.
    EXPECT_FALSE(locked(notes));
}
