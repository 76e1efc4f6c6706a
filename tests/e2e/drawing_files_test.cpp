// The shell on drawing files: a script makes and saves a drawing, the shell opens a drawing it
// is given, and refuses one it cannot read.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/text.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {
std::string tessaro() { return tsTestBinDir() + "/tessaro"; }

// Counts the ids that are still alive, each adding 0 or 1, so an erased entity that is still
// listed does not count. The cast is unchecked: the id must be that of a block table record.
size_t liveEntities(TsDbObjectId block) {
    size_t n = 0;
    for (TsDbObjectId id : static_cast<TsDbBlockTableRecord*>(block.object())->entityIds()) n += id.isAlive();
    return n;
}
}  // namespace

TEST(ShellDrawings, AScriptMakesADrawingAndTheShellOpensIt) {
    std::string folder = tsTestMakeFolder("shell-drawings");
    std::string part = folder + "/Part.dwg", plan = folder + "/plan.dwg", copy = folder + "/copy.dxf";
    tsTestWriteFile(folder + "/part.scr",
                    "LINE\n0,0\n10,0\n10,10\n\nCIRCLE\n5,5\n2\nSAVEAS\n" + part + "\nQUIT\n");
    // Three points make two line segments, and the empty line ends LINE. With the circle the part
    // holds three entities, the count expected of the Part block further down.
    TsTestProcessResult r = tsTestRun(tessaro(), {"--script", folder + "/part.scr"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Saved " + part), std::string::npos) << r.output;

    // A second run inserts the part as a block, twice, and saves the plan.
    tsTestWriteFile(folder + "/plan.scr",
                    "-INSERT\n" + part + "\n0,0\n\n\n\n-INSERT\nPart\n20,0\n2\n\n90\nTEXT\n0,-5\n1\n0\nA plan\nSAVEAS\n" +
                        plan + "\nQUIT\n");
    // The first -INSERT names the file and so defines the block Part, which the second uses by
    // name; empty lines accept defaults. Two references and one text make the 3 entities expected
    // in model space.
    r = tsTestRun(tessaro(), {"--script", folder + "/plan.scr"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    TsDbDatabase db(false, true);
    ASSERT_EQ(db.readDwgFile(TsString(plan)), Tsro::eOk) << db.lastReadMessage();
    EXPECT_EQ(liveEntities(db.modelSpaceId()), 3u);
    TsDbObjectPointer<TsDbBlockTable> bt(db.blockTableId(), TsDb::kForRead);
    TsDbObjectId partBlock;
    ASSERT_EQ(bt->getAt(u"Part", partBlock), Tsro::eOk);
    EXPECT_EQ(liveEntities(partBlock), 3u);

    // The shell opens the drawing it is given: erasing one reference and saving a copy.
    tsTestWriteFile(folder + "/edit.scr", "ERASE\nL\n\nSAVEAS\n" + copy + "\nQUIT\n");
    // The drawing follows the options, and the script then works on it. ERASE with L takes one
    // entity and the empty line ends the selection, so 3 - 1 = 2 remain in the copy.
    r = tsTestRun(tessaro(), {"--script", folder + "/edit.scr", plan});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    TsDbDatabase edited(false, true);
    ASSERT_EQ(edited.readDwgFile(TsString(copy)), Tsro::eOk);
    EXPECT_EQ(liveEntities(edited.modelSpaceId()), 2u);
    // The console copy opens drawings the same way.
    r = tsTestRun(tsTestBinDir() + "/tscoreconsole", {copy}, "QUIT\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(ShellDrawings, ADrawingThatCannotBeReadEndsTheShell) {
    std::string folder = tsTestMakeFolder("shell-bad");
    // The length is given because a string built from the literal alone would stop at the first
    // zero byte: 6 characters instead of 6 + 6 = 12.
    tsTestWriteFile(folder + "/binary.dwg", std::string("AC1032\0\0\0\0\0\0", 12));
    tsTestWriteFile(folder + "/notes.dwg", "meeting notes");
    struct Case {
        std::string path, message;
    } cases[] = {{folder + "/binary.dwg", "binary DWG"},
                 {folder + "/notes.dwg", "holds no drawing"},
                 {folder + "/missing.dwg", "does not exist"},
                 {folder + "/notes.txt", "not a drawing file"}};
    // Neither missing.dwg nor notes.txt is written, yet they expect different messages: a name
    // with the wrong extension is refused as such before its absence matters.
    for (const Case& c : cases) {
        // QUIT lets a shell that did open the file end normally, so the exit code tells the two
        // outcomes apart.
        TsTestProcessResult r = tsTestRun(tessaro(), {c.path}, "QUIT\n");
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("cannot open " + c.path), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    // Neither drawing exists, but the usage text is expected and not an opening error, so the
    // number of arguments is checked first. The exit code alone would not show this, as both
    // failures give 2.
    TsTestProcessResult two = tsTestRun(tessaro(), {folder + "/a.dwg", folder + "/b.dwg"});
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_NE(two.output.find("usage: tessaro [--script FILE] [--answers FILE] [DRAWING]"), std::string::npos);
}
