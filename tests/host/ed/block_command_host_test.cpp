// What the block commands ask of the host: keyword lists with global names, numbers with keywords,
// the UCS and points typed in it, entity data and the entity list, colours, CHPROP's colour and
// lineweight answers, environment settings, saves in the version asked for, queued command text.

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/cmcolor.h"
#include "host/db/database.h"
#include "host/db/hyperlink.h"
#include "host/ed/cmdqueue.h"
#include "host/ed/envsettings.h"
#include "host/ed/input.h"
#include "host/ed/selset.h"
#include "host/ed/shell.h"
#include "host/pal/fs.h"
#include "host/rx/sysvar.h"
#include "tests/support/host_commands.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Plays the user's part with typed text: answers are queued as one line, with semicolons between
// them, and a prompt function or a whole command then reads them in order. The fixture gives each
// test a new document and database. The input queue and the document manager are shared instances,
// so leftover answers are cleared and all documents closed afterwards. Results are checked in the
// database, in the bytes of saved files, or by a second reader such as a fresh variables
// dictionary.
class BlockCommandHost : public ::testing::Test {
protected:
    // The shell must run before a document is made. The database is taken from the document, so
    // both pointers are borrowed and stop being usable once TearDown closes all documents.
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        doc = tsDocManagerPtr()->newDocument();
        db = doc->database();
        folder = tsTestMakeFolder("block-host");
    }
    void TearDown() override {
        TsEdInput::instance().clear();
        tsDocManagerPtr()->closeAll();
    }
    // Clears first, so an answer that an earlier case left unread can't reply to the next prompt.
    static void answers(const TsString& line) {
        TsEdInput::instance().clear();
        TsEdInput::instance().pushLine(line);
    }
    TsApDocument* doc = nullptr;
    TsDbDatabase* db = nullptr;
    std::string folder;
};

// Names before the lone underscore are the local ones, those after it the global ones, paired by
// position: F matches Farbe, the second local name, and gives Color, the second global one. A
// leading underscore in the answer picks the global name directly. Without a global half the
// keyword comes back as written in the list.
TEST_F(BlockCommandHost, KeywordListsGiveTheGlobalKeyword) {
    struct Case {
        const char16_t* list;
        const char16_t* typed;
        int rc;
        const char16_t* keyword;
    } cases[] = {
        {u"Alle Farbe _ All Color", u"F", TsRt::Normal, u"Color"},
        {u"Alle Farbe _ All Color", u"_color", TsRt::Normal, u"Color"},
        {u"Alle Farbe _ All Color", u"alle", TsRt::Normal, u"All"},
        {u"LAyer LType", u"LA", TsRt::Normal, u"LAyer"},
        {u"LAyer LType", u"LT", TsRt::Normal, u"LType"},
        {u"LAyer LType", u"", TsRt::None, u""},
        {u"LAyer LType", u"^C", TsRt::Cancel, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TsString(c.typed).toUtf8());
        answers(c.typed);
        tsedInitGet(0, c.list);
        TsString keyword;
        EXPECT_EQ(tsedGetKword(u"? ", keyword), c.rc);
        if (c.rc == TsRt::Normal) EXPECT_EQ(keyword, c.keyword);
    }
    // An answer that is no keyword is asked again.
    answers(u"X;LA");
    tsedInitGet(0, u"LAyer");
    TsString keyword;
    EXPECT_EQ(tsedGetKword(u"? ", keyword), TsRt::Normal);
    EXPECT_EQ(keyword, u"LAyer");
}

TEST_F(BlockCommandHost, NumbersWithKeywordsAndNoNegatives) {
    // NoNeg refuses -1 and the prompt asks again, so 0.5 is the value returned.
    answers(u"-1;0.5");
    tsedInitGet(TsRsg::NoNeg, u"BYLayer BYBlock _ BYLayer BYBlock");
    double value = 0;
    EXPECT_EQ(tsedGetReal(u"? ", value), TsRt::Normal);
    EXPECT_DOUBLE_EQ(value, 0.5);
    answers(u"byb");
    // The flags and keywords hold for one prompt, so they are set again before the next.
    tsedInitGet(TsRsg::NoNeg, u"BYLayer BYBlock _ BYLayer BYBlock");
    // A keyword typed at a number prompt comes back as a result code; its text is then fetched
    // with tsedGetInput. The short form byb is enough, as the capitals in BYBlock mark it.
    EXPECT_EQ(tsedGetReal(u"? ", value), TsRt::Keyword);
    TsString keyword;
    EXPECT_EQ(tsedGetInput(keyword), TsRt::Normal);
    EXPECT_EQ(keyword, u"BYBlock");
}

TEST_F(BlockCommandHost, PointsAreTypedInTheUcs) {
    tsTestRunCommand(u"UCS", u"Z;90");
    TsGeMatrix3d ucs;
    ASSERT_TRUE(tsdbUcsMatrix(ucs));
    // After a quarter turn about Z, a typed (x,y) lies at (-y,x) in the world: 10,0 becomes (0,10)
    // and 10,5 becomes (-5,10). The last semicolon gives the empty answer that ends the command.
    tsTestRunCommand(u"LINE", u"10,0;10,5;");
    tsTestRunCommand(u"UCS", u"Origin;1,2");
    tsTestRunCommand(u"LINE", u"0,0;@1,0;");
    std::vector<TsDbLine*> lines;
    TsDbObjectPointer<TsDbBlockTableRecord> ms(db->modelSpaceId(), TsDb::kForRead);
    // The checks below take the first line found as the first one drawn, so they rely on the block
    // listing its entities in the order they were added.
    for (TsDbObjectId id : ms->entityIds())
        if (auto* l = TsDbLine::cast(id.object())) lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0]->startPoint().isEqualTo(TsGePoint3d(0, 10, 0)));
    EXPECT_TRUE(lines[0]->endPoint().isEqualTo(TsGePoint3d(-5, 10, 0)));
    // The new origin (1,2) was typed in the turned UCS: (-2,1) in the world.
    EXPECT_TRUE(lines[1]->startPoint().isEqualTo(TsGePoint3d(-2, 1, 0)));
    // The relative step @1,0 is turned too: it adds (0,1) in the world, so (-2,1) becomes (-2,2).
    EXPECT_TRUE(lines[1]->endPoint().isEqualTo(TsGePoint3d(-2, 2, 0)));
    tsTestRunCommand(u"UCS", u"World");
    ASSERT_TRUE(tsdbUcsMatrix(ucs));
    EXPECT_TRUE(ucs.isEqualTo(TsGeMatrix3d::kIdentity));
}

TEST_F(BlockCommandHost, EntityDataAndTheEntityListAlsoFromAnErasedEntity) {
    TsDbDrawingBuilder b(db);
    b.layer(u"Walls", 1);
    const TsDbObjectId first = b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    const TsDbObjectId second = b.circle(TsGePoint3d(), 1);
    const TsDbObjectId third = b.line(TsGePoint3d(), TsGePoint3d(0, 1, 0));
    {
        TsDbObjectPointer<TsDbEntity> e(second, TsDb::kForWrite);
        e->setLayer(u"Walls");
        // The expected group 420 value packs these parts as one byte each: 10 is 0A, 20 is 14 and
        // 30 is 1E, giving 0x0A141E.
        e->setColor(TsCmColor::fromRGB(10, 20, 30));
        e->setLineWeight(50);
    }
    TsDsName n1, n2, n3, next;
    tsdbGetTsDsName(n1, first);
    tsdbGetTsDsName(n2, second);
    tsdbGetTsDsName(n3, third);
    // The list belongs to the caller; the deleter releases the whole chain at the end of the test.
    std::unique_ptr<TsResbuf, int (*)(TsResbuf*)> data(tsdbEntGet(n2), &tsutRelRb);
    std::map<int, TsResbuf*> groups;
    // The map borrows nodes from that chain and keeps the last one for a code that occurs more
    // than once.
    for (TsResbuf* rb = data.get(); rb; rb = rb->rbnext) groups[rb->restype] = rb;
    EXPECT_EQ(groups[0]->rstring, u"CIRCLE");
    EXPECT_EQ(groups[8]->rstring, u"Walls");
    EXPECT_EQ(groups[420]->rint, 0x0A141E);
    EXPECT_EQ(groups[370]->rint, 50);
    // Group 6 is the linetype, left out of the data when the entity takes it from its layer.
    EXPECT_EQ(groups.count(6), 0u);  // by layer
    // A null name starts the walk at the first entity of the drawing.
    ASSERT_EQ(tsdbEntNext(nullptr, next), TsRt::Normal);
    EXPECT_EQ(next, n1);
    {
        TsDbObjectPointer<TsDbEntity> e(second, TsDb::kForWrite);
        e->erase();
    }
    EXPECT_EQ(tsdbEntGet(n2), nullptr);
    // An erased entity has no data but keeps its place in the order, so a walk can go on from its
    // name. From the last entity the walk ends with Error.
    ASSERT_EQ(tsdbEntNext(&n2, next), TsRt::Normal);
    EXPECT_EQ(next, n3);
    EXPECT_EQ(tsdbEntNext(&n3, next), TsRt::Error);
}

TEST_F(BlockCommandHost, ColoursAsTyped) {
    // An index of -1 skips the index check, for the true colour. In rows where ok is false the
    // method and index are fillers, since the loop stops before it reads them. 256 means the same
    // as BYLAYER, 300 is beyond the index range, and 1,2 lacks a third part.
    struct Case {
        const char16_t* text;
        bool ok;
        TsCmColor::Method method;
        short index;
    } cases[] = {{u"BYLAYER", true, TsCmColor::kByLayer, 256}, {u"_byblock", true, TsCmColor::kByBlock, 0},
                 {u"7", true, TsCmColor::kByACI, 7},         {u"10,20,30", true, TsCmColor::kByColor, -1},
                 {u"256", true, TsCmColor::kByLayer, 256},   {u"300", false, TsCmColor::kByLayer, 0},
                 {u"1,2", false, TsCmColor::kByLayer, 0},    {u"red", true, TsCmColor::kByACI, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(TsString(c.text).toUtf8());
        TsCmColor color;
        EXPECT_EQ(tsCmParseColor(c.text, true, color), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(color.colorMethod(), c.method);
        if (c.index >= 0) EXPECT_EQ(color.colorIndex(), c.index);
    }
}

TEST_F(BlockCommandHost, ChpropTakesTrueColoursColourBooksAndMillimetres) {
    TsDbDrawingBuilder b(db);
    const TsDbObjectId line = b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    // The handle picks the line without a point on screen, and the empty answer after it ends the
    // selection.
    const TsString sel = TsString(line.handle().hex()) + u";;";
    tsTestRunCommand(u"CHPROP", sel + u"_C;_TRUECOLOR;10,20,30;_LW;0.47;");
    {
        TsDbObjectPointer<TsDbEntity> e(line, TsDb::kForRead);
        EXPECT_EQ(e->trueColor(), 0x0A141E);
        // 0.47 mm is 47 hundredths. The nearest standard values are 40, 50 and 53, and 50 is
        // closest, 3 away.
        EXPECT_EQ(e->lineWeight(), 50);  // the nearest standard lineweight
    }
    TsCmColor book;
    ASSERT_TRUE(tsCmParseColor(u"10,20,30", false, book));
    const TsCmColor named = TsCmColor::fromBook(1, 2, 3, u"TESSARO", u"SAND");
    {
        TsDbObjectPointer<TsDbEntity> e(line, TsDb::kForWrite);
        e->setColor(named);
    }
    const TsDbObjectId other = b.line(TsGePoint3d(), TsGePoint3d(2, 0, 0));
    tsTestRunCommand(u"CHPROP", TsString(other.handle().hex()) + u";;_C;_COLORBOOK;TESSARO;SAND;");
    TsDbObjectPointer<TsDbEntity> e(other, TsDb::kForRead);
    // The book and the colour are answered separately but read back as one text, with a $ between
    // them.
    EXPECT_EQ(e->colorBookName(), u"TESSARO$SAND");
}

TEST_F(BlockCommandHost, SavesKeepTheVersionAskedForAndHostOnlyProperties) {
    TsDbDrawingBuilder b(db);
    const TsDbObjectId gate = b.block(u"Gate");
    const TsDbObjectId line = b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(gate, TsDb::kForWrite);
        btr->setPaperOrientation(true);
        _HLINK link{u"https://example.org/gate", u"Gate", u""};
        btr->setHyperlink(&link);
    }
    // The request for 16 is saved with the same mark as 23, so the mark in a file doesn't always
    // tell which number was asked for.
    struct Case {
        int version;
        const char* acadver;
    } cases[] = {{25, "AC1018"}, {27, "AC1021"}, {23, "AC1015"}, {33, "AC1032"}, {16, "AC1015"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Each version gets its own file name, so a case can't pass on a file left by the one
        // before.
        const TsString path(folder + "/v" + std::to_string(c.version) + ".dwg");
        ASSERT_EQ(db->saveAs(path, c.version), Tsro::eOk);
        std::string bytes;
        ASSERT_TRUE(tsPalReadFile(path, bytes));
        EXPECT_NE(bytes.find(c.acadver), std::string::npos);
        TsDbDatabase back;
        ASSERT_EQ(back.readDwgFile(path), Tsro::eOk);
        TsDbObjectPointer<TsDbBlockTable> table(back.blockTableId(), TsDb::kForRead);
        TsDbObjectId id;
        ASSERT_EQ(table->getAt(u"Gate", id), Tsro::eOk);
        table.close();
        TsDbObjectPointer<TsDbBlockTableRecord> btr(id, TsDb::kForRead);
        // Both properties must survive in every version tried, the oldest included, and not just
        // in the newest.
        EXPECT_TRUE(btr->paperOrientation());
        ASSERT_NE(btr->hyperlink(), nullptr);
        EXPECT_EQ(btr->hyperlink()->name, u"https://example.org/gate");
    }
    (void)line;
}

TEST_F(BlockCommandHost, TheWblockCommandHonoursTheSaveFormatOverride) {
    TsDbDrawingBuilder(db).line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    // The override has to be in place before the command runs, since the script gives no version.
    // 24 leads to AC1018, the same mark that 25 gives in the test above. The setting still reads
    // 24 after the command.
    ASSERT_EQ(tsedSetEnv(u"SAVEHOOK_SAVEFORMAT_OVERRIDE", u"24"), TsRt::Normal);
    const TsString path(folder + "/override.dwg");
    // The asterisk stands for the whole drawing in place of a block name.
    tsTestRunCommand(u"-WBLOCK", path + u";*");
    std::string bytes;
    ASSERT_TRUE(tsPalReadFile(path, bytes));
    EXPECT_NE(bytes.find("AC1018"), std::string::npos);
    TsString value;
    ASSERT_EQ(tsedGetEnv(u"SAVEHOOK_SAVEFORMAT_OVERRIDE", value), TsRt::Normal);
    EXPECT_EQ(value, u"24");
    EXPECT_EQ(tsedGetEnv(u"NO_SUCH_SETTING_ANYWHERE", value), TsRt::Error);
}

// With no semicolon in the text, the first space ends the command name and what follows is one
// answer, so "My Gate" keeps its space. With semicolons each part is a line of its own. The
// closing newline adds no empty line.
TEST_F(BlockCommandHost, QueuedTextIsANameAndOneAnswer) {
    struct Case {
        const char16_t* text;
        std::vector<TsString> lines;
    } cases[] = {
        {u"_-bedit My Gate\n", {u"_-bedit", u"My Gate"}},
        {u"LINE\n", {u"LINE"}},
        {u"LINE;0,0;1,1\n", {u"LINE", u"0,0", u"1,1"}},
    };
    for (const Case& c : cases) {
        TsEdCommandQueue& queue = TsEdCommandQueue::instance();
        // The queue is one shared instance, so lines from an earlier case would otherwise be taken
        // along with this one's.
        queue.clear();
        queue.send(doc, c.text, false);
        EXPECT_EQ(queue.takeLines(), c.lines);
    }
}

TEST_F(BlockCommandHost, ThePalettesListLengthAndRecentFolderOutliveTheRun) {
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    ASSERT_EQ(vars->getVariable(u"BLOCKMRULIST")->setValue(TsVarValue::ofShort(12)), Tsro::eOk);
    ASSERT_EQ(vars->getVariable(u"BLOCKSRECENTFOLDER")->setValue(TsVarValue::ofString(u"/blocks")), Tsro::eOk);
    // A fresh dictionary reads them from the profile's store.
    TsRxVariablesDictionary fresh;
    // Reading through the dictionary that was just set would show its value in memory. The new one
    // has to fetch it from the store, and the default of 0 would show that nothing was found.
    EXPECT_EQ(fresh.getInt16(u"BLOCKMRULIST", 0), 12);
    EXPECT_EQ(fresh.getString(u"BLOCKSRECENTFOLDER"), u"/blocks");
}

}  // namespace
