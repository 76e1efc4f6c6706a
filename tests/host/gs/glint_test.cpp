/*
 * Draws a block into a PNG file with tsedMakeBlockPreview and judges the result by decoding the
 * file again. The fixture builds a red square in a fresh drawing for each test. The background
 * colour is not an argument of the call but a system variable, so it has to be set before the
 * preview is made. One test measures where the square's edges fall; the other goes through inputs
 * that must fail and checks which status each gives and that no file is left.
 */
#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/ed/shell.h"
#include "host/gs/glint.h"
#include "host/pal/fs.h"
#include "host/rx/sysvar.h"
#include "tests/support/image_check.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

class Glint : public ::testing::Test {
protected:
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        folder = tsTestMakeFolder("glint");
        square = build.block(u"Square");
        // A red square of side 10.
        for (auto [a, c] : {std::pair{TsGePoint3d(0, 0, 0), TsGePoint3d(10, 0, 0)}, {TsGePoint3d(10, 0, 0), TsGePoint3d(10, 10, 0)},
                            {TsGePoint3d(10, 10, 0), TsGePoint3d(0, 10, 0)}, {TsGePoint3d(0, 10, 0), TsGePoint3d(0, 0, 0)}}) {
            TsDbObjectPointer<TsDbEntity> e(build.line(a, c, square), TsDb::kForWrite);
            e->setColorIndex(1);
        }
        background(u"RGB:10,20,30");
    }
    void background(const TsString& text) { tsedSetVar(u"*GLINTPREVIEWBGCOLOR", TsVarValue::ofString(text)); }
    TsDbDatabase db;
    // Takes the address of db, so db has to be declared, and thereby constructed, before it.
    TsDbDrawingBuilder build{&db};
    TsDbObjectId square;
    std::string folder;
};

}  // namespace

TEST_F(Glint, TheBlockFillsTheScaleOfThePictureOnTheBackground) {
    std::string path = folder + "/square.png";
    ASSERT_EQ(tsedMakeBlockPreview(square, TsString(path), 100, 80, 0.85), Tsro::eOk);
    TsTestPilImage png = tsTestReadImageWithPil(path);
    ASSERT_TRUE(png.opened) << png.error;
    EXPECT_EQ(png.format, "PNG");
    ASSERT_EQ(png.width, 100);
    ASSERT_EQ(png.height, 80);
    EXPECT_EQ(png.at(0, 0), 0x0A141Eu);
    // The middle shows the background too, since the square is four lines and not a filled face.
    EXPECT_EQ(png.at(50, 40), 0x0A141Eu);
    // 68 pixels a side (0.85 of the height), centred: edges at x 16 and 84, y 6 and 74.
    auto reddish = [&](int x, int y) { return (png.at(x, y) >> 16) > 0x60; };
    // Smoothing may share an edge's red between neighbouring pixels, so either of two will do. The
    // threshold of 0x60 lies well above the background's own red, 0x0A.
    EXPECT_TRUE(reddish(16, 40) || reddish(17, 40));
    EXPECT_TRUE(reddish(83, 40) || reddish(84, 40));
    EXPECT_TRUE(reddish(50, 6) || reddish(50, 7));
    EXPECT_TRUE(reddish(50, 73) || reddish(50, 74));
    EXPECT_FALSE(reddish(10, 40));
    EXPECT_FALSE(reddish(50, 2));
    // Smoothed edges: more than the two colours.
    EXPECT_GT(png.histogram().size(), 2u);
}

TEST_F(Glint, WhatCannotBeDrawnGivesAnErrorAndNoFile) {
    TsDbObjectId empty = build.block(u"Empty");
    TsDbObjectId erased = build.block(u"Gone");
    // With a line in it the block would have extents, so the expected status can come from the
    // erasure alone and not from emptiness.
    build.line(TsGePoint3d(), TsGePoint3d(1, 1, 0), erased);
    {
        TsDbObjectPointer<TsDbBlockTableRecord> b(erased, TsDb::kForWrite);
        b->erase();
    }
    tsTestMakeFolder("glint/folder.png");
    struct Case {
        const char* what;
        TsDbObjectId block;
        const char16_t* colour;
        std::string path;
        int width;
        Tsro::ErrorStatus status;
    } cases[] = {
        {"no block", TsDbObjectId(), u"RGB:1,2,3", folder + "/a.png", 64, Tsro::eNullObjectId},
        {"an erased block", erased, u"RGB:1,2,3", folder + "/b.png", 64, Tsro::eWasErased},
        {"an empty block", empty, u"RGB:1,2,3", folder + "/c.png", 64, Tsro::eNullExtents},
        {"two channels", square, u"RGB:1,2", folder + "/d.png", 64, Tsro::eInvalidInput},
        {"a channel past 255", square, u"RGB:1,256,3", folder + "/e.png", 64, Tsro::eInvalidInput},
        {"a name", square, u"red", folder + "/f.png", 64, Tsro::eInvalidInput},
        {"nothing", square, u"", folder + "/g.png", 64, Tsro::eInvalidInput},
        {"no folder", square, u"RGB:1,2,3", folder + "/missing/h.png", 64, Tsro::eFileAccessErr},
        {"a folder", square, u"RGB:1,2,3", folder + "/folder.png", 64, Tsro::eFileAccessErr},
        {"no width", square, u"RGB:1,2,3", folder + "/i.png", 0, Tsro::eInvalidInput},
    };
    for (const Case& c : cases) {
        // Set anew for each case, because the variable keeps its value and some cases fail by the
        // colour text itself.
        background(c.colour);
        EXPECT_EQ(tsedMakeBlockPreview(c.block, TsString(c.path), c.width, 64, 0.85), c.status) << c.what;
        // This path exists before the call, as a folder, so it is left out here; after the loop it
        // must still be a folder.
        if (c.path != folder + "/folder.png") {
            EXPECT_FALSE(tsPalExists(TsString(c.path))) << c.what;
        }
    }
    EXPECT_TRUE(tsPalIsFolder(TsString(folder + "/folder.png")));
    background(u"rgb: 255, 255 ,255");
    EXPECT_EQ(tsedMakeBlockPreview(square, TsString(folder + "/ok.png"), 32, 32, 0.85), Tsro::eOk);
    // White at the corner shows that the loosely spaced, lower-case text was really parsed, and
    // that no colour from the cases above was kept.
    EXPECT_EQ(tsTestReadImageWithPil(folder + "/ok.png").at(0, 0), 0xFFFFFFu);
}
