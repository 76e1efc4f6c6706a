// The tracking reactors and rules, driven by the host's own commands: what insertions, pastes,
// written blocks, renames, purges, undo and saves leave in the recent lists, and what the
// editor reactor finds the running command to be.

#include "host/ap/blockeditor.h"
#include "host/db/blockref.h"
#include "host/rx/usagetrace.h"
#include "tests/tsblock/recent/recent_fixture.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/recent/recent_data_providers.h"
#include "tsblock/recent/recent_list_state.h"
#include "tsblock/recent/recent_reactors.h"

namespace {

using List = TsContentRecentBlockList;
using Cmd = TsContentUtils::CommandState;

// Entries come from running commands that the reactors watch, seldom from direct calls. The tests
// then compare two lists: registry() for the host as a whole and drawingList() for one drawing, by
// default the fixture's own.
class Tracking : public RecentTest {
protected:
    void SetUp() override {
        RecentTest::SetUp();
        // The library is a file on disk at this point; a test that needs its blocks in an open
        // drawing opens it itself.
        lib = library("lib.dwg", {"Door", "Gate"});
    }
    // Takes a file path or a block name. The answers are the insertion point 0,0 and then empty
    // ones for the remaining prompts.
    std::string insert(const TsString& what) { return run(u"-INSERT", what + u";0,0;;;"); }
    TsDbObjectId firstReference(TsDbDatabase* in) const {
        auto* ms = TsDbBlockTableRecord::cast(in->modelSpaceId().object());
        // Ids that are no longer alive are passed over, so an erased reference is never returned;
        // with none left the result is a null id.
        for (TsDbObjectId id : ms->entityIds())
            if (id.isAlive() && TsDbBlockReference::cast(id.object())) return id;
        return TsDbObjectId();
    }
    TsString lib;
};

}  // namespace

TEST_F(Tracking, TheEditorReactorClassifiesTheOutermostCommandByName) {
    TsEditorReactor_BlockContent* reactor = blockContentEditorReactor();
    ASSERT_NE(reactor, nullptr);
    // A real block id is needed to ask, for every row, whether an insertion target is still
    // recorded.
    const TsDbObjectId door = TsDbDrawingBuilder(db()).block(u"Door");
    struct Row {
        const char16_t* name;
        const char16_t* active;
        // A pointer to member lets one loop test any flag; null expects all of them to be clear.
        bool Cmd::*flag;  // the one flag that is set, or none
        bool removalOff;
    };
    // Leading and trailing blanks, dots, underscores and hyphens are dropped from the active name,
    // but a star stays and so does the letter case, which the classification ignores. The stripped
    // name alone does not decide: -BREPLACE and BREPLACE both become BREPLACE, yet only the one
    // with the hyphen sets blockReplace. Likewise MODELESSBLOCKINSERT counts as an insertion only
    // with its star.
    const Row rows[] = {
        {u"_.INSERT", u"INSERT", &Cmd::insert, false},
        {u"-INSERT", u"INSERT", &Cmd::insert, false},
        {u"insert", u"insert", &Cmd::insert, false},
        {u"-INSERTCONTENT", u"INSERTCONTENT", &Cmd::insert, false},
        {u"CLASSICINSERT", u"CLASSICINSERT", &Cmd::insert, false},
        {u"DDINSERT", u"DDINSERT", &Cmd::insert, false},
        {u"*MODELESSBLOCKINSERT", u"*MODELESSBLOCKINSERT", &Cmd::insert, false},
        {u"ModelessBlockInsert", u"ModelessBlockInsert", nullptr, false},
        {u"PASTECLIP", u"PASTECLIP", &Cmd::paste, false},
        {u"_PasteOrig", u"PasteOrig", &Cmd::paste, false},
        {u"COPY", u"COPY", &Cmd::copy, false},
        {u"DROPGEOM", u"DROPGEOM", &Cmd::dropGeom, false},
        {u"BLOCK", u"BLOCK", &Cmd::block, false},
        {u"-WBLOCK", u"WBLOCK", &Cmd::wblock, false},
        {u"-RENAME", u"RENAME", &Cmd::rename, false},
        {u"BCLOSE", u"BCLOSE", &Cmd::blockClose, false},
        {u"SAVE", u"SAVE", &Cmd::saving, false},
        {u"SAVEAS", u"SAVEAS", &Cmd::saving, false},
        {u"QSAVE", u"QSAVE", &Cmd::saving, false},
        {u"-BREPLACE", u"BREPLACE", &Cmd::blockReplace, false},
        {u"_-BReplace", u"BReplace", &Cmd::blockReplace, false},
        {u"BREPLACE", u"BREPLACE", nullptr, false},
        {u"REPLACEFROMUI", u"REPLACEFROMUI", &Cmd::blockReplace, false},
        {u"U", u"U", nullptr, true},
        {u"UNDO", u"UNDO", nullptr, true},
        {u"MREDO", u"MREDO", nullptr, true},
        {u" .-LINE_ ", u"LINE", nullptr, false},
    };
    // The list lets each row prove that the other flags are clear. A flag added to CommandState
    // has to be added here as well, or these rows do not check it.
    bool Cmd::*all[] = {&Cmd::insert, &Cmd::paste, &Cmd::copy, &Cmd::dropGeom, &Cmd::block, &Cmd::wblock,
                        &Cmd::rename, &Cmd::blockClose, &Cmd::saving, &Cmd::blockReplace};
    for (const Row& r : rows) {
        // Both values stand for leftovers of an earlier command; the checks below show that the
        // start of a command wipes them.
        List::setInsertingWholeExternalFileName(u"/some/file.dwg");
        List::recordInsertTargetName(u"Door");
        reactor->commandWillStart(r.name);
        const Cmd& s = TsContentUtils::commandState();
        EXPECT_EQ(s.activeCommandName, TsString(r.active)) << TsString(r.name);
        // For a row with a null flag the comparison is false for every member, so all of them are
        // expected to be clear.
        for (bool Cmd::*f : all) EXPECT_EQ(s.*f, f == r.flag) << TsString(r.name);
        EXPECT_EQ(recentListState().removalDisabled, r.removalOff) << TsString(r.name);
        EXPECT_TRUE(List::getInsertingWholeExternalFileName().isEmpty());
        EXPECT_TRUE(List::isEmbeddedInsertBlock(door));  // the insert target was emptied
        // Ending the command is needed for the next row too: only the outermost command is
        // classified, so without it the next start would count as nested.
        reactor->commandEnded(r.name);
        EXPECT_TRUE(TsContentUtils::getActiveCommandName().isEmpty());
        EXPECT_FALSE(recentListState().removalDisabled);
    }
}

TEST_F(Tracking, OnlyTheOutermostCommandIsClassified) {
    // Static, so that the command bodies can reach it without a capture.
    static std::vector<std::string> seen;
    defineCommand(u"COPY", [] {
        // BLOCK runs while COPY is still active. The entry pushed after it returns shows that the
        // end of the inner command does not reset the state of the outer one.
        tsedRunCommand(u"BLOCK");
        seen.push_back(TsContentUtils::isCopyCmd() ? "copy" : "-");
    });
    defineCommand(u"BLOCK", [] { seen.push_back(TsContentUtils::isCopyCmd() && !TsContentUtils::isBlockCmd() ? "inner sees copy" : "-"); });
    run(u"COPY");
    EXPECT_EQ(seen, (std::vector<std::string>{"inner sees copy", "copy"}));
    EXPECT_FALSE(TsContentUtils::isCopyCmd());
    // U switches removing off for its duration only.
    insert(lib);
    // The switch is on only while U runs, so it has to be sampled from inside: the undo takes the
    // inserted objects out again, and each removal calls this reactor.
    struct Watch : TsDbDatabaseReactor {
        std::vector<bool> off;
        void objectUnAppended(const TsDbDatabase*, const TsDbObject*) override {
            off.push_back(List::isRemovingOfRecentItemDisabled());
        }
    } watch;
    db()->addReactor(&watch);
    run(u"U");
    // Removed before the assertions, because watch is a local object and a failed ASSERT would
    // leave the test with the database still pointing at it.
    db()->removeReactor(&watch);
    ASSERT_FALSE(watch.off.empty());
    EXPECT_TRUE(watch.off.front());
    EXPECT_FALSE(List::isRemovingOfRecentItemDisabled());
}

TEST_F(Tracking, InsertingADrawingWholeRecordsTheFileAndUndoKeepsIt) {
    TsString chair = library("chair.dwg", {"Seat", "Leg"});  // its model space holds a Seat
    insert(chair);
    // An empty name after the bar means the whole file. The nested Seat reference gets no entry of
    // its own, though it came in with the same insertion.
    EXPECT_EQ(registry(), std::vector<std::string>{"@/chair.dwg|"});
    EXPECT_EQ(drawingList(), std::vector<std::string>{"@/chair.dwg|"});
    // Though the entry has no block name, it carries the id of the block that the insertion made,
    // which is named after the file.
    EXPECT_EQ(TsContentRecentBlockList::getDwgRecentBlocks(db())[0].blockId(), blockId(u"chair"));
    EXPECT_EQ(manager(), std::vector<std::string>{"@/chair.dwg?BlockName=&IsPinned=False"});
    // Undone: the drawing's block is gone, the host list keeps the entry.
    run(u"U");
    EXPECT_TRUE(blockId(u"chair").isNull());
    EXPECT_TRUE(drawingList().empty());
    EXPECT_EQ(registry(), std::vector<std::string>{"@/chair.dwg|"});
    // Run from a tool palette, the same insertion records nothing here.
    defineCommand(u"EXECUTETOOL", [] { tsedRunCommand(u"-INSERT"); });
    TsString table = library("table.dwg", {"Top"});
    // EXECUTETOOL is the outermost command, so the nested -INSERT sets no insert flag. The block
    // does arrive in the drawing, which shows that the missing entry is not due to a failed
    // insertion.
    run(u"EXECUTETOOL", table + u";0,0;;;");
    EXPECT_FALSE(blockId(u"table").isNull());
    EXPECT_EQ(registry(), std::vector<std::string>{"@/chair.dwg|"});
}

TEST_F(Tracking, InsertingABlockOfADrawingRecordsItWithThatDrawingsPath) {
    // Opening a document makes it the current one, so the insertions below go into the library
    // drawing, not into the fixture's.
    TsApDocument* libDoc = tsDocManagerPtr()->openDocument(lib);
    ASSERT_NE(libDoc, nullptr);
    insert(u"Door");
    EXPECT_EQ(registry(), std::vector<std::string>{"@/lib.dwg|Door"});
    EXPECT_EQ(drawingList(libDoc->database()), std::vector<std::string>{"@/lib.dwg|Door"});
    // In paper space too.
    tsedSetVar(u"TILEMODE", TsVarValue::ofShort(0));
    // TILEMODE 0 leaves the model tab, and CVPORT 1 then selects paper space itself, not a
    // viewport that looks into model space.
    tsedSetVar(u"CVPORT", TsVarValue::ofShort(1));
    insert(u"Gate");
    tsedSetVar(u"TILEMODE", TsVarValue::ofShort(1));
    EXPECT_EQ(registry(), (std::vector<std::string>{"@/lib.dwg|Gate", "@/lib.dwg|Door"}));
    // A reference that an insertion puts into another block's definition leads to nothing.
    defineCommand(u"INSERT", [] {
        // Replaces the host's command but keeps its name, so the insert flag is set as usual and
        // only the owner of the new reference differs.
        TsDbDatabase* db = tsdbWorkingDatabase();
        TsDbObjectPointer<TsDbBlockTableRecord> gate(findBlockIdByName(u"Gate", db, true), TsDb::kForWrite);
        auto* ref = new TsDbBlockReference(TsGePoint3d(), findBlockIdByName(u"Door", db, true));
        // Once appended, the reference belongs to the database and is only closed; if the append
        // is refused it still belongs to this code and has to be deleted.
        if (gate->appendTsDbEntity(ref) == Tsro::eOk) ref->close();
        else delete ref;
    });
    // Emptied so that anything found afterwards can only come from the command below.
    TsContentRecentBlockList::getDwgRecentBlocks(libDoc->database()).clear();
    run(u"INSERT");
    EXPECT_TRUE(drawingList(libDoc->database()).empty());
}

TEST_F(Tracking, WhichDrawingsRecordTheirOwnBlocks) {
    struct Row {
        const char* name;  // how the drawing is saved; null: never
        bool viaFileName;
        std::vector<std::string> own;
        std::vector<std::string> host;
    };
    // The saved dws and dxf drawings enter both lists. The name ending in bak keeps the block out
    // of both, and a drawing never saved records it for itself only, with an empty path, since the
    // host list would have no file to point to.
    const Row rows[] = {
        {"plan.dws", false, {"@/plan.dws|Knob"}, {"@/plan.dws|Knob"}},
        {"plan.dxf", false, {"@/plan.dxf|Knob"}, {"@/plan.dxf|Knob"}},
        {"plan.bak", true, {}, {}},
        {nullptr, false, {"|Knob"}, {}},
    };
    for (const Row& r : rows) {
        TsApDocument* d = tsDocManagerPtr()->newDocument();
        TsDbDrawingBuilder(d->database()).block(u"Knob");
        if (r.name && r.viaFileName) {
            // Gives the drawing its name without saving: database and document both have to carry
            // it, and the document must no longer count as unnamed.
            d->database()->setFileName(path(r.name));
            d->setFileName(path(r.name));
            d->setUnnamed(false);
        } else if (r.name) {
            ASSERT_EQ(d->save(path(r.name)), Tsro::eOk);
        }
        const std::vector<std::string> before = registry();
        insert(u"Knob");
        EXPECT_EQ(drawingList(d->database()), r.own) << (r.name ? r.name : "never saved");
        std::vector<std::string> added = registry();
        // New entries stand at the front, so cutting the list to the growth leaves just the added
        // ones. After plan.dxf the list has grown from 1 to 2, and the first entry is kept; with
        // no growth the result is empty.
        added.resize(added.size() - before.size());
        EXPECT_EQ(added, r.host) << (r.name ? r.name : "never saved");
    }
}

TEST_F(Tracking, PastingBringsTheBlockOfTheDrawingItWasCopiedFrom) {
    TsApDocument* source = tsDocManagerPtr()->openDocument(library("source.dwg", {"Door", "Gate"}));
    ASSERT_NE(source, nullptr);
    TsDbObjectId door = firstReference(source->database());
    // The reference is selected by its handle, and the second semicolon-ended answer closes the
    // selection.
    run(u"COPYCLIP", TsString(door.handle().text()) + u";");
    // The target has to be current before the paste, since opening the source made that one
    // current.
    tsDocManagerPtr()->setCurDocument(doc);
    run(u"PASTECLIP", u"5,5");
    // The path is that of the source drawing, not of the one pasted into.
    EXPECT_EQ(registry(), std::vector<std::string>{"@/source.dwg|Door"});
    EXPECT_EQ(drawingList(), std::vector<std::string>{"@/source.dwg|Door"});

    // Two different blocks in one paste: neither, and the usage trace counts them.
    tsDocManagerPtr()->setCurDocument(source);
    TsDbObjectId gate = TsDbDrawingBuilder(source->database()).reference(u"Gate", TsGePoint3d(3, 0, 0));
    run(u"COPYCLIP", TsString(door.handle().text()) + u";" + gate.handle().text() + u";");
    // A new drawing has an empty list, whereas the fixture's already holds Door from the first
    // paste.
    TsApDocument* other = tsDocManagerPtr()->newDocument();
    // Cleared so that a count of 2 found below can only come from this paste.
    tsusqUtil()->clear();
    run(u"PASTECLIP", u"0,0");
    EXPECT_TRUE(drawingList(other->database()).empty());
    EXPECT_EQ(registry(), std::vector<std::string>{"@/source.dwg|Door"});
    bool counted = false;
    for (const TsUsageRecord& rec : tsusqUtil()->records())
        for (const TsUsageAttribute& a : rec.attributes)
            if (a.name == u"Attribute.NumberOfBlockCopyPaste" && a.integer == 2) counted = true;
    EXPECT_TRUE(counted);
}

TEST_F(Tracking, APasteWithinTheDrawingKeepsWhereTheBlockCameFrom) {
    // With a path of its own, the drawing could be recorded as the source by mistake; the entry
    // would then read own.dwg|chair.
    ASSERT_EQ(doc->save(path("own.dwg")), Tsro::eOk);
    TsString chair = library("chair.dwg", {"Seat"});
    insert(chair);  // a new block "chair" of the whole file
    run(u"COPYCLIP", TsString(firstReference(db()).handle().text()) + u";");
    // An artificially old time makes the refresh visible even if insertion and paste fall within
    // the same clock tick.
    TsContentRecentBlockList::getDwgRecentBlocks(db())[0].setInsertTime(1);
    run(u"PASTECLIP", u"3,3");
    const TsContentRecentBlocks& own = TsContentRecentBlockList::getDwgRecentBlocks(db());
    // Fatal on failure, because own[0] is read below; it also shows that the paste refreshed the
    // entry and did not add a second one.
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(entries(own), std::vector<std::string>{"@/chair.dwg|"});
    EXPECT_GT(own[0].insertTime(), 1);  // the paste recorded it again, from where it came
}

TEST_F(Tracking, TheExportedEntryPoint) {
    ASSERT_EQ(doc->save(path("own.dwg")), Tsro::eOk);
    TsDbObjectId door = TsDbDrawingBuilder(db()).block(u"Door");
    TsDbDatabase side;
    TsDbObjectId sideDoor = TsDbDrawingBuilder(&side).block(u"Door");
    // Path and name are both given, so the database is the only reason left to refuse the block.
    tsedAddBlockToRecentBlockList(&side, sideDoor, lib, u"Door");  // not the current drawing
    EXPECT_TRUE(registry().empty());
    // The null database stands for the current drawing; the empty path and name are filled in from
    // that drawing's file and from the block itself.
    tsedAddBlockToRecentBlockList(nullptr, door, TsString(), TsString());
    EXPECT_EQ(registry(), std::vector<std::string>{"@/own.dwg|Door"});
    EXPECT_TRUE(List::isEmbeddedInsertBlock(door));  // no insertion target is recorded
}

TEST_F(Tracking, ClosingTheBlockEditorMakesTheEntryTheDrawingsOwn) {
    // The drawing needs a file name, because the entry is to change over to that path.
    ASSERT_EQ(doc->save(path("own.dwg")), Tsro::eOk);
    TsString chair = library("chair.dwg", {"Seat"});
    insert(chair);
    EXPECT_EQ(drawingList(), std::vector<std::string>{"@/chair.dwg|"});
    ASSERT_EQ(TsAuthEnvironServices::getHost()->openBlockEditor(doc, blockId(u"chair")), Tsro::eOk);
    // Closing the editor writes the edited block back. (After the command, the saved drawing's own
    // list keeps only what the host list holds.)
    static std::vector<std::string> during;
    // The command body captures nothing, so it reaches the fixture through this pointer.
    static RecentTest* self = this;
    defineCommand(u"BCLOSE", [] {
        TsApDocument* d = tsCurDoc();
        TsDbObjectPointer<TsDbBlockTableRecord> btr(TsAuthEnvironServices::getHost()->blockBeingEdited(d), TsDb::kForWrite);
        btr->setComments(u"edited");
        // Closed before the editor is, so that the change is complete and the record is no longer
        // open for writing when the editor finishes.
        btr.close();
        TsAuthEnvironServices::getHost()->closeBlockEditor(d);
        during = self->entries(TsContentRecentBlockList::getDwgRecentBlocks(d->database()));
    });
    run(u"BCLOSE");
    // Once edited, the block no longer matches chair.dwg, so the entry for the whole file becomes
    // one for the block chair in own.dwg.
    EXPECT_EQ(during, std::vector<std::string>{"@/own.dwg|chair"});
}

TEST_F(Tracking, ASaveMovesTheDrawingsEntriesAndForgetsTheirTimes) {
    TsString knob = library("handle.dwg", {"Knob"});
    insert(knob);                        // a whole drawing: it keeps its path
    TsDbDrawingBuilder(db()).block(u"Own");
    insert(u"Own");                      // a block of the never-saved drawing: no path yet
    EXPECT_EQ(drawingList(), (std::vector<std::string>{"@/handle.dwg|", "|Own"}));
    std::int64_t t = 0;
    // Shows that a time exists before the save; otherwise its absence afterwards would prove
    // nothing.
    ASSERT_TRUE(lookupBlockModifyTime(blockId(u"Own"), t));
    // An autosave copy changes nothing.
    ASSERT_EQ(db()->dxfOut(path("plan.sv$")), Tsro::eOk);
    EXPECT_EQ(drawingList().size(), 2u);
    run(u"SAVEAS", path("plan.dwg"));
    // The save moves the entries on to the host list, so the drawing's own list ends up empty, and
    // the times and new-block marks go with it.
    EXPECT_TRUE(drawingList().empty());
    EXPECT_FALSE(lookupBlockModifyTime(blockId(u"Own"), t));
    EXPECT_FALSE(List::isBlockNewlyAdded(blockId(u"Own")));
    // Own had no path and takes that of the saved file, while the inserted drawing keeps its own.
    // Own was inserted later, so it comes first.
    EXPECT_EQ(registry(), (std::vector<std::string>{"@/plan.dwg|Own", "@/handle.dwg|"}));
}

TEST_F(Tracking, WrittenBlocksEnterAsWholeDrawings) {
    TsDbDrawingBuilder(db()).block(u"Door");
    std::string said = run(u"-WBLOCK", path("door.dwg") + u";Door");
    EXPECT_NE(said.find("Written to"), std::string::npos) << said;
    // The entry names the new file with an empty block name, not the block Door of the drawing it
    // was written from.
    EXPECT_EQ(registry(), std::vector<std::string>{"@/door.dwg|"});
    EXPECT_TRUE(drawingList().empty());  // a written file has no block id here
}

TEST_F(Tracking, RenamingAndPurgingFollowTheBlocks) {
    TsApDocument* libDoc = tsDocManagerPtr()->openDocument(lib);
    ASSERT_NE(libDoc, nullptr);
    insert(u"Door");
    insert(u"Gate");
    ASSERT_EQ(registry(), (std::vector<std::string>{"@/lib.dwg|Gate", "@/lib.dwg|Door"}));
    // A change of letter case is a rename for the caches; the entry keeps naming the block.
    run(u"-RENAME", u"Block;Door;DOOR");
    // The old spelling Door is still expected, and the order has not changed: a change of case
    // does not refresh the entry.
    EXPECT_EQ(registry(), (std::vector<std::string>{"@/lib.dwg|Gate", "@/lib.dwg|Door"}));
    run(u"-RENAME", u"Block;DOOR;Leaf");
    // A real rename puts the entry under its new name and moves it to the front, ahead of Gate.
    EXPECT_EQ(registry(), (std::vector<std::string>{"@/lib.dwg|Leaf", "@/lib.dwg|Gate"}));
    EXPECT_EQ(findBlockIdByName(u"Leaf", libDoc->database(), false), blockId(u"Leaf", libDoc->database()));
    // Purged: the block leaves both lists.
    run(u"ERASE", u"ALL;");
    // Only a block without references can be purged, which is why everything is erased first.
    run(u"-PURGE", u"Blocks;Gate");
    EXPECT_EQ(registry(), std::vector<std::string>{"@/lib.dwg|Leaf"});
    EXPECT_EQ(drawingList(libDoc->database()), std::vector<std::string>{"@/lib.dwg|Leaf"});
    // The lookup by name has to forget the purged block as well, not just the two lists.
    EXPECT_TRUE(findBlockIdByName(u"Gate", libDoc->database(), false).isNull());
}

TEST_F(Tracking, ErasuresInAnotherDrawingAndTheHostsOwnBlockChangeNothing) {
    TsApDocument* libDoc = tsDocManagerPtr()->openDocument(lib);
    insert(u"Door");
    // Makes the other drawing current, so that the erasure below happens outside the current one.
    tsDocManagerPtr()->setCurDocument(doc);
    {
        // The inner scope closes the record before the lists are checked.
        TsDbObjectPointer<TsDbBlockTableRecord> door(blockId(u"Door", libDoc->database()), TsDb::kForWrite);
        door->erase();
    }
    EXPECT_EQ(registry(), std::vector<std::string>{"@/lib.dwg|Door"});
    EXPECT_EQ(drawingList(libDoc->database()).size(), 1u);
    // Set to false first so that an append which changes it can be told from one that does not:
    // the host's own block leaves it alone, and the ordinary block Plain sets it.
    kindOne() = false;
    TsDbDrawingBuilder(db()).block(u"TSRO_DYNDIM_ARROWDOT_TSRO");
    EXPECT_FALSE(kindOne());
    TsDbDrawingBuilder(db()).block(u"Plain");
    EXPECT_TRUE(kindOne());
}

TEST_F(Tracking, NoTimeIsRecordedWhileADrawingOpens) {
    // Edits the block from within the opening of the document, at a moment no command of the user
    // could reach.
    struct Changer : TsApDocManagerReactor {
        void documentCreated(TsApDocument* d) override {
            TsDbObjectPointer<TsDbBlockTableRecord> door(findBlockIdByName(u"Door", d->database(), true), TsDb::kForWrite);
            // The check covers a drawing that has no Door.
            if (door) door->setComments(u"touched");
        }
    } changer;
    tsDocManagerPtr()->addReactor(&changer);
    TsApDocument* opened = tsDocManagerPtr()->openDocument(lib);
    // Removed before the assertion, since changer is a local object and the document manager must
    // not keep a pointer to it.
    tsDocManagerPtr()->removeReactor(&changer);
    ASSERT_NE(opened, nullptr);
    std::int64_t t = 0;
    EXPECT_FALSE(lookupBlockModifyTime(blockId(u"Door", opened->database()), t));
    EXPECT_TRUE(opened->database()->dynConstrDimStylesInitialized());  // the drawing-opened event
    // A command that edits the block records its time.
    defineCommand(u"EDITDOOR", [] {
        TsDbObjectPointer<TsDbBlockTableRecord> door(findBlockIdByName(u"Door", tsdbWorkingDatabase(), true), TsDb::kForWrite);
        door->setComments(u"edited");
    });
    run(u"EDITDOOR");
    // The same kind of change does record a time here, so its absence above comes from the opening
    // and not from the edit.
    EXPECT_TRUE(lookupBlockModifyTime(blockId(u"Door", opened->database()), t));
}

// A second initialise: the tracking reactor made before leaves the event service and the drawings
// before it goes, and the drawings it followed are followed by the new one.
TEST_F(Tracking, ASecondInitialiseReplacesTheTrackingReactorSafely) {
    TsApDocument* libDoc = tsDocManagerPtr()->openDocument(lib);
    tsDocManagerPtr()->setCurDocument(doc);
    TsRxEventReactor_ContentBlock* before = contentBlockEventReactor();
    // The library has to be followed before the message is sent, or finding it attached afterwards
    // would not show a takeover.
    ASSERT_TRUE(before->attachedDatabases().count(libDoc->database()));
    const size_t events = tsrxEvent()->reactorCount();
    tsrxDynamicLinker()->sendMessage(kTestModuleName, 1);
    // The old pointer is not used from here on, not even for a comparison: the new reactor could
    // lie at the same address.
    TsRxEventReactor_ContentBlock* after = contentBlockEventReactor();
    // An equal count means one reactor left and one joined. The count alone does not say which one
    // is registered, so the next check asks for the new one.
    EXPECT_EQ(tsrxEvent()->reactorCount(), events);
    EXPECT_TRUE(tsrxEvent()->hasReactor(after));
    EXPECT_TRUE(after->attachedDatabases().count(libDoc->database()));
    EXPECT_TRUE(after->attachedDatabases().count(db()));
    // Both drawings and a new one still tell the new reactor (a deleted one would be called here).
    tsDocManagerPtr()->setCurDocument(libDoc);
    insert(u"Door");
    EXPECT_EQ(registry(), std::vector<std::string>{"@/lib.dwg|Door"});
    TsApDocument* fresh = tsDocManagerPtr()->newDocument();
    // The new reactor also picks up drawings made after it, not just those it took over.
    EXPECT_TRUE(after->attachedDatabases().count(fresh->database()));
}
