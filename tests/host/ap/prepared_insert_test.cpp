// The host's -INSERT at command version 3, which runs the insertion a loaded module prepared (its
// request read through the module's function found by name), the insert-input source path while a
// file is read, DROPGEOM, the block list and the file dialog that asks until it has a file.

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/reactor.h"
#include "host/ed/draginsert.h"
#include "host/ed/paste.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/rx/appservices.h"
#include "host/rx/dynlinker.h"
#include "host/rx/sysvar.h"
#include "host/ui/filedialog.h"
#include "host/ui/taskdialog.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {
// The insertion waiting for the host. Empty means that nothing is prepared; the tests fill it and
// the exported function below hands it on.
std::optional<TsEdInsertRequest> gRequest;
// Entry point of the pretended module. It unlocks the module as soon as it is loaded, so that
// TearDown can unload it again.
int entry(int message, void* packet) {
    if (message == kTsRxInitAppMsg) tsrxDynamicLinker()->unlockModule(packet);
    return 0;
}
}  // namespace

// What the module of this test program has prepared.
extern "C" bool tsBlockPendingInsertRequest(TsEdInsertRequest* request) {
    // With nothing prepared the caller's request is left untouched, and the false result is the
    // only answer.
    if (!gRequest) return false;
    *request = *gRequest;
    // The request is copied and not used up: it stays waiting until a test replaces or resets it.
    return true;
}

namespace {

// Notes the insert-input source path whenever a block definition joins the drawing.
class SourceWatch : public TsDbDatabaseReactor {
public:
    // The cast gives null for anything but a block definition, so other objects joining the
    // drawing are passed over.
    void objectAppended(const TsDbDatabase*, const TsDbObject* obj) override {
        if (TsDbBlockTableRecord::cast(obj)) seen.push_back(tsedGetInsertInputSourceFilePath());
    }
    std::vector<TsString> seen;
};

// Sets up a library file and a drawing that both define CHAIR, with different contents: one circle
// in the library, two lines in the drawing. Counting the entities of CHAIR therefore tells which
// definition is in force after an insertion. The module is loaded first, since the host reads the
// request through it.
class PreparedInsert : public ::testing::Test {
protected:
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        ASSERT_TRUE(tsrxDynamicLinker()->loadLinkedModule(u"Preparer.cmx", &entry));
        folder = tsTestMakeFolder("prepared");
        // The library: CHAIR (a circle) and TABLE; its model space a line.
        TsDbDatabase lib;
        TsDbDrawingBuilder lb(&lib);
        lb.circle(TsGePoint3d(), 1, lb.block(u"CHAIR"));
        lb.line(TsGePoint3d(), TsGePoint3d(2, 0, 0), lb.block(u"TABLE"));
        // The only entity in the library's model space, which is what a block made from the whole
        // file will hold.
        lb.line(TsGePoint3d(), TsGePoint3d(9, 9, 0));
        library = TsString(folder + "/library.dwg");
        ASSERT_EQ(lib.saveAs(library), Tsro::eOk);
        newDrawing();
    }
    // Starts again from a known state. Closing all documents makes the old doc and db pointers
    // useless, so both are set anew here, and a reactor added to the former database does not
    // carry over.
    void newDrawing() {
        tsDocManagerPtr()->closeAll();
        doc = tsDocManagerPtr()->newDocument();
        db = doc->database();
        // The drawing's own CHAIR: two lines, referenced once.
        TsDbDrawingBuilder b(db);
        TsDbObjectId chair = b.block(u"CHAIR");
        b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), chair);
        b.line(TsGePoint3d(), TsGePoint3d(0, 1, 0), chair);
        b.reference(u"CHAIR", TsGePoint3d(50, 50, 0));
    }
    // Clears what would reach the next test, a waiting request and unread answers, then closes the
    // documents before the module is unloaded.
    void TearDown() override {
        gRequest.reset();
        TsEdInput::instance().clear();
        tsDocManagerPtr()->closeAll();
        tsrxDynamicLinker()->unloadModule(u"Preparer.cmx");
    }
    // Runs the prepared form of the command and returns its result code; the text it prints is
    // kept in printed for later checks. Leftover input is dropped first, so that the command sees
    // only the answers given here.
    int run(const TsEdInsertRequest& r, const TsString& answers) {
        gRequest = r;
        TsEdInput::instance().clear();
        // For empty answers no line is queued at all, rather than an empty one.
        if (!answers.isEmpty()) TsEdInput::instance().pushLine(answers);
        // The version has to be set before each run, since it selects the prepared insertion.
        // Without it the command asks its usual questions.
        tsedInitCommandVersion(3);
        TsOutputCapture out;
        int rc = tsedRunCommand(u"_.-INSERT");
        printed = out.utf8();
        return rc;
    }
    TsEdInsertRequest request(const TsString& name, int option) const {
        TsEdInsertRequest r;
        r.blockName = name;
        r.sourcePath = library;
        r.redefineOption = option;
        return r;
    }
    // Gives 0 for a name the drawing does not have, the same as for a block without living
    // entities.
    int entitiesOf(const TsString& name) const {
        auto* btr = TsDbBlockTableRecord::cast(tsedBlockNamed(db, name).object());
        int n = 0;
        if (btr)
            for (TsDbObjectId id : btr->entityIds()) n += id.isAlive() ? 1 : 0;
        return n;
    }
    // Keeps the order of the model space, so the drawing's first reference comes at the front and
    // the newest at the back.
    std::vector<TsDbBlockReference*> refs() const {
        std::vector<TsDbBlockReference*> out;
        for (TsDbObjectId id : TsDbBlockTableRecord::cast(db->modelSpaceId().object())->entityIds())
            if (auto* r = TsDbBlockReference::cast(id.object()); r && !r->isErased()) out.push_back(r);
        return out;
    }
    std::string folder, printed;
    TsString library;
    TsApDocument* doc = nullptr;
    TsDbDatabase* db = nullptr;
};

}  // namespace

TEST_F(PreparedInsert, TheDefinitionComesAsTheRedefineOptionSaysThenTheDragPlacesIt) {
    struct Case {
        const char* what;
        int option;
        TsString answers;
        int rc;
        int chairEntities;  // 2: the drawing's own, 1: the library's
        size_t references;
    };
    // The drawing starts with one reference, so 2 means that one was placed and 1 that none was.
    // Option 0 asks, 1 replaces, 2 keeps the drawing's definition, and 3 replaces without placing,
    // which is why its row has no point to answer.
    const Case cases[] = {
        {"keep", 2, u"3,4", TsRt::Normal, 2, 2},
        {"replace, old references follow", 1, u"3,4", TsRt::Normal, 1, 2},
        {"replace only, no reference", 3, u"", TsRt::Normal, 1, 1},
        {"ask: yes", 0, u"Yes;3,4", TsRt::Normal, 1, 2},
        {"ask: no", 0, u"No;3,4", TsRt::Normal, 2, 2},
        {"ask: cancelled", 0, u"^C", TsRt::Cancel, 2, 1},
        {"cancelled at the point: the replaced definition comes back", 1, u"^C", TsRt::Cancel, 2, 1},
    };
    for (const Case& c : cases) {
        // A fresh drawing for each row; otherwise a CHAIR replaced in one row would still be there
        // in the next.
        newDrawing();
        EXPECT_EQ(run(request(u"CHAIR", c.option), c.answers), c.rc) << c.what << printed;
        EXPECT_EQ(entitiesOf(u"CHAIR"), c.chairEntities) << c.what;
        EXPECT_EQ(refs().size(), c.references) << c.what;
        // No answer may be left over: an unread one would mean that the command asked fewer
        // questions than expected.
        EXPECT_EQ(TsEdInput::instance().pending(), 0u) << c.what;
    }
}

TEST_F(PreparedInsert, ABlockOfTheFileUnderANewNameAWholeFileAndThePresetValues) {
    SourceWatch watch;
    db->addReactor(&watch);
    // TABLE is taken from the library but joins the drawing as DESK, and no block named TABLE may
    // appear.
    TsEdInsertRequest r = request(u"TABLE", 0);
    r.newName = u"DESK";
    // With the point given in the request and nothing else asked on screen, the command runs to
    // its end without a single answer.
    r.pointOnScreen = false;
    r.point = TsGePoint3d(7, 8, 0);
    r.scale[0] = r.scale[1] = r.scale[2] = 2;
    r.rotation = 0.5;
    EXPECT_EQ(run(r, u""), TsRt::Normal) << printed;
    ASSERT_EQ(refs().size(), 2u);
    TsDbBlockReference* desk = refs().back();
    EXPECT_EQ(desk->blockTableRecord(), tsedBlockNamed(db, u"DESK"));
    EXPECT_EQ(desk->position(), TsGePoint3d(7, 8, 0));
    EXPECT_EQ(desk->scaleFactors().sx, 2.0);
    EXPECT_DOUBLE_EQ(desk->rotation(), 0.5);
    EXPECT_TRUE(tsedBlockNamed(db, u"TABLE").isNull());
    ASSERT_FALSE(watch.seen.empty());
    // The path is noted as the definition arrives, so it must be set before that; after the
    // command it is empty again.
    EXPECT_TRUE(watch.seen.front().endsWith(u"/library.dwg")) << watch.seen.front();
    EXPECT_EQ(tsedGetInsertInputSourceFilePath(), TsString());

    TsEdInsertRequest whole;
    whole.blockName = u"WHOLE";
    // Here blockPath names the file and no sourcePath is given: the block is made from the file's
    // model space, not from a block inside it. The library has one line there, hence one entity in
    // WHOLE.
    whole.blockPath = library;
    whole.scaleOnScreen = true;
    // The point comes first, then 3 for the scale, which is asked for because of scaleOnScreen,
    // then an empty answer.
    EXPECT_EQ(run(whole, u"1,1;3;"), TsRt::Normal) << printed;
    EXPECT_EQ(entitiesOf(u"WHOLE"), 1);
    EXPECT_EQ(refs().back()->scaleFactors().sx, 3.0);
    // The watch is a local object and the drawing outlives it, so it has to be removed before the
    // test ends.
    db->removeReactor(&watch);

    // A name the library lacks, and a missing library, leave nothing and say why.
    EXPECT_EQ(run(request(u"SOFA", 2), u"1,1"), TsRt::Normal);
    EXPECT_NE(printed.find("Cannot insert \"SOFA\""), std::string::npos) << printed;
    TsEdInsertRequest missing = request(u"SOFA", 2);
    missing.sourcePath = TsString(folder + "/none.dwg");
    run(missing, u"1,1");
    EXPECT_NE(printed.find("Cannot insert \"SOFA\""), std::string::npos) << printed;
    EXPECT_TRUE(tsedBlockNamed(db, u"SOFA").isNull());
    // The drawing's own CHAIR, DESK and WHOLE: the two failed insertions added none.
    EXPECT_EQ(refs().size(), 3u);
}

TEST_F(PreparedInsert, OtherVersionsAskAsBeforeAndNothingWaitingIsSaid) {
    // Set directly and not through run(), which would choose version 3. The waiting request for
    // TABLE must be ignored, and the typed answers place CHAIR.
    gRequest = request(u"TABLE", 2);
    TsEdInput::instance().pushLine(u"CHAIR;5,5;;;");
    EXPECT_EQ(tsedRunCommand(u"-INSERT"), TsRt::Normal);
    EXPECT_EQ(refs().size(), 2u);
    EXPECT_TRUE(tsedBlockNamed(db, u"TABLE").isNull());
    gRequest.reset();
    // The opposite case: the prepared form is chosen but the request is gone, so the command has
    // only its message to give.
    tsedInitCommandVersion(3);
    TsOutputCapture out;
    tsedRunCommand(u"-INSERT");
    EXPECT_NE(out.utf8().find("No prepared insertion is waiting."), std::string::npos) << out.utf8();
}

TEST_F(PreparedInsert, DropGeometryCopiesAFilesModelSpaceAndTheBlocksItUses) {
    // The dropped file: a reference of CHAIR (its own, a circle) and of a new block SEAT.
    TsDbDatabase drop;
    TsDbDrawingBuilder b(&drop);
    b.circle(TsGePoint3d(), 1, b.block(u"CHAIR"));
    b.line(TsGePoint3d(), TsGePoint3d(1, 1, 0), b.block(u"SEAT"));
    b.reference(u"CHAIR", TsGePoint3d());
    b.reference(u"SEAT", TsGePoint3d(1, 0, 0));
    TsString path(folder + "/drop dwg.dwg");
    ASSERT_EQ(drop.saveAs(path), Tsro::eOk);
    // The file name contains a space, so the answer puts it in quotes; the point to drop at
    // follows.
    TsEdInput::instance().pushLine(TsString(u"\"") + path + u"\";10,5");
    TsOutputCapture out;
    EXPECT_EQ(tsedRunCommand(u"DROPGEOM"), TsRt::Normal) << out.utf8();
    ASSERT_EQ(refs().size(), 3u);
    // The first reference is the drawing's own. The dropped ones keep their distance from each
    // other and move by the point: 0,0 goes to 10,5 and 1,0 to 11,5.
    EXPECT_EQ(refs()[1]->position(), TsGePoint3d(10, 5, 0));
    EXPECT_EQ(refs()[2]->position(), TsGePoint3d(11, 5, 0));
    EXPECT_EQ(entitiesOf(u"CHAIR"), 2);  // this drawing's definition stays
    EXPECT_EQ(entitiesOf(u"SEAT"), 1);
    // Only the file name is queued, because a missing file ends the command before a point is
    // needed.
    TsEdInput::instance().pushLine(TsString(folder + "/none.dwg"));
    tsedRunCommand(u"DROPGEOM");
    EXPECT_NE(out.utf8().find("none.dwg\" not found"), std::string::npos) << out.utf8();
    EXPECT_EQ(refs().size(), 3u);
}

TEST_F(PreparedInsert, TheBlockListAndTheDialogThatAsksUntilItHasAFile) {
    TsOutputCapture out;
    EXPECT_EQ(tsedListBlocks(db), TsRt::Normal);
    // Only the block made by the drawing is listed, although the database also has its model space
    // as a block record.
    EXPECT_EQ(out.utf8(), "\nDefined blocks.\n  \"CHAIR\"");
    EXPECT_EQ(tsedListBlocks(nullptr), TsRt::Error);

    TsHostApplicationServices::current()->setScriptActive(false);
    TsHostTaskDialogs& dialogs = TsHostTaskDialogs::instance();
    dialogs.clearAnswers();
    ASSERT_TRUE(dialogs.pushAnswerLine(TsString(u"file ") + TsString(folder)));  // a folder: asked again
    ASSERT_TRUE(dialogs.pushAnswerLine(TsString(u"file ") + TsString(folder + "/none.dwg")));
    ASSERT_TRUE(dialogs.pushAnswerLine(TsString(u"file ") + library));
    ASSERT_TRUE(dialogs.pushAnswerLine(u"cancel"));
    TsString path;
    // This call uses up three answers: the folder and the missing file are turned down, and the
    // library is accepted. The "cancel" is left for the next call.
    EXPECT_EQ(dlfnloop(u"Select Drawing File", TsString(), u"dwg;dwt;dws;dxf", 70, path), 0);
    EXPECT_EQ(path, library);
    EXPECT_EQ(tsHostFileDialogRecords().back().types, TsString(u"dwg;dwt;dws;dxf"));
    EXPECT_EQ(tsHostFileDialogRecords().back().dialogName, TsString(u"Select Drawing File"));
    EXPECT_EQ(dlfnloop(u"Select Drawing File", TsString(), u"dwg", 70, path), TsRt::Cancel);
    // Cancelling empties the path, which still held the library from the call before.
    EXPECT_EQ(path, TsString());
    // Without dialogs the name typed is given back as typed.
    tsedSetVar(u"FILEDIA", TsVarValue::ofShort(0));
    TsEdInput::instance().pushLine(u"not there.dwg");
    // The result is -1 instead of 0, and the name is not checked: no such file exists and there is
    // no second question.
    EXPECT_EQ(dlfnloop(u"Select Drawing File", TsString(), u"dwg", 70, path), -1);
    EXPECT_EQ(path, TsString(u"not there.dwg"));
    // Put back because the variable is a host setting and would otherwise switch dialogs off for
    // later tests.
    tsedSetVar(u"FILEDIA", TsVarValue::ofShort(1));
}
