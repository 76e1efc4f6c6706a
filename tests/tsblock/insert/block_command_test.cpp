// BLOCK through the Block Definition dialog of TsBlock.pmx, answered on the command line.

#include "host/ap/docman.h"
#include "host/db/annotative.h"
#include "host/db/dictionary.h"
#include "host/ed/cmdqueue.h"
#include "host/ed/selset.h"
#include "host/ge/matrix.h"
#include "tests/support/host_commands.h"
#include "tests/tsblock/insert/insert_fixture.h"
#include "tsblock/insert/block_command.h"
#include "tsblock/module/host_dialogs.h"

#include <cmath>

namespace {

// The dialog's object answers are hex handles, so every test that selects objects goes through
// this to turn an id into typed text.
TsString handleOf(TsDbObjectId id) { return TsString(id.handle().hex()); }

// The dialog's answers: name, base point, the objects (their handles, then an empty answer), what
// becomes of them, no icon, then the rest (units, description, annotative, uniform scaling,
// exploding: Enter; block editor: No).
TsString dialogAnswers(const TsString& name, const TsString& base, const std::vector<TsDbObjectId>& objects,
                       const TsString& action, const TsString& rest = u";;;;;No") {
    // For the name Door, the base 2,0, objects with the handles 2A and 2B and the action Convert
    // this builds "Door;2,0;2A;2B;;Convert;None;;;;;;No". The name is pasted in as it stands, so a
    // caller may pass "Gate;Yes" to answer the redefinition question that follows a taken name.
    TsString a = name + u";" + base + u";";
    for (TsDbObjectId id : objects) a += handleOf(id) + u";";
    // Each handle already ends with its own separator, so this further one makes the empty answer
    // that closes the object list. Without objects it follows the base point directly and the list
    // is closed at once.
    return a + u";" + action + u";None;" + rest;
}

class BlockCommandTest : public InsertTest {
protected:
    // The base class goes first because the builder is made on its db.
    void SetUp() override {
        InsertTest::SetUp();
        b = std::make_unique<TsDbDrawingBuilder>(db);
    }
    TsDbObjectId blockId(const TsString& name) {
        TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
        TsDbObjectId id;
        if (table) table->getAt(name, id);
        return id;
    }
    // A block that cannot be opened gives an empty list just as an empty block does, so tests
    // assert the size before they index the result.
    std::vector<TsDbObjectId> liveEntities(const TsString& block) {
        std::vector<TsDbObjectId> out;
        TsDbObjectPointer<TsDbBlockTableRecord> btr(blockId(block), TsDb::kForRead);
        if (!btr) return out;
        // Erased entities can still be listed, so they are filtered out here. The isAlive() test
        // has to stay on the left: it keeps object() from being used for an id that is no longer
        // alive.
        for (TsDbObjectId id : btr->entityIds())
            if (id.isAlive() && !id.object()->isErased()) out.push_back(id);
        return out;
    }
    std::vector<TsDbObjectId> modelSpace() {
        std::vector<TsDbObjectId> out;
        TsDbObjectPointer<TsDbBlockTableRecord> ms(db->modelSpaceId(), TsDb::kForRead);
        for (TsDbObjectId id : ms->entityIds())
            if (id.isAlive() && !id.object()->isErased()) out.push_back(id);
        return out;
    }
    // An object that does not open as a line yields a point no test expects, so the comparison
    // fails instead of a null pointer being followed.
    static TsGePoint3d lineStart(TsDbObjectId id) {
        TsDbObjectPointer<TsDbLine> l(id, TsDb::kForRead);
        return l ? l->startPoint() : TsGePoint3d(-999, -999, -999);
    }
    std::string block(const TsString& answers) { return tsTestRunCommand(u"BLOCK", answers); }

    std::unique_ptr<TsDbDrawingBuilder> b;
};

// Each row gives the action, how many of the two source objects survive it and how many references
// it adds to the drawing.
TEST_F(BlockCommandTest, WhatBecomesOfTheSourceObjects) {
    struct Case {
        const char16_t* action;
        size_t sourcesLeft;
        int references;
    } cases[] = {{u"Convert", 0, 1}, {u"Retain", 2, 0}, {u"Delete", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(TsString(c.action).toUtf8());
        // The rows share one drawing, so each defines a block of its own (BConvert, BRetain,
        // BDelete). A repeated name would bring up the redefinition question and shift all later
        // answers by one.
        const TsString name = TsString(u"B") + c.action;
        TsDbObjectId line = b->line(TsGePoint3d(5, 5, 0), TsGePoint3d(9, 5, 0));
        TsDbObjectId circle = b->circle(TsGePoint3d(6, 6, 0), 1);
        // The reference made by the Convert row stays for the rows after it, so the count is
        // compared as a difference.
        const int refsBefore = referenceCount();
        block(dialogAnswers(name, u"5,5", {line, circle}, c.action));
        ASSERT_EQ(liveEntities(name).size(), 2u);
        // The line starts at the base point 5,5, so in the block it must start at the origin.
        EXPECT_TRUE(lineStart(liveEntities(name)[0]).isEqualTo(TsGePoint3d(0, 0, 0)));
        // Each source that is still there adds 1, so the sum is 2 for Retain and 0 for the other
        // two actions.
        EXPECT_EQ(size_t(line.isAlive() && !line.object()->isErased()) + size_t(circle.isAlive() && !circle.object()->isErased()),
                  c.sourcesLeft);
        EXPECT_EQ(referenceCount() - refsBefore, c.references);
    }
}

// The object named "above" is drawn between the two selected ones. That tells the place of the
// first selected object from the place of the second: in the second's place the reference would
// come after "above".
TEST_F(BlockCommandTest, ConvertPutsOneReferenceAtTheBasePointAboveTheFirstObject) {
    TsDbObjectId below = b->line(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0));
    TsDbObjectId first = b->line(TsGePoint3d(2, 0, 0), TsGePoint3d(3, 0, 0));
    TsDbObjectId above = b->line(TsGePoint3d(4, 0, 0), TsGePoint3d(5, 0, 0));
    TsDbObjectId second = b->circle(TsGePoint3d(2, 2, 0), 1);
    block(dialogAnswers(u"Door", u"2,0", {first, second}, u"Convert"));
    TsDbObjectId ref;
    // The test draws just lines and a circle itself, so a reference found in model space is the
    // one Convert made.
    for (TsDbObjectId id : modelSpace())
        if (TsDbBlockReference::cast(id.object())) ref = id;
    ASSERT_FALSE(ref.isNull());
    TsDbObjectPointer<TsDbBlockReference> r(ref, TsDb::kForRead);
    EXPECT_TRUE(r->position().isEqualTo(TsGePoint3d(2, 0, 0)));
    EXPECT_DOUBLE_EQ(r->rotation(), 0.0);
    EXPECT_TRUE(r->scaleFactors().isEqualTo(TsGeScale3d(1, 1, 1)));
    r.close();
    // Draw order: below, the reference, above.
    TsDbObjectPointer<TsDbBlockTableRecord> ms(db->modelSpaceId(), TsDb::kForRead);
    TsDbSortentsTable* sortents = nullptr;
    ASSERT_EQ(ms->getSortentsTable(sortents, TsDb::kForRead, true), Tsro::eOk);
    TsDbObjectIdArray order;
    sortents->getFullDrawOrder(order);
    sortents->close();
    std::vector<TsDbObjectId> visible;
    // Other ids in the draw order are left out, so the check is about the relative order of these
    // three alone.
    for (TsDbObjectId id : order)
        if (id == below || id == ref || id == above) visible.push_back(id);
    EXPECT_EQ(visible, (std::vector<TsDbObjectId>{below, ref, above}));
}

TEST_F(BlockCommandTest, RedefinitionWithObjectsReplacesTheContentAndWithoutKeepsIt) {
    TsDbObjectId gate = b->block(u"Gate");
    b->line(TsGePoint3d(), TsGePoint3d(1, 0, 0), gate);
    b->line(TsGePoint3d(), TsGePoint3d(0, 1, 0), gate);
    b->reference(u"Gate", TsGePoint3d(20, 0, 0));

    // Without objects only the properties change.
    block(u"Gate;Yes;0,0;;Retain;None;;A gate;;;;No");
    // The empty answer after the base point closed the object list at once, so both lines must
    // still be there.
    EXPECT_EQ(liveEntities(u"Gate").size(), 2u);
    {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(blockId(u"Gate"), TsDb::kForRead);
        EXPECT_EQ(btr->comments(), u"A gate");
    }
    // With objects the block holds only them, and its reference shows them.
    TsDbObjectId circle = b->circle(TsGePoint3d(3, 3, 0), 2);
    block(dialogAnswers(u"Gate;Yes", u"0,0", {circle}, u"Delete"));
    ASSERT_EQ(liveEntities(u"Gate").size(), 1u);
    EXPECT_TRUE(TsDbCircle::cast(liveEntities(u"Gate")[0].object()));
}

TEST_F(BlockCommandTest, RefusedRedefinitionAsksTheNameAgain) {
    TsDbObjectId gate = b->block(u"Gate");
    b->line(TsGePoint3d(), TsGePoint3d(1, 0, 0), gate);
    TsDbObjectId line = b->line(TsGePoint3d(), TsGePoint3d(2, 0, 0));
    // "No" refuses to redefine Gate, and the next answer, Fence, goes to the repeated name
    // question. The base point and the objects then belong to Fence.
    block(dialogAnswers(u"Gate;No;Fence", u"0,0", {line}, u"Retain"));
    EXPECT_EQ(liveEntities(u"Gate").size(), 1u);
    EXPECT_EQ(liveEntities(u"Fence").size(), 1u);
}

TEST_F(BlockCommandTest, AReferenceOfTheBlockAmongTheObjectsRollsTheWholeCommandBack) {
    TsDbObjectId gate = b->block(u"Gate");
    TsDbObjectId inner = b->line(TsGePoint3d(), TsGePoint3d(1, 0, 0), gate);
    TsDbObjectId ref = b->reference(u"Gate", TsGePoint3d(10, 0, 0));
    TsDbObjectId line = b->line(TsGePoint3d(), TsGePoint3d(2, 0, 0));
    // The selected reference shows Gate itself, so the new Gate would contain itself. The plain
    // line comes first in the list and the action is Delete, so a command that stopped halfway
    // could have erased it already.
    block(dialogAnswers(u"Gate;Yes", u"0,0", {line, ref}, u"Delete"));
    ASSERT_EQ(liveEntities(u"Gate").size(), 1u);
    // The id is compared and not just the count: the block must hold its original line, not a copy
    // of it.
    EXPECT_EQ(liveEntities(u"Gate")[0], inner);
    EXPECT_FALSE(line.object()->isErased());
    EXPECT_FALSE(ref.object()->isErased());
}

TEST_F(BlockCommandTest, ABasePointInARotatedUcsBecomesTheOriginAndTheUcsAxesTheBlockAxes) {
    // UCS turned 90 degrees about Z: its X axis is the world's Y axis.
    db->setUcsToWorld(TsGeMatrix3d::rotation(M_PI / 2, TsGeVector3d::kZAxis));
    // The base point (10,0,0) in the UCS is (0,10,0) in the world; a line from there along the
    // UCS X axis runs along the world's Y axis.
    TsDbObjectId line = b->line(TsGePoint3d(0, 10, 0), TsGePoint3d(0, 14, 0));
    // The base point is typed in UCS coordinates, which is why it reads 10,0,0 while the line
    // starts at 0,10,0 in the world.
    block(dialogAnswers(u"Turned", u"10,0,0", {line}, u"Convert"));
    ASSERT_EQ(liveEntities(u"Turned").size(), 1u);
    TsDbObjectPointer<TsDbLine> l(liveEntities(u"Turned")[0], TsDb::kForRead);
    EXPECT_TRUE(l->startPoint().isEqualTo(TsGePoint3d(0, 0, 0)));
    // The line runs from y = 10 to y = 14 in the world; those 4 units lie along the UCS X axis and
    // so become x = 4 in the block.
    EXPECT_TRUE(l->endPoint().isEqualTo(TsGePoint3d(4, 0, 0)));
    l.close();
    // The reference is placed at the base point, turned with the UCS, so the drawing looks the same.
    for (TsDbObjectId id : modelSpace())
        if (auto* r = TsDbBlockReference::cast(id.object())) {
            EXPECT_TRUE(r->position().isEqualTo(TsGePoint3d(0, 10, 0)));
            EXPECT_NEAR(r->rotation(), M_PI / 2, 1e-9);
        }
}

TEST_F(BlockCommandTest, CancelChangesNothing) {
    TsDbObjectId line = b->line(TsGePoint3d(), TsGePoint3d(2, 0, 0));
    // The cancel arrives at the icon question, when the name, base point, objects and Convert have
    // already been given, so there is collected input to drop.
    block(u"Door;0,0;" + handleOf(line) + u";;Convert;^C");
    EXPECT_FALSE(hasBlock(u"Door"));
    EXPECT_FALSE(line.object()->isErased());
    // The selection set that gathered the objects has to be freed on the cancelled path too.
    EXPECT_EQ(tsedSSOpenCount(), 0);
}

TEST_F(BlockCommandTest, PropertiesOfTheDialogReachTheBlock) {
    TsDbObjectId line = b->line(TsGePoint3d(), TsGePoint3d(2, 0, 0));
    // After "None" come units 4, the description, annotative, paper orientation, uniform scaling,
    // exploding and the block editor. That is one answer more than dialogAnswers supplies, because
    // "Yes" to annotative brings the orientation question with it.
    block(u"Sign;0,0;" + handleOf(line) + u";;Retain;None;4;Road sign;Yes;Yes;Yes;No;No");
    TsDbObjectPointer<TsDbBlockTableRecord> btr(blockId(u"Sign"), TsDb::kForRead);
    ASSERT_TRUE(btr);
    EXPECT_EQ(btr->blockInsertUnits(), 4);
    EXPECT_EQ(btr->comments(), u"Road sign");
    EXPECT_TRUE(btr->isAnnotative());
    EXPECT_TRUE(btr->paperOrientation());
    EXPECT_EQ(btr->blockScaling(), TsDb::kUniform);
    EXPECT_FALSE(btr->explodable());
}

TEST_F(BlockCommandTest, IconCreateDrawsTheObjectsAndNoneRemovesAnIcon) {
    TsDbObjectId line = b->line(TsGePoint3d(), TsGePoint3d(2, 2, 0));
    block(TsString(u"Pic;0,0;") + handleOf(line) + u";;Retain;Create;;;;;;No");
    {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(blockId(u"Pic"), TsDb::kForRead);
        ASSERT_TRUE(btr->hasPreviewIcon());
        // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset
        // of 1.
        EXPECT_EQ(btr->previewIcon().substr(1, 3), "PNG");
    }
    // With no objects given the content stays as it is, so this run changes the icon through the
    // answer "None" alone.
    block(u"Pic;Yes;0,0;;Retain;None;;;;;;No");
    TsDbObjectPointer<TsDbBlockTableRecord> btr(blockId(u"Pic"), TsDb::kForRead);
    EXPECT_FALSE(btr->hasPreviewIcon());
}

TEST_F(BlockCommandTest, OpenInBlockEditorQueuesBeditWithTheWholeName) {
    TsDbObjectId line = b->line(TsGePoint3d(), TsGePoint3d(2, 0, 0));
    block(dialogAnswers(u"My Gate", u"0,0", {line}, u"Retain", u";;;;;Yes"));
    TsEdCommandQueue& queue = TsEdCommandQueue::instance();
    // The text is queued as one piece, and takeLines() then splits it after the command name. The
    // blank inside "My Gate" must not split it again, or the editor would be asked for "My".
    EXPECT_EQ(queue.pendingTexts(), (std::vector<TsString>{u"_-bedit My Gate\n"}));
    const std::vector<TsString> lines = queue.takeLines();
    // The queue is one instance for the whole process; whatever stayed in it would reach the next
    // test.
    queue.clear();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"_-bedit");
    EXPECT_EQ(lines[1], u"My Gate");
}

TEST_F(BlockCommandTest, MakeBlockTableRecordRefusesTakenAndInvalidNames) {
    b->block(u"Taken");
    // A taken name is refused without a message box even when errors are to be shown. An invalid
    // name brings one box, and just when showErrors is set.
    struct Case {
        const char16_t* name;
        int showErrors;
        bool made;
        size_t boxes;
    } cases[] = {{u"Taken", 1, false, 0}, {u"Bad<name>", 0, false, 0}, {u"Bad<name>", 1, false, 1}, {u"Fresh", 1, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(TsString(c.name).toUtf8());
        // Cleared for each row, since boxes counts the dialogs of a single call.
        TsHostTaskDialogs::instance().clearRecords();
        EXPECT_EQ(tsedMakeBlockTableRecord(c.name, db, c.showErrors), c.made);
        EXPECT_EQ(TsHostTaskDialogs::instance().records().size(), c.boxes);
    }
    EXPECT_TRUE(hasBlock(u"Fresh"));
    EXPECT_TRUE(liveEntities(u"Fresh").empty());
    EXPECT_FALSE(tsedMakeBlockTableRecord(nullptr, db, 1));
    EXPECT_FALSE(tsedMakeBlockTableRecord(u"X", nullptr, 1));
}

}  // namespace
