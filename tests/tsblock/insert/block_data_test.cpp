// The dialogs' settings records: one per drawing and dialog, gone with the drawing.

#include "tests/tsblock/insert/insert_fixture.h"
#include "tsblock/insert/block_data.h"

TEST_F(InsertTest, EachDrawingAndDialogHasItsOwnRecordWithTheDefaults) {
    destroyBlockDataManagers();  // a document switch made the palette's model, and with it a record
    const size_t othersReactors = db->reactorCount();  // the recent list's tracking reactors
    setShort(u"INSUNITS", 4);
    CBlockData* insert = CurrentInsertData();
    EXPECT_TRUE(insert->bPointOnScreen);
    EXPECT_EQ(insert->scale[0], 1.0);
    EXPECT_EQ(insert->scale[2], 1.0);
    EXPECT_EQ(insert->rotation, 0.0);
    EXPECT_EQ(insert->postProcess, kBlockPostNone);
    EXPECT_EQ(insert->saveFormat, 64);
    EXPECT_TRUE(insert->bAutoPlacement);
    EXPECT_FALSE(insert->bRepeat);
    EXPECT_EQ(insert->units, 4);
    EXPECT_NE(static_cast<CBlockData*>(insert), CurrentBlockData());
    EXPECT_NE(CurrentBlockData(), CurrentWBlockData());
    EXPECT_EQ(insert, CurrentInsertData());

    insert->name = u"Door";
    TsApDocument* second = tsDocManagerPtr()->newDocument();
    EXPECT_TRUE(CurrentInsertData()->name.isEmpty());
    CurrentInsertData()->name = u"Gate";
    tsDocManagerPtr()->setCurDocument(doc);
    EXPECT_EQ(CurrentInsertData()->name, TsString(u"Door"));

    // Closing a drawing deletes its records and takes the manager's reactor off its database.
    TsDbDatabase* secondDb = second->database();
    size_t reactors = secondDb->reactorCount();
    EXPECT_GE(reactors, 1u);
    tsDocManagerPtr()->closeDocument(second);
    tsDocManagerPtr()->setCurDocument(doc);
    EXPECT_EQ(CurrentInsertData()->name, TsString(u"Door"));
    destroyBlockDataManagers();
    EXPECT_EQ(db->reactorCount(), othersReactors);
    EXPECT_TRUE(CurrentInsertData()->name.isEmpty());
}

TEST_F(InsertTest, WithoutADrawingOneRecordServesEveryCall) {
    tsDocManagerPtr()->closeAll();
    CBlockData* first = CurrentInsertData();
    EXPECT_EQ(first, CurrentInsertData());  // no new record for each call
    destroyBlockDataManagers();             // and it goes with its manager (the leak checker sees it)
}

TEST_F(InsertTest, RecordsStoredCopiedAndMoved) {
    CBlockData a;
    a.setBlockPath(u"/x/door.dwg");
    EXPECT_EQ(a.originalBlockPath, TsString(u"/x/door.dwg"));
    a.setBlockPath(TsString());
    EXPECT_TRUE(a.blockPath.isEmpty());
    EXPECT_TRUE(a.originalBlockPath.isEmpty());
    a.name = u"Door";
    a.iconBytes = {1, 2, 3};
    CBlockData b(std::move(a));
    EXPECT_EQ(b.name, TsString(u"Door"));
    EXPECT_TRUE(a.name.isEmpty());
    EXPECT_TRUE(a.iconBytes.empty());

    CBlockDataManager manager;
    auto* record = new CBlockData();
    manager.setDrawingData(db, record);
    manager.setDrawingData(db, record);  // the same record again changes nothing
    EXPECT_EQ(manager.current(), record);
    manager.setDrawingData(db, new CBlockData());  // a different one replaces (and deletes) it
    EXPECT_NE(manager.current(), record);
    manager.setDrawingData(db, nullptr);
    EXPECT_EQ(manager.recordCount(), 0u);
}
