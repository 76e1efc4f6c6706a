// The shell's block-editing and external-reference commands, as a script drives them: the state
// they leave is saved with the drawing where it belongs there, and the module still unloads
// cleanly.

#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {
std::string tessaro() { return tsTestBinDir() + "/tessaro"; }
}  // namespace

TEST(ShellBlockEditing, BlockEditorReferenceEditsAndExternalReferences) {
    std::string folder = tsTestMakeFolder("shell-block-editing");
    std::string wall = folder + "/wall.dwg", site = folder + "/site.dwg", saved = folder + "/site2.dwg";
    {
        TsDbDatabase w;
        // The line goes to model space because no block is named, unlike the one for Door below.
        // This drawing is the one attached later as the external reference.
        TsDbDrawingBuilder(&w).line(TsGePoint3d(), TsGePoint3d(5, 0, 0));
        ASSERT_EQ(w.saveAs(TsString(wall)), Tsro::eOk);
        TsDbDatabase s;
        TsDbDrawingBuilder b(&s);
        // The block made in the last argument receives the line, so model space holds nothing but
        // the reference added next, and `L` in the script's REFEDIT picks it.
        b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), b.block(u"Door"));
        b.reference(u"Door", TsGePoint3d());
        ASSERT_EQ(s.saveAs(TsString(site)), Tsro::eOk);
    }
    // The second BEDIT runs while the editor is still open to draw its refusal, and one BCLOSE
    // then ends the session. The attachment comes before SAVEAS so that it is in the saved copy.
    tsTestWriteFile(folder + "/edit.scr",
                    "BEDIT\nDoor\nBEDIT\nDoor\nBCLOSE\n"
                    "REFEDIT\nL\n\nREFCLOSE\n"
                    "-XREF\nAttach\n" + wall + "\n10,0\n"
                    "-XREF\n?\n"
                    "SAVEAS\n" + saved + "\nQUIT\n");
    TsTestProcessResult r = tsTestRun(tessaro(), {"--script", folder + "/edit.scr", site});
    // The run has to succeed before going on, because the rest of the test reads the drawing it
    // saved.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Editing block \"Door\"."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("The block editor is open already."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Reference editing started."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Reference editing ended."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"wall\" " + wall + ": Loaded"), std::string::npos) << r.output;

    // The reference is in the saved drawing and resolves when it is opened again.
    TsDbDatabase db(false, true);
    ASSERT_EQ(db.readDwgFile(TsString(saved)), Tsro::eOk);
    TsDbObjectPointer<TsDbBlockTable> table(db.blockTableId(), TsDb::kForRead);
    TsDbObjectId xref;
    // The attached drawing's block is named after its file without the extension: wall.dwg gives
    // `wall`.
    ASSERT_EQ(table->getAt(u"wall", xref), Tsro::eOk);
    EXPECT_TRUE(static_cast<TsDbBlockTableRecord*>(xref.object())->isFromExternalReference());
    // Lists before and after the unload in one run, so both states appear in the same output.
    tsTestWriteFile(folder + "/list.scr", "-XREF\n?\n-XREF\nUnload\nwall\n-XREF\n?\nQUIT\n");
    r = tsTestRun(tessaro(), {"--script", folder + "/list.scr", saved});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The capital L matters: `: Loaded` does not occur in `: Unloaded`, so this can match only a
    // listing where the reference resolved.
    EXPECT_NE(r.output.find(": Loaded"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(": Unloaded"), std::string::npos) << r.output;
}
