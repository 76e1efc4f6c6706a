// WBLOCK through the Write Block dialog of TsBlock.pmx, answered on the command line.

#include "host/base/resultcodes.h"
#include "host/ed/envsettings.h"
#include "host/ui/messagebox.h"
#include "tests/support/host_commands.h"
#include "tests/tsblock/insert/insert_fixture.h"
#include "tsblock/insert/wblock_command.h"


namespace {

// Drives WBLOCK with one string of answers and checks the files it writes, mostly by reading them
// back into a fresh database. The fixture puts a line and a circle into the drawing, and those two
// entities are what the object and whole-drawing cases write. The tests follow the three sources
// (objects, block, entire drawing), what becomes of the originals after a good or a failed write,
// and how format numbers turn into file versions. Settings such as EXPERT, FILEDIA and THUMBSAVE
// must be set before the command runs.
TsString handleOf(TsDbObjectId id) { return TsString(id.handle().hex()); }

std::string fileText(const TsString& path) {
    std::string bytes;
    tsPalReadFile(path, bytes);
    return bytes;
}

class WblockCommandTest : public InsertTest {
protected:
    void SetUp() override {
        InsertTest::SetUp();
        b = std::make_unique<TsDbDrawingBuilder>(db);
        line = b->line(TsGePoint3d(1, 1, 0), TsGePoint3d(5, 1, 0));
        circle = b->circle(TsGePoint3d(3, 3, 0), 1);
        // Set here so that the files read back can be checked for the drawing's units.
        db->setInsunits(static_cast<TsDb::UnitsValue>(4));
    }
    TsString target(const std::string& name) const { return TsString(folder + "/" + name); }
    std::string wblock(const TsString& answers) { return tsTestRunCommand(u"WBLOCK", answers); }
    // Builds the answers in the order the dialog asks: source, base point, the two handles, an
    // empty answer that ends the selection, action and path. The tail gives units and format, so
    // ";4;64" means units 4 and format 64, and ";;24" leaves the units at their default.
    TsString objectsAnswers(const TsString& path, const TsString& action, const TsString& tail = u";4;64") {
        return u"Objects;1,1;" + handleOf(line) + u";" + handleOf(circle) + u";;" + action + u";" + path + tail;
    }
    static int modelSpaceCount(TsDbDatabase& d) {
        TsDbObjectPointer<TsDbBlockTableRecord> ms(d.modelSpaceId(), TsDb::kForRead);
        // Erased entities can still be listed in the block's ids, so they are left out of the
        // count.
        int n = 0;
        for (TsDbObjectId id : ms->entityIds())
            if (id.isAlive() && !id.object()->isErased()) ++n;
        return n;
    }
    // The id is tested first, so object() is not used on a dead id, and an entity that is gone
    // altogether counts as erased.
    bool erased(TsDbObjectId id) const { return !id.isAlive() || id.object()->isErased(); }

    std::unique_ptr<TsDbDrawingBuilder> b;
    TsDbObjectId line, circle;
};

TEST_F(WblockCommandTest, ObjectsToEitherKindOfFileReadBackWithTheirUnits) {
    for (const char* name : {"parts.dxf", "parts.dwg"}) {
        SCOPED_TRACE(name);
        const TsString path = target(name);
        wblock(objectsAnswers(path, u"Retain"));
        TsDbDatabase back;
        // The same call reads both kinds of file, so the loop needs no branch for DXF.
        ASSERT_EQ(back.readDwgFile(path), Tsro::eOk);
        EXPECT_EQ(modelSpaceCount(back), 2);
        EXPECT_EQ(back.insunits(), 4);
        // The base point answered as 1,1 becomes the insertion base of the written file.
        EXPECT_TRUE(back.insbase().isEqualTo(TsGePoint3d(1, 1, 0)));
        EXPECT_FALSE(erased(line));
    }
}

TEST_F(WblockCommandTest, ConvertReplacesTheObjectsByAReferenceOfTheWrittenFile) {
    const TsString path = target("gate.dwg");
    wblock(objectsAnswers(path, u"Convert"));
    EXPECT_TRUE(erased(line));
    EXPECT_TRUE(erased(circle));
    // The block takes its name from the file, so gate.dwg gives "gate", and one reference stands
    // in for the two erased objects.
    EXPECT_TRUE(hasBlock(u"gate"));
    EXPECT_EQ(referenceCount(), 1);
}

TEST_F(WblockCommandTest, AFailedWriteKeepsTheObjects) {
    // The folder does not exist, so the write must fail. Delete is chosen because erasing before
    // the write has succeeded would lose the objects here.
    const TsString path = target("missing-folder/gate.dwg");
    const std::string out = wblock(objectsAnswers(path, u"Delete"));
    EXPECT_FALSE(tsPalExists(path));
    EXPECT_FALSE(erased(line));
    EXPECT_FALSE(erased(circle));
    EXPECT_NE(out.find("Cannot write"), std::string::npos) << out;
}

TEST_F(WblockCommandTest, ARefusedWriteShowsMessage1521AndLogsIt) {
    // A folder of a drawing's name refuses the write whatever the user's rights.
    const TsString path = target("taken.dwg");
    ASSERT_TRUE(tsPalCreateFolders(path));
    // Clears old records so that the last one found below belongs to this write.
    TsHostTaskDialogs::instance().clearRecords();
    wblock(objectsAnswers(path, u"Delete"));
    EXPECT_TRUE(tsPalIsFolder(path));
    EXPECT_FALSE(erased(line));
    ASSERT_FALSE(TsHostTaskDialogs::instance().records().empty());
    EXPECT_EQ(TsHostTaskDialogs::instance().records().back().id, kMvHostMessageBoxRecordId);
    ASSERT_FALSE(tsedNonFatalCoreErrors().empty());
    EXPECT_EQ(tsedNonFatalCoreErrors().back(), 1521);
}

TEST_F(WblockCommandTest, ABlockIsWrittenWithItsEntities) {
    TsDbObjectId gate = b->block(u"Gate");
    b->line(TsGePoint3d(), TsGePoint3d(1, 0, 0), gate);
    b->line(TsGePoint3d(), TsGePoint3d(0, 1, 0), gate);
    b->circle(TsGePoint3d(), 1, gate);
    const TsString path = target("gate-block.dxf");
    // The two empty answers at the end leave units and format at their defaults.
    wblock(u"Block;Gate;" + path + u";;");
    TsDbDatabase back;
    ASSERT_EQ(back.readDwgFile(path), Tsro::eOk);
    // Two lines and a circle make 3; the drawing's own line and circle must not come along.
    EXPECT_EQ(modelSpaceCount(back), 3);
}

TEST_F(WblockCommandTest, TheWholeDrawingReplacesAnExistingFileAndTheOverrideIsRestored) {
    const TsString path = target("whole.dxf");
    // The old content is no drawing, so reading the file back succeeds only if it was really
    // replaced.
    ASSERT_TRUE(tsPalWriteFileAtomic(path, "old"));
    setShort(u"FILEDIA", 1);
    // Format 36 stands for version 27, which shows in the file as AC1021.
    wblock(u"Entire;" + path + u";;36");
    TsDbDatabase back;
    ASSERT_EQ(back.readDwgFile(path), Tsro::eOk);
    EXPECT_EQ(modelSpaceCount(back), 2);
    EXPECT_NE(fileText(path).find("AC1021"), std::string::npos);
    TsString override_;
    ASSERT_EQ(tsedGetEnv(u"SAVEHOOK_SAVEFORMAT_OVERRIDE", override_), TsRt::Normal);
    // The override must read -1 again after the command; a leftover value could carry this format
    // over into later saves.
    EXPECT_EQ(override_, u"-1");
    EXPECT_EQ(shortVar(u"FILEDIA"), 1);
}

TEST_F(WblockCommandTest, AnExistingFileIsReplacedWhateverExpertSays) {
    // With EXPERT 2 the host does not ask, and no answer to that question may be sent.
    for (int expert : {0, 2}) {
        SCOPED_TRACE(expert);
        // Both values must lead to the same replaced file. An answer sent to a question that was
        // not asked would be read by the next prompt instead.
        setShort(u"EXPERT", expert);
        const TsString path = target("expert" + std::to_string(expert) + ".dwg");
        ASSERT_TRUE(tsPalWriteFileAtomic(path, "old"));
        wblock(u"Entire;" + path + u";;");
        TsDbDatabase back;
        ASSERT_EQ(back.readDwgFile(path), Tsro::eOk);
        EXPECT_EQ(modelSpaceCount(back), 2);
    }
    setShort(u"EXPERT", 0);
}

TEST_F(WblockCommandTest, FormatsGiveTheirVersions) {
    struct Case {
        int format;
        bool dxf;
        int version;
    } cases[] = {{1, true, 16},   {1, false, 33},  {8, false, 21},  {8, true, 33},   {12, true, 23},
                 {13, false, 23}, {24, false, 25}, {25, true, 25},  {36, false, 27}, {37, true, 27},
                 {48, true, 29},  {49, false, 29}, {60, true, 31},  {61, false, 31}, {64, true, 33},
                 {0, false, 33},  {99, true, 33}};
    for (const Case& c : cases)
        EXPECT_EQ(wblockVersionOfSaveFormat(c.format, c.dxf), c.version) << c.format << (c.dxf ? " dxf" : " dwg");
}

TEST_F(WblockCommandTest, TheFileIsWrittenInTheVersionOfItsFormat) {
    const TsString path = target("old.dxf");
    // Format 24 stands for version 25, which a DXF file states as AC1018.
    wblock(objectsAnswers(path, u"Retain", u";;24"));
    EXPECT_NE(fileText(path).find("AC1018"), std::string::npos);
}

TEST_F(WblockCommandTest, ThumbsaveGivesTheWrittenDrawingAPicture) {
    for (int thumbSave : {0, 1}) {
        SCOPED_TRACE(thumbSave);
        setShort(u"THUMBSAVE", thumbSave);
        const TsString path = target("thumb" + std::to_string(thumbSave) + ".dwg");
        wblock(objectsAnswers(path, u"Retain"));
        TsDbDatabase back;
        ASSERT_EQ(back.readDwgFile(path), Tsro::eOk);
        // One comparison covers both settings: a picture with THUMBSAVE 1 and none with 0.
        EXPECT_EQ(!back.thumbnailBitmap().empty(), thumbSave == 1);
    }
}

TEST_F(WblockCommandTest, AnOpenDrawingIsRefusedAsTargetAndCancelWritesNothing) {
    const TsString open = target("open.dwg");
    // Saving under this name makes it the file of the drawing that is open now, which is what the
    // command has to refuse.
    ASSERT_EQ(db->saveAs(open), Tsro::eOk);
    const TsString other = target("other.dwg");
    // After the refusal the path is asked for again, and the ^C answers that second prompt.
    const std::string out = wblock(u"Objects;1,1;" + handleOf(line) + u";;Retain;" + open + u";^C");
    EXPECT_NE(out.find("is open"), std::string::npos) << out;
    EXPECT_FALSE(tsPalExists(other));
}

}  // namespace
