// RESETBLOCK, the command stream, the drawing previews and the recent written blocks' test command.

#include "host/db/blockrep.h"
#include "host/db/protocolext.h"
#include "host/ed/selset.h"
#include "tests/support/host_commands.h"
#include "tests/tsblock/insert/insert_fixture.h"
#include "tsblock/insert/resetblock.h"

namespace {

// Runs RESETBLOCK on references of a dynamic block and checks which of them lose their
// representation and what the command reports. The fixture makes the block "Door" dynamic before
// any test body runs, and dynamicReference then inserts references of it that carry a
// representation. References reach the command either as a preselection or as handles typed as
// answers. The remaining tests cover the command stream's refusal of unusable text, drawing
// previews and the output of the recent-blocks test command.
TsString handleOf(TsDbObjectId id) { return TsString(id.handle().hex()); }

class ResetBlockTest : public InsertTest {
protected:
    void SetUp() override {
        InsertTest::SetUp();
        b = std::make_unique<TsDbDrawingBuilder>(db);
        TsDbObjectId door = b->block(u"Door");
        b->line(TsGePoint3d(), TsGePoint3d(1, 0, 0), door);
        // A failed assertion in SetUp keeps the test body from running, so no test works with a
        // block that is not dynamic.
        ASSERT_EQ(tsdbMakeDynamicBlock(door), Tsro::eOk);
    }
    // A reference of the dynamic block with a representation of its own.
    TsDbObjectId dynamicReference(double x, const TsString& layer = u"0") {
        TsDbObjectId id = b->reference(u"Door", TsGePoint3d(x, 0, 0));
        // The representation interface is asked for by the two class descriptors and then cast, so
        // the reference class itself need not know it.
        auto* reps = TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()));
        TsDbObjectPointer<TsDbBlockReference> ref(id, TsDb::kForWrite);
        ref->setLayer(layer);
        TsDbObjectId rep;
        EXPECT_EQ(reps->createRepresentation(ref.get(), rep), Tsro::eOk);
        return id;
    }
    static bool hasRepresentation(TsDbObjectId id) {
        auto* reps = TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()));
        TsDbObjectPointer<TsDbBlockReference> ref(id, TsDb::kForRead);
        return reps->hasRepresentation(ref.get());
    }
    void preselect(const std::vector<TsDbObjectId>& ids) {
        TsDsName set;
        // Adding with two null arguments starts an empty set, to which the entities are then added
        // one at a time.
        tsedSSAdd(nullptr, nullptr, set);
        for (TsDbObjectId id : ids) {
            TsDsName e;
            tsdbGetTsDsName(e, id);
            tsedSSAdd(&e, &set, set);
        }
        tsedSSSetFirst(&set);
        // The set is freed here once it has been made the preselection, because the test expects
        // tsedSSOpenCount to be 0 after the command.
        tsedSSFree(set);
    }
    std::unique_ptr<TsDbDrawingBuilder> b;
};

TEST_F(ResetBlockTest, PreselectedReferencesAreResetWithoutAPromptAndOthersAreNotTaken) {
    const TsDbObjectId a = dynamicReference(0), c = dynamicReference(5), d = dynamicReference(10);
    const TsDbObjectId line = b->line(TsGePoint3d(), TsGePoint3d(1, 1, 0));
    // The plain line goes in with the three references, so a count of 3 shows that it was passed
    // over.
    preselect({a, c, d, line});
    const std::string out = tsTestRunCommand(u"RESETBLOCK");
    EXPECT_NE(out.find("3 block references were reset."), std::string::npos) << out;
    EXPECT_FALSE(hasRepresentation(a) || hasRepresentation(c) || hasRepresentation(d));
    EXPECT_EQ(tsedSSOpenCount(), 0);
}

TEST_F(ResetBlockTest, AReferenceOnALockedLayerIsCountedAndLeft) {
    b->layer(u"Locked");
    // The reference is put on the layer while that is still unlocked; the lock follows below.
    const TsDbObjectId locked = dynamicReference(0, u"Locked");
    {
        TsDbObjectPointer<TsDbLayerTable> layers(db->layerTableId(), TsDb::kForRead);
        TsDbObjectId id;
        layers->getAt(u"Locked", id);
        // The table is closed as soon as the id is known, before the layer record is opened for
        // writing.
        layers.close();
        TsDbObjectPointer<TsDbLayerTableRecord> layer(id, TsDb::kForWrite);
        layer->setIsLocked(true);
    }
    // The closing ";" sends an empty answer, which ends the selection.
    const std::string out = tsTestRunCommand(u"RESETBLOCK", handleOf(locked) + u";");
    EXPECT_NE(out.find("1 block reference lies on a locked layer."), std::string::npos) << out;
    // The locked reference has its own message and must not be counted among the reset ones as
    // well.
    EXPECT_NE(out.find("0 block references were reset."), std::string::npos) << out;
    EXPECT_TRUE(hasRepresentation(locked));
}

TEST_F(ResetBlockTest, OneSelectedReferenceIsOne) {
    const TsDbObjectId a = dynamicReference(0);
    const std::string out = tsTestRunCommand(u"RESETBLOCK", handleOf(a) + u";");
    EXPECT_NE(out.find("1 block reference was reset."), std::string::npos) << out;
}

TEST(CommandStreamTest, AnswersThatWouldSplitAreRefusedAndNothingRuns) {
    struct Case {
        const char16_t* text;
        bool accepted;
    } cases[] = {{u"_.-WBLOCK", true}, {u"", true}, {u"a b", true}, {nullptr, false},
                 {u"x\ny", false},     {u"x\r", false}, {u"\n", false}};
    for (const Case& c : cases) {
        CTsCommandStream stream;
        // Empty text and text with a blank are accepted, while null and anything holding a line
        // feed or carriage return are refused. An accepted string leaves the status at 5100.
        EXPECT_EQ(stream.appendString(c.text), c.accepted) << (c.text ? TsString(c.text).toUtf8() : "null");
        EXPECT_EQ(stream.status == 5100, c.accepted);
        if (!c.accepted) {
            // A refusal sticks: harmless text is turned down afterwards too, and run does not
            // report 5100.
            EXPECT_FALSE(stream.appendString(u"more"));
            EXPECT_NE(stream.run(), 5100);
        }
    }
    CTsCommandStream stream;
    // A status other than 5100 set from outside blocks the stream in the same way, and no chain is
    // built.
    stream.status = 5001;
    EXPECT_FALSE(stream.appendString(u"x"));
    EXPECT_EQ(stream.chain(), nullptr);
}

TEST_F(ResetBlockTest, DrawingPreviewsOfADatabase) {
    EXPECT_EQ(tsdbMakeDrawingPreview(nullptr, false), Tsro::eNoPreview);
    TsDbDatabase side;
    TsDbDrawingBuilder sb(&side);
    // One line is enough for a picture; the database without entities further down gets eNoPreview
    // and keeps an empty bitmap.
    sb.line(TsGePoint3d(), TsGePoint3d(10, 10, 0));
    EXPECT_EQ(tsdbMakeDrawingPreview(&side, false), Tsro::eOk);
    EXPECT_FALSE(side.thumbnailBitmap().empty());
    // A drawing that draws nothing gets no picture.
    TsDbDatabase empty;
    EXPECT_EQ(tsdbMakeDrawingPreview(&empty, false), Tsro::eNoPreview);
    EXPECT_TRUE(empty.thumbnailBitmap().empty());
}

TEST_F(ResetBlockTest, RecentWrittenBlocksWithoutTheManagedModulePrintOnlyTheHeader) {
    const std::string out = tsTestRunCommand(u"GetRecentWBlockListTest");
    // The whole output is compared, so one extra entry or message would fail the test.
    EXPECT_EQ(out, "Dump Current Recent Block Snapshots:\n");
}

}  // namespace
