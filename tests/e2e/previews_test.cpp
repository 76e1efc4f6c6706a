// Previews of a drawing a user made: tessaro's script draws and saves it; the blocks module, loaded
// as TsBlock.cmx is by the host, makes its PNGs by the graphics system and by the vector preview,
// found by name as the palette's module finds them; the independent imaging library reads them.

#include "host/db/block.h"
#include "host/db/database.h"
#include "host/ed/shell.h"
#include "host/gs/gs.h"
#include "host/rx/dynlinker.h"
#include "tests/support/image_check.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

struct TsBlockPreviewGenerationlState;

namespace {

std::string tessaro() { return tsTestBinDir() + "/tessaro"; }

// The module's exported previews, by their linker names.
using BlockBitmapOfFile = HBITMAP (*)(const TsString&, const TsString&, int, int, const TsGsColor&, bool,
                                      TsBlockPreviewGenerationlState*);
using SaveBitmap = bool (*)(HBITMAP, const TsString&);
using GlintPreview = bool (*)(const TsString&, TsDbObjectId, const TsString&, int, int, int, int, int);

template <class F>
F exported(const char* symbol) {
    return reinterpret_cast<F>(tsrxDynamicLinker()->getSymbolAddress(u"TsBlock.cmx", symbol));
}

// How many pixels of the picture are near a colour (within a few steps each way).
int near(const TsTestPilImage& image, unsigned rgb, int x0, int y0, int x1, int y1) {
    auto close = [](unsigned a, unsigned b, int shift) {
        int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        return d > -40 && d < 40;
    };
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            unsigned p = image.at(x, y);
            if (close(p, rgb, 16) && close(p, rgb, 8) && close(p, rgb, 0)) ++n;
        }
    return n;
}

// Pixels leaning to one channel by far: what a smoothed line of that colour leaves on white.
int leaning(const TsTestPilImage& image, int channel, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            unsigned p = image.at(x, y);
            int c[3] = {static_cast<int>(p >> 16) & 0xFF, static_cast<int>(p >> 8) & 0xFF, static_cast<int>(p) & 0xFF};
            bool lean = true;
            for (int k = 0; k < 3; ++k)
                if (k != channel && c[channel] - c[k] < 60) lean = false;
            if (lean) ++n;
        }
    return n;
}

}  // namespace

TEST(Previews, ADrawingATessaroScriptSavedGivesPngsByBothPaths) {
    const std::string folder = tsTestMakeFolder("previews");
    const std::string part = folder + "/part.dwg", plan = folder + "/plan.dwg";
    // A red line along +X, a green one up +Y and a blue circle, made a block of the plan.
    tsTestWriteFile(folder + "/make.scr",
                    "LINE\n0,0\n40,0\n\nCHPROP\nL\n\nColor\n1\n\n"
                    "LINE\n0,0\n0,40\n\nCHPROP\nL\n\nColor\n3\n\n"
                    "CIRCLE\n25,25\n8\nCHPROP\nL\n\nColor\n5\n\n"
                    "-WBLOCK\n" + part + "\n\n0,0\nALL\n\nERASE\nALL\n\n"
                    "-INSERT\n" + part + "\n0,0\n\n\n\nSAVEAS\n" + plan + "\nQUIT\n");
    TsTestProcessResult made = tsTestRun(tessaro(), {"--script", folder + "/make.scr"});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    tsHostShell().startup(TsHostRole::Shell);
    tsrxDynamicLinker()->addSearchPath(TsString(tsTestBinDir()));
    ASSERT_TRUE(tsrxLoadModule(u"TsBlock.cmx", false));
    auto blockBitmap = exported<BlockBitmapOfFile>(
        "_ZN14TsContentUtils14getBlockBitmapERK8TsStringS2_iiRK9TsGsColorbP30TsBlockPreviewGenerationlState");
    auto save = exported<SaveBitmap>("_Z15saveBitmapAsPngP16TsGsBitmapHandleRK8TsString");
    auto glint = exported<GlintPreview>("_ZN14TsContentUtils23makeBlockPreviewByGLINTERK8TsString12TsDbObjectIdS2_iiiii");
    ASSERT_TRUE(blockBitmap && save && glint);

    // By the graphics system, on black: pixel-exact colours where the geometry lies.
    const TsGsColor black{0, 0, 0, 0};
    const std::string gsPng = folder + "/part-gs.png";
    HBITMAP bitmap = blockBitmap(TsString(plan), u"part", 80, 80, black, false, nullptr);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_TRUE(save(bitmap, TsString(gsPng)));
    TsTestPilImage gs = tsTestReadImageWithPil(gsPng);
    ASSERT_TRUE(gs.opened) << gs.error;
    EXPECT_EQ(gs.format, "PNG");
    ASSERT_EQ(gs.width, 80);
    // The box 40 x 40 fills 80 / 44 pixels a unit: the origin near (3.6, 76.4).
    EXPECT_GT(near(gs, 0xFF0000, 20, 74, 70, 78), 30) << "the +X line along the bottom";
    EXPECT_GT(near(gs, 0x00FF00, 2, 10, 6, 60), 30) << "the +Y line up the left side";
    EXPECT_GT(near(gs, 0x0000FF, 30, 14, 64, 48), 40) << "the circle at the upper right";
    EXPECT_EQ(near(gs, 0xFF0000, 0, 0, 79, 60), 0);
    std::map<unsigned, int> colours = gs.histogram();
    EXPECT_EQ(colours.size(), 4u);

    // The whole drawing's model space, the same way.
    HBITMAP whole = blockBitmap(TsString(plan), u"", 40, 40, black, false, nullptr);
    ASSERT_NE(whole, nullptr);
    ASSERT_TRUE(save(whole, TsString(folder + "/plan-gs.png")));
    EXPECT_GT(tsTestReadImageWithPil(folder + "/plan-gs.png").histogram().size(), 1u);

    // By the vector preview, on white, smoothed.
    TsDbDatabase db(false, true);
    ASSERT_EQ(db.readDwgFile(TsString(plan)), Tsro::eOk);
    TsDbObjectId block;
    {
        TsDbObjectPointer<TsDbBlockTable> table(db.blockTableId(), TsDb::kForRead);
        ASSERT_EQ(table->getAt(u"part", block), Tsro::eOk);
    }
    const std::string glintPng = folder + "/part-glint.png";
    ASSERT_TRUE(glint(TsString(plan), block, TsString(glintPng), 80, 80, 255, 255, 255));
    TsTestPilImage vector = tsTestReadImageWithPil(glintPng);
    ASSERT_TRUE(vector.opened) << vector.error;
    EXPECT_EQ(vector.at(0, 0), 0xFFFFFFu);
    // 0.85 of the picture: 68 pixels for 40 units, the origin near (6, 74).
    EXPECT_GT(leaning(vector, 0, 20, 71, 70, 76), 30);
    EXPECT_GT(leaning(vector, 1, 4, 10, 9, 60), 30);
    EXPECT_GT(leaning(vector, 2, 30, 14, 64, 48), 30);
    EXPECT_EQ(leaning(vector, 0, 0, 0, 79, 60), 0);
    EXPECT_TRUE(tsrxDynamicLinker()->unloadModule(u"TsBlock.cmx"));
}
