// The command-line insertion commands and the two hand-overs of a prepared insertion: the palette's
// road through the host's -INSERT, and the "*ModelessBlockInsert" handler with its drag insertion.

#include "host/base/clock.h"
#include "host/base/resultcodes.h"
#include "host/ed/cmdqueue.h"
#include "host/ed/editor.h"
#include "host/rx/command.h"
#include "host/ui/filedialog.h"
#include "tests/tsblock/insert/insert_fixture.h"
#include "tsblock/insert/cmdline_insert.h"
#include "tsblock/insert/insert_data.h"
#include "tsblock/insert/insert_ui_models.h"
#include "tsblock/insert/pending_insert.h"
#include "tsblock/module/block_service.h"
#include "tsblock/recent/recent_block.h"

#include <cmath>
#include <stdexcept>

namespace {

std::string msg(unsigned id) { return loadBlockResourceString(id).toUtf8(); }

// Each test starts with a library file holding CHAIR and TABLE and a drawing that defines OWN, so
// a block can come from either side. Tests type answers through run() and then judge the printed
// text, the answers left over and the references in model space.
class CommandLineInsert : public InsertTest {
protected:
    void SetUp() override {
        InsertTest::SetUp();
        lib = writeLibrary("lib.dwg", {"CHAIR", "TABLE"}, 4);
        ownBlock();
        setShort(u"BLOCKREDEFINEMODE", 1);
        // With ATTREQ at 0 an insertion does not ask for attribute values, which would use up
        // answers meant for later prompts.
        setShort(u"ATTREQ", 0);
    }
    void ownBlock() {
        TsDbDrawingBuilder b(db);
        // The inner call creates the block and hands its id to line() as the owner, so the line
        // lands in OWN and not in model space.
        b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), b.block(u"OWN"));
    }
    // A new drawing in place of the test's one.
    void fresh() {
        // closeAll() takes the old drawing away, so doc and db must both be set again before
        // anything uses them. The library is a file on disk and stays usable.
        tsDocManagerPtr()->closeAll();
        doc = tsDocManagerPtr()->newDocument();
        db = doc->database();
        ownBlock();
    }
    void TearDown() override {
        // The command queue and the registered commands outlive a single test, so both are emptied
        // here, also when a test stopped at a failed assertion.
        TsEdCommandQueue::instance().clear();
        tsedRegCmds()->removeGroup(u"TEST_CL");
        InsertTest::TearDown();
    }
    // Runs a command with its answers (';' separates them); what it printed.
    std::string run(const char16_t* command, const TsString& answers) {
        // Answers left by an earlier call would be read before the new ones.
        TsEdInput::instance().clear();
        TsEdInput::instance().pushLine(answers);
        TsOutputCapture out;
        tsedRunCommand(command);
        // Taken before the clear below, which would make it zero. A count above 0 means the
        // command ended without asking for all its answers.
        left = TsEdInput::instance().pending();
        TsEdInput::instance().clear();
        return out.utf8();
    }
    // The list follows the order in model space, so the newest insertion comes last. The pointers
    // belong to the drawing; tests fetch them anew after each command rather than keep them.
    std::vector<TsDbBlockReference*> refs() const {
        std::vector<TsDbBlockReference*> out;
        for (TsDbObjectId id : TsDbBlockTableRecord::cast(db->modelSpaceId().object())->entityIds())
            if (auto* r = TsDbBlockReference::cast(id.object()); r && !r->isErased()) out.push_back(r);
        return out;
    }
    TsString blockOf(const TsDbBlockReference* r) const {
        auto* btr = TsDbBlockTableRecord::cast(r->blockTableRecord().object());
        return btr ? btr->getName() : TsString();
    }
    // Counts what was shown since the records were last cleared, so a loop over several cases has
    // to clear them first.
    int dialogs(const char16_t* id) const {
        int n = 0;
        for (const TsHostTaskDialogRecord& r : TsHostTaskDialogs::instance().records()) n += r.id == id ? 1 : 0;
        return n;
    }
    TsString lib;
    size_t left = 0;
};

}  // namespace

TEST_F(CommandLineInsert, InsertContentAnswersTable) {
    // The answers' fuzz target finds the library as "lib.dwg" on its support path.
    for (const char* seed : {"lib.dwg\nCHAIR\n3,4\n2\n\n90\n", " \"lib.dwg\" \n?\nTABLE\n1,1\n\n\n\nlib.dwg\nMINE\n2,2\n\n\n\n",
                             "\n?\nOWN\n1,1;;;\n", "~\nlib.dwg\n\n5,5\n\n\n\n", "lib.dwg\nSOFA\nlib.dwg\nCHAIR\n", ";"})
        tsTestSaveFuzzSeed("insert_answers", seed);
    const std::string folderPath = folder;
    TsString blanks = writeLibrary("lib with blanks.dwg", {"CHAIR"});
    struct Case {
        const char* what;
        TsString answers;
        std::vector<std::string> printed;  // in the output
        std::vector<TsString> references;  // block names placed, in order
    };
    // A lone ";" stands for two empty answers. An empty answer at the block prompt means the whole
    // file, so the last row places a block named lib after lib.dwg. The three empty answers after
    // a point accept the X scale, the Y scale and the rotation.
    const Case cases[] = {
        {"Enter at both prompts", u";", {msg(32822)}, {}},
        {"a quoted path with blanks", TsString(u"  \"") + blanks + u"\"  ;CHAIR;3,4;;;", {}, {u"CHAIR"}},
        {"a folder", TsString(folderPath), {msg(1584)}, {}},
        {"a missing file", TsString(folderPath + "/none.dwg"), {msg(1584)}, {}},
        {"a block the file lacks", lib + u";SOFA", {msg(32824)}, {}},
        {"no file: the current drawing's blocks listed, then one of them", u";?;OWN;1,1;;;",
         {"Defined blocks.", "\"OWN\""}, {u"OWN"}},
        {"a cancel at the block prompt", lib + u";^C", {}, {}},
        {"the whole file", lib + u";;5,5;;;", {}, {u"lib"}},
    };
    for (const Case& c : cases) {
        // A new drawing for each row keeps its list of references, and the definitions it copied
        // in, apart from those of the row before.
        fresh();
        std::string out = run(u"-INSERTCONTENT", c.answers);
        for (const std::string& p : c.printed) EXPECT_NE(out.find(p), std::string::npos) << c.what << out;
        std::vector<TsString> placed;
        for (TsDbBlockReference* r : refs()) placed.push_back(blockOf(r));
        EXPECT_EQ(placed, c.references) << c.what << out;
        // Nothing may be left over: a command that gave up too early would otherwise pass the rows
        // that expect no reference.
        EXPECT_EQ(left, 0u) << c.what << out;
    }
}

TEST_F(CommandLineInsert, TheDragPlacesTheBlockAtTheTypedPointScaleAndRotation) {
    // The lower-case name must still find CHAIR. After the point come X scale 2, Enter for the Y
    // scale, which takes over the X value, and 90 degrees of rotation.
    run(u"-INSERTCONTENT", lib + u";chair;3,4;2;;90");
    ASSERT_EQ(refs().size(), 1u);
    TsDbBlockReference* r = refs()[0];
    EXPECT_EQ(blockOf(r), TsString(u"CHAIR"));
    EXPECT_EQ(r->position(), TsGePoint3d(3, 4, 0));
    EXPECT_EQ(r->scaleFactors().sx, 2.0);
    EXPECT_EQ(r->scaleFactors().sy, 2.0);
    EXPECT_NEAR(r->rotation(), M_PI / 2, 1e-12);
    // The definition came with its layer; the recent list heard of the copy and of nothing undone.
    TsDbObjectPointer<TsDbLayerTable> layers(db->layerTableId(), TsDb::kForRead);
    EXPECT_TRUE(layers->has(u"Parts"));
    EXPECT_EQ(std::count(events.begin(), events.end(), "revert"), 0);
}

TEST_F(CommandLineInsert, TheFileDialogOpensForATilde) {
    TsHostTaskDialogs& d = TsHostTaskDialogs::instance();
    // The path is queued for the dialog, not for the command line, where "~" is the answer that
    // opens it.
    d.pushFileAnswer(lib);
    run(u"-INSERTCONTENT", u"~;TABLE;1,2;;;");
    ASSERT_EQ(refs().size(), 1u);
    EXPECT_EQ(blockOf(refs()[0]), TsString(u"TABLE"));
    const TsHostFileDialogRecord& shown = tsHostFileDialogRecords().back();
    EXPECT_TRUE(shown.shown);
    EXPECT_EQ(shown.types, TsString(u"dwg;dwt;dws;dxf"));
    EXPECT_EQ(shown.flags, 70);
    EXPECT_EQ(shown.title, loadBlockResourceString(32821));
    // Cancelled: the command ends, and the next answer is no block name.
    d.pushAnswer(MvHostTaskDialogButton::Cancel);
    run(u"-INSERTCONTENT", u"~;TABLE");
    EXPECT_TRUE(tsHostFileDialogRecords().back().cancelled);
    EXPECT_EQ(refs().size(), 1u);
    // The command stopped at the cancelled dialog, so TABLE was never read and is the one answer
    // left.
    EXPECT_EQ(left, 1u);
}

TEST_F(CommandLineInsert, AQuestionMarkListsTheFilesBlocksReadOnceAndAsksAgain) {
    // Two listings and then a name: the second "?" shows that the prompt comes back after a list.
    TsEdInput::instance().pushLine(u"?;?;TABLE");
    // The counter runs on for the whole process, so the test compares differences.
    const std::uint64_t reads = tsdbCounters().filesRead;
    TsString name;
    TsOutputCapture out;
    EXPECT_TRUE(promptBlockInFile(lib, name));
    EXPECT_EQ(name, TsString(u"TABLE"));
    EXPECT_EQ(tsdbCounters().filesRead - reads, 1u);
    const std::string printed = out.utf8();
    EXPECT_NE(printed.find("\"CHAIR\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"TABLE\""), std::string::npos) << printed;
    // The first and the last place of the name differ only if it was printed more than once.
    EXPECT_NE(printed.rfind("\"TABLE\""), printed.find("\"TABLE\"")) << "listed twice: " << printed;
    // Enter alone reads nothing; a file that is no drawing is said to be none.
    EXPECT_TRUE((TsEdInput::instance().pushLine(u""), promptBlockInFile(lib, name)));
    // Still 1: Enter asks for the whole file, so no block names have to be looked up.
    EXPECT_EQ(tsdbCounters().filesRead - reads, 1u);
    TsString text(folder + "/notes.txt");
    tsTestWriteFile(text.toUtf8(), "not a drawing");
    // A typed name has to be looked up, which forces the file to be read and the failure to show.
    TsEdInput::instance().pushLine(u"X");
    EXPECT_FALSE(promptBlockInFile(text, name));
    TsString broken(folder + "/broken.dwg");
    // The text starts like a DXF file but breaks off inside its first entity. This takes another
    // path than notes.txt, and the message must name the file.
    tsTestWriteFile(broken.toUtf8(), "0\nSECTION\n2\nENTITIES\n0\nLINE\n");
    TsEdInput::instance().pushLine(u"X");
    EXPECT_FALSE(promptBlockInFile(broken, name));
    EXPECT_NE(out.utf8().find("broken.dwg: "), std::string::npos) << out.utf8();
}

TEST_F(CommandLineInsert, InsertDrawingAsBlock) {
    // Enter takes the file's own name; a typed name is the block's.
    run(u"-INSERTDRAWINGASBLOCK", lib + u";;1,1;;;");
    run(u"-INSERTDRAWINGASBLOCK", lib + u";MINE;2,2;;;");
    ASSERT_EQ(refs().size(), 2u);
    EXPECT_EQ(blockOf(refs()[0]), TsString(u"lib"));
    EXPECT_EQ(blockOf(refs()[1]), TsString(u"MINE"));
    // A file that holds a block of the name would hold itself.
    std::string out = run(u"-INSERTDRAWINGASBLOCK", lib + u";CHAIR;3,3;;;");
    EXPECT_NE(out.find(TsString::format(loadBlockResourceString(55), TsString(u"CHAIR")).toUtf8()), std::string::npos)
        << out;
    // The refused third run must not have added a reference.
    EXPECT_EQ(refs().size(), 2u);
    // An empty path ends it at once.
    run(u"-INSERTDRAWINGASBLOCK", u";");
    // The ";" holds two empty answers. The first ends the command at the path prompt, so the
    // second remains.
    EXPECT_EQ(left, 1u);
}

namespace {
// The command is registered as a plain function without captures, so the library path goes in and
// the result comes out through these two globals.
bool gPaletteCalled = false;
TsString gPaletteLib;
void paletteDuringCommand() {
    // Called while a command runs, the palette must queue two cancel characters ahead of
    // "_.-INSERT"; without a running command the test below expects the text without them.
    gPaletteCalled = tsBlockInsertBlock(u"InsertUI", gPaletteLib.c_str(), u"TABLE") &&
                     TsEdCommandQueue::instance().pendingTexts() == std::vector<TsString>{u"\u0003\u0003_.-INSERT\n"};
    TsString s;
    // This prompt keeps the command waiting until the queued cancels reach it. Any result other
    // than a cancel means they did not end the command, and the flag is taken back.
    if (tsedGetString(1, u"\nWaiting: ", s) != TsRt::Cancel) gPaletteCalled = false;
}
}  // namespace

TEST_F(CommandLineInsert, ThePalettesInsertionReachesTheHostsInsertCommand) {
    tsBlockInsertDialogPrefsInitDefault(u"InsertUI", false, false, false, false, false, false, true);
    tsBlockSetUIPref(u"InsertUI", u"InsertionPoint_X", TsRxValue(5.0));
    tsBlockSetUIPref(u"InsertUI", u"InsertionPoint_Y", TsRxValue(6.0));
    for (const char16_t* k : {u"Scale_X", u"Scale_Y", u"Scale_Z"}) tsBlockSetUIPref(u"InsertUI", k, TsRxValue(2.0));
    tsBlockSetUIPref(u"InsertUI", u"Rotation_Angle", TsRxValue(0.5));
    // Nothing on screen, no command running: "_.-INSERT" is sent, and the line being typed dropped.
    int drops = 0;
    TsEdInput::instance().setPartialLineDropper([&] { ++drops; });
    EXPECT_TRUE(tsBlockInsertBlock(u"InsertUI", lib.c_str(), u"CHAIR"));
    // The dropper refers to a local variable, so it is removed before that variable goes away.
    TsEdInput::instance().setPartialLineDropper(nullptr);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(TsEdCommandQueue::instance().pendingTexts(), std::vector<TsString>{u"_.-INSERT\n"});
    // The call merely sends the command; the reference appears once the command loop below has run
    // it.
    EXPECT_TRUE(refs().empty());
    {
        TsOutputCapture out;
        tsHostShell().runCommandLoop();
    }
    ASSERT_EQ(refs().size(), 1u);
    TsDbBlockReference* r = refs()[0];
    EXPECT_EQ(blockOf(r), TsString(u"CHAIR"));
    EXPECT_EQ(r->position(), TsGePoint3d(5, 6, 0));
    // The block is in millimetres, the drawing unitless: the palette's scale as given.
    EXPECT_EQ(r->scaleFactors().sx, 2.0);
    // The preference holds radians and arrives unchanged, unlike the typed rotation of
    // -INSERTCONTENT, which is in degrees.
    EXPECT_DOUBLE_EQ(r->rotation(), 0.5);

    // Sent while a command runs: the cancels end that command first, then the insertion runs.
    gPaletteLib = lib;
    tsedRegCmds()->addCommand(u"TEST_CL", u"TPALETTE", u"TPALETTE", 0, &paletteDuringCommand);
    // Typed as a line, so that the loop starts TPALETTE as a real command and the palette call
    // happens inside it.
    TsEdInput::instance().pushLine(u"TPALETTE");
    {
        TsOutputCapture out;
        tsHostShell().runCommandLoop();
    }
    EXPECT_TRUE(gPaletteCalled);
    ASSERT_EQ(refs().size(), 2u);
    EXPECT_EQ(blockOf(refs()[1]), TsString(u"TABLE"));
}

TEST_F(CommandLineInsert, AFailedValidationShowsItsDialogOnceOnEitherRoute) {
    TsBlockInsertData* model = findInsertContentCommandLineUi();
    const TsString missing(folder + "/gone.dwg");
    // The file was not written, so validation has to fail on the drag route and on the direct one,
    // with the same error code left in the model.
    for (bool drag : {true, false}) {
        TsHostTaskDialogs::instance().clearRecords();
        tsBlockInsertDialogPrefsInitDefault(kInsertCommandLineUIModelName, drag, false, false, false, false, false,
                                            true);
        model->commandLineInsert = true;
        model->useInsertCommand = false;
        EXPECT_FALSE(tsBlockInsertBlockWithModel(*model, missing, u"CHAIR"));
        EXPECT_EQ(model->errorCode, TsInsertError::kFileNotFound);
        // Exactly one: a second box would mean that the failure was reported at two levels.
        EXPECT_EQ(dialogs(u"TsBlock.FileNotFound"), 1) << (drag ? "drag" : "direct");
    }
}

TEST_F(CommandLineInsert, TheHandlerAsksAboutUniformScaleAndClearsTheRedefiningName) {
    // This is a reference to the one pending record that modelessBlockInsert() works from. The
    // test fills it in place and reads the outcome from the same object.
    TsBlockInsertData& d = pendingInsertData();
    d = *findInsertContentCommandLineUi();
    d.name = u"OWN";
    // With both paths empty the block is taken from the current drawing, where OWN is defined.
    d.sourcePath.clear();
    d.blockPath.clear();
    d.bPointOnScreen = d.bScaleOnScreen = d.bRotationOnScreen = false;
    d.scale[0] = 1;
    // The Y scale differs from the other two, and the block is marked dynamic below. Together they
    // bring up the question, whose first button makes the scale uniform.
    d.scale[1] = 2;
    d.scale[2] = 1;
    d.isDynamic = true;
    TsHostTaskDialogs::instance().pushAnswer(MvHostTaskDialogButton::First);
    EXPECT_TRUE(modelessBlockInsert());
    EXPECT_EQ(dialogs(u"TsBlock.CustomPropMightLost"), 1);
    EXPECT_TRUE(d.bUniformScale);
    EXPECT_TRUE(d.insertSucceeded);
    EXPECT_EQ(refs().size(), 1u);

    // A redefinition names its block while it runs, and no longer when an exception ends it.
    d.sourcePath = lib;
    d.name = u"CHAIR";
    d.redefineOption = kRedefineInsertAndRedefine;
    // The drawing must already hold a CHAIR, or taking the one from the library would not be a
    // redefinition.
    TsDbDrawingBuilder(db).block(u"CHAIR");
    TsString seen;
    // The source is called when a dialog wants its answer, so in the middle of the redefinition.
    // It notes the name in force at that moment and then leaves by an exception.
    TsHostTaskDialogs::instance().setAnswerSource([&](TsString&) -> bool {
        seen = TsContentUtils::redefiningBlockName();
        throw std::runtime_error("the dialog failed");
    });
    EXPECT_THROW(modelessBlockInsert(), std::runtime_error);
    // Taken off at once, since it refers to a local variable and would throw in any later dialog.
    TsHostTaskDialogs::instance().setAnswerSource(nullptr);
    EXPECT_EQ(seen, TsString(u"CHAIR"));
    // The name has to be reset on the way out of the exception too, or later code would believe
    // that CHAIR is still being redefined.
    EXPECT_EQ(TsContentUtils::redefiningBlockName(), TsString());
}

TEST_F(CommandLineInsert, ABlockOfTheRecentListIsThereAfterUnderItsStoredName) {
    const TsString saved(folder + "/named.dwg");
    // The drawing needs a file name of its own, because the entry expected below carries the
    // drawing's path and not the library's.
    ASSERT_EQ(doc->save(saved), Tsro::eOk);
    TsContentUtils::RecentListSeam seam = TsContentUtils::recentListSeam();
    seam.getBlockNameInRecentList = [](const TsString& name, TsString& stored) {
        if (!name.equalsNoCase(u"CHAIR")) return false;
        // The stored spelling differs from the typed one, so the entry shows which of the two was
        // used.
        stored = u"Chair";
        return true;
    };
    std::vector<std::string> added;
    seam.addToRecentBlockList = [&](TsContentRecentBlock& item, bool host, bool drawing) {
        added.push_back(item.blockName().toUtf8() + " " + item.filePath().toUtf8() + (host ? " host" : "") +
                        (drawing ? " drawing" : "") + (item.blockId().isNull() ? " no-id" : " id"));
        EXPECT_LE(std::llabs(item.insertTime() - tsClockNowSeconds()), 2);
    };
    seam.setAllowUpdateRecentItemPath = [&](bool allow) { added.push_back(allow ? "allow" : "forbid"); };
    TsContentUtils::setRecentListSeam(seam);
    run(u"-INSERTCONTENT", lib + u";CHAIR;1,1;;;");
    ASSERT_EQ(refs().size(), 1u);
    // The order matters: path updates are forbidden before the entry is added and allowed again
    // after it. The entry also carries a block id, so the definition was already in the drawing.
    EXPECT_EQ(added, (std::vector<std::string>{"forbid", "Chair " + saved.toUtf8() + " host drawing id", "allow"}));
    // A block the list does not hold is not put back.
    added.clear();
    run(u"-INSERTCONTENT", lib + u";TABLE;1,1;;;");
    // Not even the forbid and allow pair is seen for a block the list does not know.
    EXPECT_TRUE(added.empty());
}

TEST_F(CommandLineInsert, AFailedOrCancelledDragInsertionKeepsNothing) {
    // Mended: a whole file that cannot be loaded under redefine-only is a failure, rolled back.
    TsString garbage(folder + "/garbage.dwg");
    tsTestWriteFile(garbage.toUtf8(), "not a drawing at all");
    TsBlockInsertData& d = pendingInsertData();
    d = *findInsertContentCommandLineUi();
    d.name = u"G";
    d.sourcePath = garbage;
    d.setBlockPath(garbage);
    d.wholeFile = true;
    d.redefineOption = kRedefineOnly;
    // Cleared so that the exact sequence below belongs to this insertion alone.
    events.clear();
    runModelessDragInsert();
    EXPECT_FALSE(d.insertSucceeded);
    EXPECT_FALSE(hasBlock(u"G"));
    EXPECT_EQ(events, (std::vector<std::string>{"start", "revert", "end"}));

    // Mended: an exploded drag that was cancelled answers true with result 0; it is rolled back.
    d = *findInsertContentCommandLineUi();
    d.name = u"CHAIR";
    d.sourcePath = lib;
    d.postProcess = kBlockPostExplode;
    d.redefineOption = kRedefineInsertKeep;
    // The cancel answers the prompt for the insertion point, by which time the drag is under way.
    TsEdInput::instance().pushLine(u"^C");
    events.clear();
    runModelessDragInsert();
    EXPECT_FALSE(d.insertSucceeded);
    // The code stays 0 although nothing was inserted, so callers must go by insertSucceeded to
    // tell this case from a success.
    EXPECT_EQ(d.errorCode, 0u);
    EXPECT_FALSE(hasBlock(u"CHAIR"));
    // The closing event has to come last after a rollback as well, so that whoever heard the start
    // also hears the end.
    EXPECT_EQ(events.back(), "end");
    EXPECT_NE(std::find(events.begin(), events.end(), "revert"), events.end());
    // The same drag completed keeps the exploded parts and the definition.
    TsEdInput::instance().pushLine(u"4,4");
    runModelessDragInsert();
    EXPECT_TRUE(d.insertSucceeded);
    EXPECT_EQ(d.errorCode, 1u);
    // Exploding leaves the parts in place of the reference, so an empty list is right here
    // although the insertion succeeded.
    EXPECT_TRUE(refs().empty());
}
