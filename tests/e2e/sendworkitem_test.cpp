// "sendworkitem" as a user types it in tessaro's script: one metadata job per drawing, each drawing's
// engine lines printed as its job runs, and JOBWAIT waiting for them all.

#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

std::string tessaro() { return tsTestBinDir() + "/tessaro"; }

void writeDrawing(const std::string& path, const std::vector<std::string>& blocks) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    for (const std::string& name : blocks) {
        b.line(TsGePoint3d(), TsGePoint3d(3, 4, 0), b.block(TsString(name)));
        b.reference(TsString(name), TsGePoint3d());
    }
    ASSERT_EQ(db.saveAs(TsString(path)), Tsro::eOk) << path;
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(SendWorkItemScript, EachDrawingsJobIsHeardFromPendingToCompleteAndAMistypedOneMakesNoFolder) {
    const std::string library = tsTestMakeFolder("library");
    ASSERT_TRUE(tsPalCreateFolders(TsString(library + "/sub")));
    const std::vector<std::string> drawings = {library + "/a\"b.dwg", library + "/sub/t,)(.dwg",
                                               library + "/sub/T\xC3\xBCr.dwg"};
    for (const std::string& d : drawings) writeDrawing(d, {"A", "q\"uote"});
    std::string script;
    for (const std::string& d : drawings) script += "sendworkitem\n" + d + "\n";
    script += "sendworkitem\n\"" + library + "/missing/plan.dwg\"\nJOBWAIT\nQUIT\n";
    tsTestWriteFile(library + "/index.scr", script);

    TsTestProcessResult r = tsTestRun(tessaro(), {"--script", library + "/index.scr"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(countOf(r.output, "\n onPending: "), 4u) << r.output;
    EXPECT_EQ(countOf(r.output, "\n onProgress: "), 3u) << r.output;
    EXPECT_EQ(countOf(r.output, "\n onComplete"), 4u) << r.output;
    EXPECT_EQ(countOf(r.output, "\n onSuccess: ") + countOf(r.output, "\n onFailure: "), 4u) << r.output;
    for (const std::string& d : drawings) {
        SCOPED_TRACE(d);
        EXPECT_TRUE(tsPalIsFolder(TsString(tsPalParentFolder(TsString(d)) + u"/.blocksMetadata")));
        // The drawing's path as a JSON text in its lines.
        std::string quoted = d;
        for (size_t at = quoted.find('"'); at != std::string::npos; at = quoted.find('"', at + 2)) quoted.insert(at, "\\");
        EXPECT_GE(countOf(r.output, "\"drawing\":\"" + quoted + "\""), 3u) << r.output;
    }
    EXPECT_NE(r.output.find("refused argument Results: it names no output folder"), std::string::npos) << r.output;
    EXPECT_FALSE(tsPalExists(TsString(library + "/missing")));
}

TEST(SendWorkItemScript, TheExtractionCommandsAreInTheBlockGroupWithTheirFlags) {
    TsTestProcessResult r = tsTestRun(tessaro(), {}, "COMMANDS\nQUIT\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* row : {"ExtractAllBlockPreviews (ExtractAllBlockPreviews) flags 0xC00000",
                            "ExtractBlockPreview (ExtractBlockPreview) flags 0xC00000",
                            "ExtractBlockNameList (ExtractBlockNameList) flags 0xC00000",
                            "sendworkitem (sendworkitem) flags 0x400000"})
        EXPECT_NE(r.output.find(row), std::string::npos) << row << "\n" << r.output;
}
