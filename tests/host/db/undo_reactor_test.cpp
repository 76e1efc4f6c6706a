// Database reactors and the undo journal: what reactors are told, and a rolled-back group that
// leaves no trace.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/idmapping.h"
#include "host/db/reactor.h"
#include "host/db/text.h"
#include "host/db/undo.h"
#include "tests/host/db/db_test_util.h"

#include <gtest/gtest.h>

namespace {

// Checks the order in which a database notifies its reactors and how far the undo journal takes a
// drawing back. Log turns each notification into a short text line, so a test can compare the
// whole sequence at once. Changes between beginGroup and endGroup make one undo step, an inner
// group can be rolled back alone, and a change outside any group is a step of its own. Recording
// must be switched on before the changes that are to be undone, and the rollback test compares the
// drawing as dumped text.
struct Log : TsDbDatabaseReactor {
    std::vector<std::string> seen;
    // When this is set, db must be set as well, because objectErased calls through it.
    bool removeSelfOnErase = false;
    TsDbDatabase* db = nullptr;
    std::string name(const TsDbObject* obj) { return obj->isA()->name().toUtf8(); }
    void objectAppended(const TsDbDatabase*, const TsDbObject* o) override { seen.push_back("appended " + name(o)); }
    void objectUnAppended(const TsDbDatabase*, const TsDbObject* o) override { seen.push_back("unappended " + name(o)); }
    void objectOpenedForModify(const TsDbDatabase*, const TsDbObject* o) override {
        seen.push_back("opened " + name(o));
    }
    void objectModified(const TsDbDatabase*, const TsDbObject* o) override {
        // The same callback serves ordinary changes and undo; the object's own isUndoing state
        // tells them apart.
        seen.push_back(std::string(o->isUndoing() ? "undone " : "modified ") + name(o));
    }
    // The flag is false when an erased object comes back, as in an undo, so one callback writes
    // both lines.
    void objectErased(const TsDbDatabase*, const TsDbObject* o, bool erased) override {
        seen.push_back(std::string(erased ? "erased " : "unerased ") + name(o));
        if (removeSelfOnErase) db->removeReactor(this);
    }
};

}  // namespace

TEST(DbReactor, TellsAppendOpenModifyEraseAndUndo) {
    TsDbDatabase db;
    db.enableUndoRecording(true);
    TsDbDrawingBuilder b(&db);
    // Made before the group begins, so undoing one step must leave this line in the drawing.
    TsDbObjectId line = b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    Log log;
    db.addReactor(&log);
    db.undoJournal()->beginGroup();
    TsDbObjectId circle = b.circle(TsGePoint3d(), 1);
    {
        TsDbObjectPointer<TsDbLine> l(line, TsDb::kForWrite);
        l->setEndPoint(TsGePoint3d(2, 0, 0));
    }
    {
        // An opening for write is reported at once, but without a change no "modified" line
        // follows.
        TsDbObjectPointer<TsDbLine> l(line, TsDb::kForWrite);  // opened and closed unchanged
    }
    {
        TsDbObjectPointer<TsDbLine> l(line, TsDb::kForWrite);
        l->erase();
    }
    db.undoJournal()->endGroup();
    EXPECT_EQ(db.undoJournal()->undoSteps(1), 1);
    // Nine lines come from the changes and four from the undo. The line was altered and then
    // erased, yet it shows one "undone" and one "unerased", while the circle's append is reversed
    // as "unappended".
    std::vector<std::string> expected{
        "opened TsDbBlockTableRecord", "appended TsDbCircle", "modified TsDbBlockTableRecord",
        "opened TsDbLine", "modified TsDbLine",
        "opened TsDbLine",
        "opened TsDbLine", "erased TsDbLine", "modified TsDbLine",
        // The undo, newest change first; the line's state was saved once in the group.
        "undone TsDbLine", "unerased TsDbLine", "unappended TsDbCircle", "undone TsDbBlockTableRecord"};
    EXPECT_EQ(log.seen, expected);
    EXPECT_FALSE(circle.isValid());
    ASSERT_TRUE(line.isAlive());
    // The end point was moved to (2,0,0) inside the group, so (1,0,0) shows that the undo restored
    // the geometry as well as the erased state.
    EXPECT_EQ(static_cast<TsDbLine*>(line.object())->endPoint(), TsGePoint3d(1, 0, 0));
    // A reactor may remove itself while it is told.
    log.seen.clear();
    log.removeSelfOnErase = true;
    log.db = &db;
    TsDbObjectId point = b.add(new TsDbPoint(TsGePoint3d()));
    {
        TsDbObjectPointer<TsDbEntity> p(point, TsDb::kForWrite);
        p->erase();
    }
    EXPECT_FALSE(db.hasReactor(&log));
    // For the line above, "modified" followed "erased". Here "erased" is the last entry, so the
    // reactor heard nothing after it removed itself.
    EXPECT_EQ(log.seen.back(), "erased TsDbPoint");
}

TEST(DbUndo, ARolledBackGroupLeavesTheDrawingAsItWas) {
    TsDbDatabase db;
    // Built before recording is switched on, so it adds no step and the count at the end can be
    // exactly one.
    tsTestBuildSampleDrawing(&db);
    db.enableUndoRecording(true);
    const std::string before = tsTestDumpDatabase(&db, true);
    TsDbUndoJournal* journal = db.undoJournal();
    journal->beginGroup();  // an outer group, as a command makes
    TsDbDrawingBuilder b(&db);
    b.line(TsGePoint3d(), TsGePoint3d(1, 1, 0));  // before the inner group: survives
    const std::string afterLine = tsTestDumpDatabase(&db, true);
    journal->beginGroup();
    // Everything an insertion may do.
    db.setInsunits(TsDb::kUnitsInches);
    b.layer(u"New", 3);
    TsDbObjectId block = b.block(u"Fresh");
    b.circle(TsGePoint3d(), 2, block);
    b.reference(u"Fresh", TsGePoint3d(3, 3, 0));
    b.reference(u"Door", TsGePoint3d(50, 50, 0), TsDbObjectId(), {{u"WIDTH", u"1"}});
    {
        TsDbObjectPointer<TsDbBlockTable> bt(db.blockTableId(), TsDb::kForRead);
        TsDbObjectId door;
        bt->getAt(u"Door", door);
        TsDbObjectPointer<TsDbBlockTableRecord> d(door, TsDb::kForWrite);
        d->setComments(u"changed");
        for (TsDbObjectId e : d->entityIds()) {
            TsDbObjectPointer<TsDbEntity> ent(e, TsDb::kForWrite);
            ent->erase();
        }
        // Renamed after the lookup by name and after its entities are erased, so the rollback has
        // to restore the name, the comments and the contents of one block together.
        ASSERT_EQ(d->setName(u"Renamed"), Tsro::eOk);
    }
    {
        TsDbObjectPointer<TsDbBlockTableRecord> ms(db.modelSpaceId(), TsDb::kForWrite);
        TsDbSortentsTable* s = nullptr;
        ms->getSortentsTable(s, TsDb::kForWrite, true);
        TsDbObjectIdArray all;
        s->getFullDrawOrder(all);
        // Moves the first entity in the draw order to the top, so that the order itself has to be
        // restored.
        s->moveToTop({all.front()});
        s->close();
    }
    TsDbDatabase source;
    TsDbDrawingBuilder(&source).line(TsGePoint3d(), TsGePoint3d(9, 9, 0));
    TsDbObjectId inserted;
    ASSERT_EQ(db.insert(inserted, u"FromFile", &source), Tsro::eOk);
    // Without this check the comparison after the rollback could pass even if none of the changes
    // showed in the dump.
    ASSERT_NE(tsTestDumpDatabase(&db, true), afterLine);
    ASSERT_EQ(journal->rollbackOpenGroup(), Tsro::eOk);
    EXPECT_EQ(tsTestDumpDatabase(&db, true), afterLine);
    // The rollback empties the inner group but leaves it open, so both beginGroup calls still need
    // their endGroup.
    journal->endGroup();
    journal->endGroup();
    // The outer group is one step: undoing it gives the first state.
    EXPECT_EQ(journal->stepCount(), 1u);
    // The result is the number of steps really undone: five are asked for, one exists. A further
    // call gives 0.
    EXPECT_EQ(journal->undoSteps(5), 1);
    EXPECT_EQ(tsTestDumpDatabase(&db, true), before);
    EXPECT_EQ(journal->undoSteps(1), 0);
}

TEST(DbUndo, StepsOutsideGroupsAndEmptyGroups) {
    TsDbDatabase db;
    db.enableUndoRecording(true);
    TsDbUndoJournal* j = db.undoJournal();
    TsDbDrawingBuilder b(&db);
    j->beginGroup();
    j->endGroup();  // nothing recorded: no step
    EXPECT_EQ(j->stepCount(), 0u);
    TsDbObjectId a = b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));  // outside any group
    j->beginGroup();
    TsDbObjectId c = b.circle(TsGePoint3d(), 1);
    j->endGroup();
    // The lone line is one step and the circle's group the other; undoing takes the newest first,
    // so the circle goes before the line.
    EXPECT_EQ(j->stepCount(), 2u);
    EXPECT_EQ(j->undoSteps(1), 1);
    EXPECT_TRUE(a.isValid());
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(j->undoSteps(1), 1);
    EXPECT_FALSE(a.isValid());
    // With no group open there is nothing to roll back, and the call reports that instead of
    // undoing a finished step.
    EXPECT_EQ(j->rollbackOpenGroup(), Tsro::eNotApplicable);
}
