// BLOCK, WBLOCK, RESETBLOCK, XPLODE and the palette's variables through tessaro as a user runs
// them: commands and dialog answers on standard input, the saved drawings read back by ezdxf and
// by the host.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/blockrep.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/protocolext.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process reads its commands and dialog answers from standard input, one per line, so an empty
// line in `input` is an answer in itself.
TsTestProcessResult tessaro(const std::vector<std::string>& args, const std::string& input) {
    return tsTestRun(tsTestBinDir() + "/tessaro", args, input);
}

// The program goes in through `-c`, which makes the first of `args` `sys.argv[1]`. A failing
// script only records a test failure; its output still comes back, so the caller's own checks run
// on the error text.
std::string python(const char* program, const std::vector<std::string>& args) {
    std::vector<std::string> all{"-c", program};
    all.insert(all.end(), args.begin(), args.end());
    TsTestProcessResult r = tsTestRun("/usr/bin/python3", all);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

// What ezdxf sees: the audit, the blocks with their entity kinds, model space's entities.
std::string view(const std::string& path) {
    // Missing attributes print as fixed defaults (colour 256, BYLAYER, lineweight -1), so every
    // entity line has the same fields. The `|` closes an insert's name: a search for `insert
    // DOOR|` cannot match a longer name that starts with DOOR. Coordinates are rounded to 6 places
    // to hide floating-point noise.
    return python(R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
print('errors', len(doc.audit().errors))
print('insunits', doc.header.get('$INSUNITS', 0))
for b in sorted(doc.blocks, key=lambda b: b.name):
    if b.name.startswith('*'): continue
    print('block', b.name, sorted(e.dxftype() for e in b))
for e in doc.modelspace():
    if e.dxftype() == 'INSERT':
        print('insert', e.dxf.name + '|', round(e.dxf.insert.x, 6), round(e.dxf.insert.y, 6), round(e.dxf.rotation, 6))
    else:
        print('entity', e.dxftype(), e.dxf.layer, e.dxf.get('color', 256), e.dxf.get('linetype', 'BYLAYER'), e.dxf.get('lineweight', -1))
)",
                  {path});
}

// A plain substring search, so an expected text may stop early: `insert DOOR| 1.0 1.0 0` matches a
// line that ends in `0.0`.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The BLOCK dialog's answers for the objects "ALL" selects.
std::string blockDialog(const std::string& name, const std::string& base, const std::string& action,
                        const std::string& rest = "\n\n\n\n\nNo\n") {
    // The order is the dialog's: name, base point, selection closed by an empty line, action, then
    // `rest`. The last answer in `rest` says whether to open the block editor, hence `No` by
    // default. A name that already exists draws one more question (Yes) after the name, so
    // redefinitions write their answers out by hand.
    return "BLOCK\n" + name + "\n" + base + "\nALL\n\n" + action + "\nNone\n" + rest;
}

// The tests talk to tessaro through files and output alone: each run is a new process, so what a
// later run should see must have been saved to a drawing or kept in the user's settings.
class BlockCommands : public ::testing::Test {
protected:
    void SetUp() override { folder = tsTestMakeFolder("block-commands"); }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    // QUIT is added here, so `input` has to end with its last command finished; otherwise QUIT
    // would be taken as an answer to the open prompt.
    TsTestProcessResult run(const std::string& input, const std::vector<std::string>& args = {}) {
        TsTestProcessResult r = tessaro(args, input + "QUIT\n");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r;
    }
    std::string folder;
};

TEST_F(BlockCommands, BlockConvertRetainAndDeleteAsEzdxfAndTheHostReadThem) {
    // `expected` is text the view must contain. It is empty for Delete, which leaves nothing in
    // model space to look for.
    struct Case {
        const char* action;
        const char* expected;
    } cases[] = {{"Convert", "insert DOOR| 1.0 1.0 0"}, {"Retain", "entity LINE"}, {"Delete", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const std::string out = file(std::string("block-") + c.action + ".dwg");
        run("LINE\n1,1\n5,1\n\nCIRCLE\n3,3\n1\n" + blockDialog("DOOR", "1,1", c.action) + "SAVEAS\n" + out + "\n");
        const std::string seen = view(out);
        EXPECT_TRUE(has(seen, "errors 0")) << seen;
        EXPECT_TRUE(has(seen, "block DOOR ['CIRCLE', 'LINE']")) << seen;
        if (*c.expected) EXPECT_TRUE(has(seen, c.expected)) << seen;
        // The view prints `entity` for model space objects that are not references, so this one
        // line covers all three actions: the loose line and circle may remain after Retain and
        // must be gone after Convert and Delete.
        EXPECT_EQ(has(seen, "entity"), std::string(c.action) == "Retain") << seen;
        TsDbDatabase back;
        ASSERT_EQ(back.readDwgFile(TsString(out)), Tsro::eOk);
        TsDbObjectPointer<TsDbBlockTable> table(back.blockTableId(), TsDb::kForRead);
        EXPECT_TRUE(table->has(u"DOOR"));
    }
}

TEST_F(BlockCommands, RedefinitionWithAndWithoutObjects) {
    const std::string out = file("redefined.dwg");
    // Convert leaves a reference to GATE at 0,0 in the saved drawing. The second run relies on it
    // to show that a redefinition reaches references that exist already.
    run("LINE\n0,0\n4,0\n\n" + blockDialog("GATE", "0,0", "Convert") +
        // Without objects: the entities stay, the description changes.
        "BLOCK\nGATE\nYes\n0,0\n\nRetain\nNone\n\nA gate\n\n\n\nNo\n" + "SAVEAS\n" + out + "\n");
    std::string seen = view(out);
    EXPECT_TRUE(has(seen, "block GATE ['LINE']")) << seen;
    // With objects the reference shows the new content.
    const std::string again = file("redefined2.dwg");
    // The saved drawing is opened by a new process. `L` picks the last object drawn, the new
    // circle, so the old reference is not swept into the block as `ALL` would do. Delete then
    // takes the circle out of model space.
    run("CIRCLE\n20,20\n2\n\nBLOCK\nGATE\nYes\n20,20\nL\n\nDelete\nNone\n\n\n\n\n\nNo\nSAVEAS\n" + again + "\n", {out});
    seen = view(again);
    EXPECT_TRUE(has(seen, "block GATE ['CIRCLE']")) << seen;
    // The reference keeps its place at 0,0 although the new base point is 20,20: redefining
    // changes the content and does not move the reference.
    EXPECT_TRUE(has(seen, "insert GATE| 0.0 0.0")) << seen;
}

TEST_F(BlockCommands, ABlockMadeInARotatedUcs) {
    const std::string out = file("ucs.dwg");
    // UCS turned 90 degrees: (10,0) typed is (0,10) in the world; the line runs along the UCS X axis.
    run("UCS\nZ\n90\nLINE\n10,0\n14,0\n\n" + blockDialog("TURNED", "10,0,0", "Convert") + "SAVEAS\n" + out + "\n");
    const std::string seen = python(R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
for e in doc.blocks['TURNED']:
    print('line', round(e.dxf.start.x, 6), round(e.dxf.start.y, 6), round(e.dxf.end.x, 6), round(e.dxf.end.y, 6))
for e in doc.modelspace().query('INSERT'):
    print('insert', round(e.dxf.insert.x, 6), round(e.dxf.insert.y, 6), round(e.dxf.rotation, 6))
)",
                                    {out});
    EXPECT_TRUE(has(seen, "line 0.0 0.0 4.0 0.0")) << seen;
    EXPECT_TRUE(has(seen, "insert 0.0 10.0 90.0")) << seen;
}

TEST_F(BlockCommands, CancelLeavesTheDrawingAlone) {
    const std::string out = file("cancel.dwg");
    // `^C` arrives where the action is asked, after the name, base point and objects are already
    // given, so the test covers a cancel with the dialog almost filled in.
    run("LINE\n0,0\n4,0\n\nBLOCK\nDOOR\n0,0\nALL\n\n^C\nSAVEAS\n" + out + "\n");
    const std::string seen = view(out);
    EXPECT_FALSE(has(seen, "block DOOR")) << seen;
    EXPECT_TRUE(has(seen, "entity LINE")) << seen;
}

TEST_F(BlockCommands, OpenInTheBlockEditorWithANameThatHasABlank) {
    // This `rest` ends in Yes, so the block editor opens and BCLOSE has to close it before QUIT.
    // If the name were split at its blank on the way to the editor command, GATE would be read as
    // a command of its own, which the second check looks for.
    TsTestProcessResult r = run("LINE\n0,0\n4,0\n\n" + blockDialog("My Gate", "0,0", "Retain", "\n\n\n\n\nYes\n") + "BCLOSE\n");
    EXPECT_TRUE(has(r.output, "_-bedit")) << r.output;
    EXPECT_FALSE(has(r.output, "Unknown command \"GATE\"")) << r.output;
    EXPECT_TRUE(has(r.output, "My Gate")) << r.output;
}

TEST_F(BlockCommands, BlockIsRefusedWhileAReferenceIsEdited) {
    // Convert leaves a reference for REFEDIT to pick with `L`. BLOCK must be refused before it
    // asks anything, since the next line, REFCLOSE, is meant as a command and would otherwise
    // become the block's name.
    TsTestProcessResult r = run("LINE\n0,0\n4,0\n\n" + blockDialog("DOOR", "0,0", "Convert") +
                                "REFEDIT\nL\n\nBLOCK\nREFCLOSE\n");
    EXPECT_TRUE(has(r.output, "BLOCK is not allowed while a reference is edited in place")) << r.output;
}

TEST_F(BlockCommands, ABlockOfANeverSavedDrawingIsListedWithoutAPathThenUnderItsFile) {
    const std::string out = file("named.dwg");
    TsTestProcessResult r = run("LINE\n0,0\n4,0\n\n" + blockDialog("DOOR", "0,0", "Convert") + "RECENTBLOCKS\nSAVEAS\n" +
                                out + "\nRECENTBLOCKS\n");
    // The first match comes from the listing made before SAVEAS, the later one from the listing
    // after it.
    const size_t first = r.output.find("?BlockName=DOOR");
    ASSERT_NE(first, std::string::npos) << r.output;
    // Looks at the first character of the line that holds the match. It is `?` only when no path
    // stands before it. If there is no earlier line break, `rfind` gives npos and adding 1 wraps
    // to 0, the start of the output.
    EXPECT_EQ(r.output[r.output.rfind('\n', first) + 1], '?') << r.output;
    EXPECT_TRUE(has(r.output, out + "?BlockName=DOOR")) << r.output;
}

TEST_F(BlockCommands, WblockOfABlockObjectsAndTheWholeDrawing) {
    const std::string drawing = file("source.dwg");
    // INSUNITS is set to 4 so that each written file can be checked for carrying the units over.
    // Retain keeps the line and circle loose beside the block, which gives the Objects case
    // something to select.
    run("SETVAR\nINSUNITS\n4\nLINE\n0,0\n4,0\n\nCIRCLE\n2,2\n1\n" + blockDialog("DOOR", "0,0", "Retain") + "SAVEAS\n" +
        drawing + "\n");
    struct Case {
        // The answers up to the target path. Writing a block puts its content in the new file's
        // model space, so `entity` lines are expected; writing the entire drawing keeps the
        // definition, so `block DOOR` is.
        std::string input;
        std::string path;
        const char* expected;
    } cases[] = {
        {"Block\nDOOR\n", file("door.dxf"), "entity CIRCLE"},
        {"Block\nDOOR\n", file("door.dwg"), "entity LINE"},
        {"Objects\n0,0\nALL\n\nRetain\n", file("objects.dxf"), "entity CIRCLE"},
        {"Entire\n", file("whole.dwg"), "block DOOR"},
        {"Entire\n", file("whole.dxf"), "block DOOR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        run("WBLOCK\n" + c.input + c.path + "\n\n\n", {drawing});
        const std::string seen = view(c.path);
        EXPECT_TRUE(has(seen, "errors 0")) << seen;
        EXPECT_TRUE(has(seen, "insunits 4")) << seen;
        EXPECT_TRUE(has(seen, c.expected)) << seen;
        TsDbDatabase back;
        ASSERT_EQ(back.readDwgFile(TsString(c.path)), Tsro::eOk);
        EXPECT_EQ(back.insunits(), 4);
    }
}

TEST_F(BlockCommands, WblockVersionsThumbnailsConvertAndTheRecentList) {
    const std::string r2004 = file("r2004.dxf"), converted = file("gate.dwg");
    // The first WBLOCK uses Retain so that the line is still there for the second. The answer 24
    // in the first one picks the file version, checked below as AC1018; the second accepts the
    // defaults and runs with THUMBSAVE at 1.
    TsTestProcessResult r = run("LINE\n0,0\n4,0\n\nSETVAR\nTHUMBSAVE\n1\nWBLOCK\nObjects\n0,0\nALL\n\nRetain\n" + r2004 +
                                "\n\n24\nWBLOCK\nObjects\n0,0\nALL\n\nConvert\n" + converted + "\n\n\nRECENTBLOCKS\nSAVEAS\n" +
                                file("after.dwg") + "\n");
    const std::string version = python(R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
print(doc.dxfversion)
)",
                                       {r2004});
    EXPECT_TRUE(has(version, "AC1018")) << version;
    TsDbDatabase back;
    ASSERT_EQ(back.readDwgFile(TsString(converted)), Tsro::eOk);
    EXPECT_FALSE(back.thumbnailBitmap().empty());
    const std::string seen = view(file("after.dwg"));
    // Convert names the new reference after the target file without its extension: gate.dwg gives
    // `gate`. The line it replaces must be gone from the drawing.
    EXPECT_TRUE(has(seen, "insert gate| 0.0 0.0")) << seen;
    EXPECT_FALSE(has(seen, "entity LINE")) << seen;
    EXPECT_TRUE(has(r.output, converted + "?BlockName=")) << r.output;
}

TEST_F(BlockCommands, ARefusedTargetShowsMessage1521AndKeepsTheObjects) {
    // A folder of a drawing's name refuses the write whatever the user's rights.
    const std::string target = file("taken.dwg");
    ASSERT_TRUE(tsPalCreateFolders(TsString(target)));
    // Delete is the action that would lose data: if the objects were erased before the write was
    // known to have worked, the line would be missing from kept.dwg.
    TsTestProcessResult r = run("LINE\n0,0\n4,0\n\nWBLOCK\nObjects\n0,0\nALL\n\nDelete\n" + target + "\n\n\nSAVEAS\n" +
                                file("kept.dwg") + "\n");
    EXPECT_TRUE(has(r.output, "The file cannot be written: it is read-only or in use.")) << r.output;
    EXPECT_TRUE(tsPalIsFolder(TsString(target)));
    EXPECT_TRUE(has(view(file("kept.dwg")), "entity LINE"));
}

TEST_F(BlockCommands, ResetBlockOnAHostWrittenDrawingKeepsAfterARereadAndSparesTheLockedLayer) {
    const std::string drawing = file("dynamic.dwg");
    {
        // The inner scope ends the builder and the database before tessaro opens the file they
        // wrote.
        TsDbDatabase db;
        TsDbDrawingBuilder b(&db);
        b.layer(u"Locked", 3, false, false, true);
        TsDbObjectId door = b.block(u"DOOR");
        b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), door);
        ASSERT_EQ(tsdbMakeDynamicBlock(door), Tsro::eOk);
        auto* reps = TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()));
        // Three references at x = 0, 5 and 10, each with its own representation. The last one goes
        // on the locked layer, so RESETBLOCK over ALL should reset two and leave one.
        for (int i = 0; i < 3; ++i) {
            TsDbObjectId id = b.reference(u"DOOR", TsGePoint3d(5.0 * i, 0, 0));
            TsDbObjectPointer<TsDbBlockReference> ref(id, TsDb::kForWrite);
            if (i == 2) ref->setLayer(u"Locked");
            TsDbObjectId rep;
            ASSERT_EQ(reps->createRepresentation(ref.get(), rep), Tsro::eOk);
        }
        ASSERT_EQ(db.saveAs(TsString(drawing)), Tsro::eOk);
    }
    TsTestProcessResult r = run("RESETBLOCK\nALL\n\nQSAVE\n", {drawing});
    EXPECT_TRUE(has(r.output, "1 block reference lies on a locked layer.")) << r.output;
    EXPECT_TRUE(has(r.output, "2 block references were reset.")) << r.output;
    TsDbDatabase back;
    ASSERT_EQ(back.readDwgFile(TsString(drawing)), Tsro::eOk);
    auto* reps = TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()));
    TsDbObjectPointer<TsDbBlockTableRecord> ms(back.modelSpaceId(), TsDb::kForRead);
    int withRepresentation = 0;
    for (TsDbObjectId id : ms->entityIds()) {
        TsDbObjectPointer<TsDbBlockReference> ref(id, TsDb::kForRead);
        // The pointer is empty for an entity that is not a block reference, so it is tested before
        // use.
        if (ref && reps->hasRepresentation(ref.get())) ++withRepresentation;
    }
    // 3 representations made less 2 reset leaves the one on the locked layer. Counting in a fresh
    // read of the file shows that the reset was saved and not just reported.
    EXPECT_EQ(withRepresentation, 1);
}

class Xplode : public BlockCommands {
protected:
    // The base class goes first because `file` builds its paths from the folder made there.
    void SetUp() override {
        BlockCommands::SetUp();
        drawing = file("xplode.dxf");
        // Layers (one locked), HIDDEN, a multiple insert, an external reference, a circle and a
        // block whose line on layer 0 is drawn by block.
        door = python(R"(
import sys, ezdxf
doc = ezdxf.new('R2010')
doc.layers.add('WALLS', color=1)
doc.layers.add('LOCKED', color=2).lock()
doc.linetypes.add('HIDDEN', pattern=[0.375, 0.25, -0.125], description='Hidden __ __ __')
door = doc.blocks.new('DOOR')
door.add_line((0, 0), (1, 0), dxfattribs={'layer': '0', 'color': 0, 'linetype': 'BYBLOCK'})
door.add_circle((0, 0), 1, dxfattribs={'layer': 'WALLS', 'color': 5})
doc.add_xref_def('/elsewhere/site.dwg', 'SITE')
msp = doc.modelspace()
first = msp.add_blockref('DOOR', (0, 0), dxfattribs={'layer': 'WALLS', 'color': 4, 'linetype': 'HIDDEN'})
msp.add_blockref('DOOR', (10, 0), dxfattribs={'layer': 'WALLS', 'column_count': 2, 'column_spacing': 5})
msp.add_blockref('SITE', (20, 0))
msp.add_blockref('DOOR', (30, 0), dxfattribs={'layer': 'LOCKED'})
msp.add_circle((40, 0), 2)
doc.saveas(sys.argv[1])
print(first.dxf.handle)
)",
                        {drawing});
        while (!door.empty() && (door.back() == '\n' || door.back() == '\r')) door.pop_back();
    }
    // The entities of model space other than references.
    std::string parts(const std::string& path) {
        // In Python `and` binds tighter than `or`: every line is printed, but a circle only when
        // it is off layer 0. That drops the drawing's own loose circle and keeps the one that
        // comes out of DOOR on WALLS.
        return python(R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
print('errors', len(doc.audit().errors))
print('inserts', len(doc.modelspace().query('INSERT')))
for e in doc.modelspace():
    if e.dxftype() in ('LINE', 'CIRCLE') and e.dxf.layer != '0' or e.dxftype() == 'LINE':
        print('part', e.dxftype(), e.dxf.layer, e.dxf.get('color', 256), e.dxf.get('linetype', 'BYLAYER').upper(), e.dxf.get('lineweight', -1), e.dxf.get('true_color', -1))
)",
                      {path});
    }
    // `door` is the handle of the first DOOR reference, not the block's name. It is typed as a
    // selection answer, so its trailing line break is trimmed; left in, it would end the selection
    // early and shift the answers after it.
    std::string drawing, door;
};

TEST_F(Xplode, CountsAndTheExplodedPartsReadBack) {
    const std::string out = file("exploded.dxf");
    TsTestProcessResult r = run("SETVAR\nCMDECHO\n1\nXPLODE\nALL\n\n\nSAVEAS\n" + out + "\nSETVAR\nCMDECHO\n\n", {drawing});
    EXPECT_TRUE(has(r.output, "5 objects found.")) << r.output;
    // Of the 5 objects, the multiple insert, the external reference and the circle cannot be
    // exploded, and one reference is on the locked layer. One is left to explode, so 3 of the 4
    // inserts remain below.
    EXPECT_TRUE(has(r.output, "3 objects were invalid.")) << r.output;
    EXPECT_TRUE(has(r.output, "1 object was on a locked layer.")) << r.output;
    const std::string seen = parts(out);
    EXPECT_TRUE(has(seen, "errors 0")) << seen;
    EXPECT_TRUE(has(seen, "inserts 3")) << seen;
    EXPECT_TRUE(has(seen, "part LINE 0 0 BYBLOCK")) << seen;
}

TEST_F(Xplode, EachOptionSendsItsChpropAnswers) {
    // `expected` follows the field order of `parts`: type, layer, colour, linetype, lineweight,
    // true colour. A true colour reads back as one number: 10,20,30 is 10*65536 + 20*256 + 30 =
    // 660510. Lineweights read back in hundredths of a millimetre, so 0.5 is 50. Inherit takes the
    // reference's own WALLS, 4 and HIDDEN.
    struct Case {
        const char* answers;
        const char* expected;
    } cases[] = {
        {"Color\n1\n", "part LINE 0 1 BYBLOCK"},
        {"C\n10,20,30\n", "660510"},
        {"LAyer\nWALLS\n", "part LINE WALLS"},
        {"LType\n_HIDDEN\n", "part LINE 0 0 HIDDEN"},
        {"LWeight\n0.5\n", "part LINE 0 0 BYBLOCK 50"},
        {"LWeight\nBYLayer\n", "part LINE 0 0 BYBLOCK -1"},
        {"Inherit\n", "part LINE WALLS 4 HIDDEN"},
        {"All\n3\nHIDDEN\n0.25\nWALLS\n", "part LINE WALLS 3 HIDDEN 25"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        // Each case starts from the untouched fixture drawing and saves under its own number, so
        // no option sees the result of another.
        const std::string out = file("option" + std::to_string(++n) + ".dxf");
        // The first reference alone: exploded without the Individually/Globally question.
        run("XPLODE\n" + door + "\n\n" + std::string(c.answers) + "SAVEAS\n" + out + "\n", {drawing});
        const std::string seen = parts(out);
        EXPECT_TRUE(has(seen, c.expected)) << seen;
    }
}

TEST_F(Xplode, IndividuallyAsksForEachObjectAndACancelRestoresCommandEcho) {
    // The fixture has a single reference that can be exploded, and one alone is not asked about.
    // The PAIR block adds a second, which brings up the Individually/Globally question; `^C` then
    // cancels during the individual pass.
    TsTestProcessResult r = run("LINE\n50,50\n60,50\n\nBLOCK\nPAIR\n50,50\nL\n\nConvert\nNone\n\n\n\n\n\nNo\n"
                                "SETVAR\nCMDECHO\n1\nXPLODE\nALL\n\nI\n^C\nSETVAR\nCMDECHO\n\n",
                                {drawing});
    EXPECT_TRUE(has(r.output, "Individually")) << r.output;
    // The prompt shows the current value between angle brackets, so it reveals what the cancelled
    // command left in CMDECHO.
    EXPECT_TRUE(has(r.output, "Enter new value for CMDECHO <1>")) << r.output;
}

TEST_F(BlockCommands, ThePalettesVariablesAndTheSyncAtTheNextStart) {
    const std::string sync = folder + "/sync";
    tsTestMakeFolder("block-commands/sync");
    // An existing file that is neither a folder nor a drawing, so the refusal below is due to its
    // kind and not to a missing path.
    tsTestWriteFile(folder + "/notes.txt", "x");
    TsTestProcessResult r = run("SETVAR\nBLOCKNAVIGATE\n\"" + folder + "\"\nSETVAR\nBLOCKNAVIGATE\n" + folder +
                                "/notes.txt\nSETVAR\nBLOCKSYNCFOLDER\n" + sync + "///\nSETVAR\nBLOCKMRULIST\n7\n");
    EXPECT_TRUE(has(r.output, "Only a folder or a drawing file")) << r.output;
    // The next start keeps both and the sync folder agrees with its stored copy.
    r = run("SETVAR\nBLOCKSYNCFOLDER\n\nSETVAR\nBLOCKSRECENTFOLDER\n\nSETVAR\nBLOCKMRULIST\n\n");
    // The folder was typed with three trailing slashes and comes back without them. The empty
    // answers in this second run keep the stored values, so the prompts show what the first run
    // left.
    EXPECT_TRUE(has(r.output, "Enter new value for BLOCKSYNCFOLDER <\"" + sync + "\">")) << r.output;
    // BLOCKSRECENTFOLDER was not set by the first run; it takes its value from the sync folder.
    EXPECT_TRUE(has(r.output, "Enter new value for BLOCKSRECENTFOLDER <\"" + sync + "\">")) << r.output;
    EXPECT_TRUE(has(r.output, "Enter new value for BLOCKMRULIST <7>")) << r.output;
}

}  // namespace
