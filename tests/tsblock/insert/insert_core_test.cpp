// The insertion core: a file as a block, references inserted and dragged through the host, and
// what every way out gives back (locks, layers, system variables).

#include "host/ed/draginsert.h"
#include "host/ed/selset.h"
#include "host/ed/waitcursor.h"
#include "tests/tsblock/insert/insert_fixture.h"
#include "tsblock/insert/insert_core.h"

namespace {

// Keeps the placement arguments the same for all callers, so a test varies only the name, the file
// and explode. The result of insertBlock is not passed on: a null id means that nothing was
// inserted, and code tells why.
TsDbObjectId insertAt(TsDbDatabase* db, const char16_t* name, const char16_t* path, bool explode, bool& needInput,
                      unsigned& code) {
    TsDbObjectId id;
    insertBlock(&id, db, name, path, 1, 2, 0, 1, 1, 1, 0, explode, needInput, code, false);
    return id;
}

// The last argument is the one that locks the layer.
TsDbObjectId lockedLayer(TsDbDatabase* db, const TsString& name) {
    return TsDbDrawingBuilder(db).layer(name, 7, false, false, true);
}

bool isLocked(TsDbObjectId layer) { return TsDbLayerTableRecord::cast(layer.object())->isLocked(); }

}  // namespace

TEST_F(InsertTest, LoadingAFileAsABlock) {
    TsString lib = writeLibrary("seat.dwg", {"Chair"}, TsDb::kUnitsMillimeters);
    // The spaces around the name are trimmed: the block is found as Seat. A path of nothing but
    // spaces is treated below like an empty one and gives the same error as an empty name.
    EXPECT_EQ(LoadBlockDefFromFile(db, u" Seat ", lib.c_str()), 0u);
    ASSERT_TRUE(hasBlock(u"Seat"));
    EXPECT_EQ(LoadBlockDefFromFile(db, u"", lib.c_str()), TsInsertCoreError::kNoNameOrLoadFailed);
    EXPECT_EQ(LoadBlockDefFromFile(db, u"X", u"  "), TsInsertCoreError::kNoNameOrLoadFailed);
    EXPECT_EQ(tsedWaitCursorDepth(), 0);

    // Every failure gives back the lock it took and the side database it read.
    TsString bad(folder + "/bad.dwg");
    // The text breaks off at a coordinate that is not a number, so the file exists and can be
    // opened but reading it fails.
    tsTestWriteFile(bad.toUtf8(), "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot a number\n");
    EXPECT_EQ(LoadBlockDefFromFile(db, u"Bad", bad.c_str()), TsInsertCoreError::kUnreadable);
    EXPECT_FALSE(doc->isLocked());
    tsDocManagerPtr()->injectLockFault(Tsro::eLockViolation);
    // The library is the one that loaded well above, so the refused lock is the only thing that
    // can make this call fail.
    EXPECT_EQ(LoadBlockDefFromFile(db, u"Seat2", lib.c_str()), TsInsertCoreError::kLockRefused);
    EXPECT_FALSE(hasBlock(u"Seat2"));
    EXPECT_EQ(tsedWaitCursorDepth(), 0);
}

TEST_F(InsertTest, InsertingAReference) {
    TsDbDrawingBuilder b(db);
    TsDbObjectId plain = b.block(u"Plain");
    b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), plain);
    TsDbObjectId fixed = b.block(u"Fixed");
    b.attributeDefinition(fixed, u"A", u"a", u"1", TsGePoint3d(), true, false);
    b.attributeDefinition(fixed, u"B", u"b", u"2", TsGePoint3d(), false, true);
    TsDbObjectId asks = b.block(u"Asks");
    b.attributeDefinition(asks, u"C", u"c", u"3", TsGePoint3d());

    // Starts as true, so the first EXPECT_FALSE below passes only if insertBlock really writes the
    // flag.
    bool needInput = true;
    unsigned code = 1;
    EXPECT_TRUE(insertAt(db, u"", nullptr, false, needInput, code).isNull());
    EXPECT_EQ(code, TsInsertCoreError::kNoNameOrLoadFailed);
    EXPECT_EQ(referenceCount(), 0);

    TsDbObjectId ref = insertAt(db, u"Fixed", nullptr, false, needInput, code);
    ASSERT_FALSE(ref.isNull());
    EXPECT_FALSE(needInput);  // constant and preset definitions ask for nothing
    // Two definitions but one attribute: the constant A gives none, the preset B gives one.
    EXPECT_EQ(TsDbBlockReference::cast(ref.object())->attributeIds().size(), 1u);
    ref = insertAt(db, u"Asks", nullptr, false, needInput, code);
    EXPECT_TRUE(needInput);
    // With ATTREQ at 0 the same block that asked a moment ago asks for nothing, so needInput
    // depends on this variable as well as on the definitions.
    setShort(u"ATTREQ", 0);
    insertAt(db, u"Asks", nullptr, false, needInput, code);
    EXPECT_FALSE(needInput);
    EXPECT_EQ(TsRxVariablesDictionary::get()->getString(u"INSNAME"), TsString(u"Asks"));
}

TEST_F(InsertTest, AnExplodedFileInsertLeavesNoReference) {
    TsString lib = writeLibrary("seat.dwg", {"Chair"});
    bool needInput = false;
    unsigned code = 0;
    // The id is not null although no reference stays behind, so a caller cannot take it as proof
    // that one exists. INSNAME marks the explosion with a leading star, before the path for a file
    // and before the name for a block.
    EXPECT_FALSE(insertAt(db, u"Seat", lib.c_str(), true, needInput, code).isNull());
    EXPECT_EQ(referenceCount(), 0);
    EXPECT_EQ(TsRxVariablesDictionary::get()->getString(u"INSNAME"), u"*" + lib);
    EXPECT_FALSE(hasBlock(u"Seat"));  // nothing refers to it: purged
    // Compared before the second insert, so the single entry belongs to the insertion from the
    // file.
    EXPECT_EQ(events, std::vector<std::string>{"file " + lib.toUtf8()});
    TsDbDrawingBuilder(db).block(u"Plain");
    insertAt(db, u"Plain", nullptr, true, needInput, code);
    EXPECT_EQ(TsRxVariablesDictionary::get()->getString(u"INSNAME"), TsString(u"*Plain"));
}

TEST_F(InsertTest, ALockedLayerTakesAttributesAndExplosionAndIsLockedAgain) {
    TsDbDrawingBuilder b(db);
    TsDbObjectId block = b.block(u"Asks");
    b.attributeDefinition(block, u"C", u"c", u"3", TsGePoint3d());
    b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), block);
    TsDbObjectId layer = lockedLayer(db, u"Locked");
    // Being current, the locked layer receives the reference. Adding its attribute and exploding
    // it both need that layer to be writable, so the insertion has to unlock it and lock it again;
    // the lock is checked after each of the two calls.
    db->setClayer(layer);
    bool needInput = false;
    unsigned code = 0;
    TsDbObjectId ref = insertAt(db, u"Asks", nullptr, false, needInput, code);
    ASSERT_FALSE(ref.isNull());
    EXPECT_EQ(TsDbBlockReference::cast(ref.object())->attributeIds().size(), 1u);
    EXPECT_TRUE(isLocked(layer));
    EXPECT_FALSE(insertAt(db, u"Asks", nullptr, true, needInput, code).isNull());
    EXPECT_TRUE(isLocked(layer));
}

TEST_F(InsertTest, DraggingAReferenceThroughTheHost) {
    TsDbDrawingBuilder(db).block(u"Knob");
    // No flag set while the block editor is open: the preset says so.
    TsRxVariablesDictionary::get()->getVariable(u"BLOCKEDITOR")->setValue(TsVarValue::ofShort(1), nullptr, true);
    bool reserved = false;
    // Starts at a value other than 0, so the check below shows that the call sets it.
    unsigned result = 9;
    // Chosen to differ from the insertion point 3,4: if the drag left its own point in LASTPOINT,
    // the x value would not be 7.
    tsedSetVar(u"LASTPOINT", TsVarValue::ofPoint(7, 7, 0));
    setShort(u"EXPERT", 0);
    EXPECT_TRUE(DragInsertBlock(u"Knob", nullptr, false, 3, 4, 0, false, 1, 1, 1, false, 0, false, false, false, false,
                                false, false, reserved, result));
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(tsedDragInsertPreset().flags, 0);  // used up
    // Set back before the cancelled drags below, so they run with the block editor closed.
    TsRxVariablesDictionary::get()->getVariable(u"BLOCKEDITOR")->setValue(TsVarValue::ofShort(0), nullptr, true);
    EXPECT_EQ(referenceCount(), 1);
    TsVarValue last;
    tsedGetVar(u"LASTPOINT", last);
    EXPECT_EQ(last.point[0], 7.0);  // given back after the drag
    EXPECT_EQ(shortVar(u"EXPERT"), 0);

    // The point on screen: a typed point; with explode a cancel still answers true, result 0.
    TsEdInput::instance().pushAnswer(u"^C");
    EXPECT_TRUE(DragInsertBlock(u"Knob", nullptr, true, 0, 0, 0, false, 1, 1, 1, false, 0, false, false, true, false,
                                false, false, reserved, result));
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(referenceCount(), 1);
    // The same call as before except for the explode flag, which is now off; this time the cancel
    // is answered with false.
    TsEdInput::instance().pushAnswer(u"^C");
    EXPECT_FALSE(DragInsertBlock(u"Knob", nullptr, true, 0, 0, 0, false, 1, 1, 1, false, 0, false, false, false, false,
                                 false, false, reserved, result));
}

TEST_F(InsertTest, TheDragRelocksTheLayerItUnlocked) {
    TsDbDrawingBuilder(db).block(u"Knob");
    TsDbObjectId locked = lockedLayer(db, u"Locked");
    TsDbObjectId other = lockedLayer(db, u"Other");
    db->setClayer(locked);
    // A script that makes another (locked) layer current during the drag: the one unlocked is the
    // one locked again.
    TsEdInput::instance().pushAnswer(u"5,5");
    struct SwitchLayer : TsDbDatabaseReactor {
        TsDbDatabase* db;
        TsDbObjectId to;
        void objectAppended(const TsDbDatabase*, const TsDbObject* obj) override {
            // Appending the reference is the moment in the middle of the drag at which the current
            // layer changes. Clearing to makes the switch happen only once, however many
            // references are appended.
            if (TsDbBlockReference::cast(obj) && !to.isNull()) {
                db->setClayer(to);
                to = TsDbObjectId();
            }
        }
    } reactor;
    // db has no initial value, so it must be set before the reactor is added and can be called.
    reactor.db = db;
    reactor.to = other;
    db->addReactor(&reactor);
    bool reserved = false;
    unsigned result = 0;
    EXPECT_TRUE(DragInsertBlock(u"Knob", nullptr, true, 0, 0, 0, false, 1, 1, 1, false, 0, false, false, false, false,
                                false, false, reserved, result));
    db->removeReactor(&reactor);
    // This is the telling check. Other was locked from the start, so code that locks whatever
    // layer is current at the end would pass for Other and leave Locked open.
    EXPECT_TRUE(isLocked(locked));
    EXPECT_TRUE(isLocked(other));
}

TEST_F(InsertTest, QueuedReferencesOnLockedLayersAreLockedAgainWhateverHappens) {
    TsDbDrawingBuilder b(db);
    TsDbObjectId block = b.block(u"Knob");
    TsDbObjectId layer = lockedLayer(db, u"Locked");
    TsDbObjectId ref = b.reference(u"Knob", TsGePoint3d());
    {
        // The inner scope closes the reference before queueBlkRefsForRegen has to open it for
        // write.
        TsDbObjectPointer<TsDbEntity> e(ref, TsDb::kForWrite, false, true);
        e->setLayer(layer);
    }
    TsOutputCapture out;
    TsDbObjectPointer<TsDbBlockTableRecord> btr(block, TsDb::kForRead);
    EXPECT_EQ(queueBlkRefsForRegen(btr.get(), nullptr), Tsro::eOk);
    EXPECT_TRUE(isLocked(layer));
    EXPECT_TRUE(out.text().contains(u"Regenerating")) << out.text();
    // A reference held open for write elsewhere cannot be upgraded: the walk fails, the layer is
    // locked again all the same.
    TsDbObjectPointer<TsDbEntity> held(ref, TsDb::kForRead);
    // held has the reference open for read, and that is enough to stop the upgrade to write.
    EXPECT_NE(queueBlkRefsForRegen(btr.get(), nullptr), Tsro::eOk);
    held.close();
    EXPECT_TRUE(isLocked(layer));
    btr.close();
    TsDbObjectPointer<TsDbBlockTableRecord> ms(db->modelSpaceId(), TsDb::kForRead);
    // Model space is a block table record too, but it is turned down with a code of its own,
    // different from the one for null.
    EXPECT_EQ(queueBlkRefsForRegen(ms.get(), nullptr), Tsro::eNotApplicable);
    EXPECT_EQ(queueBlkRefsForRegen(nullptr, nullptr), Tsro::eInvalidInput);
}

TEST_F(InsertTest, SmallServices) {
    struct DxfCase {
        const char16_t* path;
        bool dxf;
    };
    // Only the end of the path counts, in any mix of case. A bare .dxf passes, a longer ending
    // such as .dxfx does not, and null is answered with false.
    for (DxfCase c : {DxfCase{u"a.dxf", true}, DxfCase{u"A.DXF", true}, DxfCase{u"a.DxF", true},
                      DxfCase{u"a.dxfx", false}, DxfCase{u"x", false}, DxfCase{u".dxf", true}, DxfCase{nullptr, false}})
        EXPECT_EQ(isDxfPath(c.path), c.dxf) << (c.path ? TsString(c.path) : TsString(u"null"));
    // Both kinds of slash end the folder part, and only the last extension is cut, so
    // wheel.front.dwg gives wheel.front. A dot at the very start does not begin an extension, so
    // .hidden stays whole.
    EXPECT_EQ(blockNameOfWrittenFile(u"/a/b/wheel.front.dwg"), TsString(u"wheel.front"));
    EXPECT_EQ(blockNameOfWrittenFile(u"C:\\a\\wheel.front.dwg"), TsString(u"wheel.front"));
    EXPECT_EQ(blockNameOfWrittenFile(u"/a/.hidden"), TsString(u".hidden"));
    showInsertErrorMessage(52);
    EXPECT_TRUE(TsHostTaskDialogs::instance().records().empty());

    // The name from the command line: "?" lists and gives "*"; "=" takes a pick-first reference.
    TsDbDrawingBuilder b(db);
    b.block(u"Knob");
    b.block(u"Door");
    TsDbObjectId ref = b.reference(u"Door", TsGePoint3d());
    TsString name;
    // The question mark leads to a second prompt for a pattern, so two answers are queued. K*
    // lists Knob and leaves Door out.
    TsEdInput::instance().pushAnswer(u"?");
    TsEdInput::instance().pushAnswer(u"K*");
    TsOutputCapture out;
    EXPECT_EQ(getBlockName(u"\nBlock: ", name), Tsro::eOk);
    EXPECT_EQ(name, TsString(u"*"));
    EXPECT_TRUE(out.text().contains(u"\nKnob")) << out.text();
    EXPECT_FALSE(out.text().contains(u"\nDoor")) << out.text();
    TsDsName set, entity;
    tsdbGetTsDsName(entity, ref);
    tsedSSAdd(&entity, nullptr, set);
    tsedSSSetFirst(&set);
    // The local set can be freed as soon as it has been made the pick-first set: the answer "="
    // below still finds Door through it.
    tsedSSFree(set);
    TsEdInput::instance().pushAnswer(u"=");
    EXPECT_EQ(getBlockName(u"\nBlock: ", name), Tsro::eOk);
    EXPECT_EQ(name, TsString(u"Door"));
    // An empty answer counts as a cancel and does not fall back on the name found before.
    TsEdInput::instance().pushAnswer(u"");
    EXPECT_EQ(getBlockName(u"\nBlock: ", name), Tsro::eUserCancelled);

    // Nothing on locked layers: the set stays and nothing is shown.
    tsedSSAdd(&entity, nullptr, set);
    EXPECT_EQ(filterLockedLayerObjects(set, true), Tsro::eOk);
    int length = 0;
    tsedSSLength(set, length);
    EXPECT_EQ(length, 1);
    EXPECT_TRUE(TsHostTaskDialogs::instance().records().empty());
    tsedSSFree(set);
}

TEST_F(InsertTest, ErasingByIdsRunsTheHostsErase) {
    TsDbDrawingBuilder b(db);
    TsDbObjectId a = b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    TsDbObjectId c = b.line(TsGePoint3d(), TsGePoint3d(2, 0, 0));
    TsDbObjectId keep = b.line(TsGePoint3d(), TsGePoint3d(3, 0, 0));
    TsEdInput::instance().pushAnswer(u"LINE");  // what comes after must still be there
    EXPECT_EQ(eraseObjectIds({a, c}), Tsro::eOk);
    EXPECT_FALSE(a.isAlive());
    EXPECT_FALSE(c.isAlive());
    EXPECT_TRUE(keep.isAlive());
    // The erase goes through the host's own command, which reads from the same input queue. One
    // pending answer shows that it used up only its own input, and CMDECHO must read 1 afterwards.
    EXPECT_EQ(TsEdInput::instance().pending(), 1u);
    EXPECT_EQ(shortVar(u"CMDECHO"), 1);
    // An empty list is refused as invalid input and does not count as an erase with nothing to do.
    EXPECT_EQ(eraseObjectIds({}), Tsro::eInvalidInput);
}
