// Block previews by the graphics system, by their pixels: the view's fit, upright pictures of the
// working drawing and of other drawings seen along their saved view, colours, what is left out,
// and previews made in passes.

#include "tsblock/metadata/gs_preview.h"

#include "host/base/clock.h"
#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/hatch.h"
#include "host/db/oleframe.h"
#include "host/db/text.h"
#include "host/db/viewport.h"
#include "host/gi/drawable.h"
#include "host/gs/rasko.h"
#include "tsblock/content/content_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {

// Colours are plain 0xRRGGBB values, the form take() gives its pixels. kBlue and the others stand
// for colour indexes 5, 1 and 3 in the drawings below.
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
// In a picture this background reads as 0x202020, which is none of the entity colours used here,
// so background and drawing can be counted apart.
const TsGsColor kDarkGrey{0x20, 0x20, 0x20, 0};

// A copy of a bitmap's pixels that outlives the handle, so two pictures can be compared as values.
// It stays 0 x 0 when the pixels could not be read, and at() does not check its range; a test that
// goes on to read single pixels therefore asserts the width first.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;  // rows top-down
    std::uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    bool operator==(const Picture&) const = default;
    // Both corners belong to the rectangle, so x1 and y1 must lie below the width and the height:
    // for a picture 100 wide the last column is 99.
    bool anyInRect(std::uint32_t c, int x0, int y0, int x1, int y1) const {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (at(x, y) == c) return true;
        return false;
    }
    int count(std::uint32_t c) const { return static_cast<int>(std::count(rgb.begin(), rgb.end(), c)); }
};

// The bitmap's pixels; the bitmap is deleted.
Picture take(HBITMAP b) {
    Picture p;
    TsGsPixels px;
    if (!tsGsBitmapPixels(b, px)) return p;
    p.width = px.width;
    p.height = px.height;
    // Pixels are appended row by row from the top, which is the order at() counts on with y *
    // width + x. The mask drops the highest byte, so that it cannot make two equal colours differ.
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) p.rgb.push_back(px.row(y)[x] & 0xFFFFFF);
    DeleteObject(b);
    return p;
}

// Each test gets an empty working drawing, and TearDown then checks that no kernel, device, view,
// model or bitmap outlived the test body. A test must therefore delete or take() each bitmap it
// receives and clean up each context it sets up, or it fails here even when its own checks pass.
class GsPreview : public ::testing::Test {
protected:
    void SetUp() override {
        // Bitmaps are compared with this starting count and not with 0, so one that was alive
        // before the test is not blamed on it.
        bitmaps = tsGsLiveBitmapCount();
        tsdbSetWorkingDatabase(&working);
    }
    void TearDown() override {
        // The working drawing is a member and is destroyed after TearDown; the host must stop
        // pointing to it before that.
        tsdbSetWorkingDatabase(nullptr);
        // The tests with slow lines install a function that refers to a local of the test body.
        // That local is gone by now, so the function has to go before anything asks for the time.
        tsClockSetMonotonicMicros(nullptr);
        TsGsManager* m = tsgsGetGsManager();
        // Takes back a failure that was armed and not used up, so that it cannot reach the next
        // test.
        m->failKernelAcquisitions(0);
        EXPECT_EQ(m->liveKernels(), 0);
        EXPECT_EQ(m->liveDevices(), 0);
        EXPECT_EQ(m->liveViews(), 0);
        EXPECT_EQ(m->liveModels(), 0);
        EXPECT_EQ(tsGsLiveBitmapCount(), bitmaps);
    }
    // Hands the id back, so a call can be wrapped around the one that adds the entity. The entity
    // is open for writing only until the function returns.
    static TsDbObjectId colored(TsDbObjectId id, short color) {
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
        e->setColorIndex(color);
        return id;
    }
    // An L of a red +X line and a green +Y line, each 10 long, in a block of the drawing.
    TsDbObjectId lBlock(TsDbDrawingBuilder& b) {
        TsDbObjectId block = b.block(u"L");
        colored(b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 0, 0), block), 1);
        colored(b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(0, 10, 0), block), 3);
        return block;
    }
    // The view a block's preview is fitted with.
    struct Fit {
        Tsro::ErrorStatus status;
        TsGePoint3d position, target;
        TsGeVector3d up;
        double width = 0, height = 0;
    };
    // Runs a preview's first two steps, the view's set-up and the collecting, without rendering.
    // The size 64 x 64 is square, so the picture's shape favours neither side of the field. On
    // failure only the status has a meaning; the sizes stay 0.
    Fit fit(TsDbObjectId block) {
        BlockPreviewGsContext c;
        c.width = c.height = 64;
        setUpPreviewGsView(c, &kDarkGrey);
        // Set before the drawables are collected, because the view is read right after that step
        // and the test expects the flipped one, from below with -Y up.
        c.flip = true;
        TsDbObjectPointer<TsDbBlockTableRecord> record(block, TsDb::kForRead);
        Fit f;
        f.status = collectPreviewDrawables(c, block.database(), record.get());
        if (f.status == Tsro::eOk) {
            // Copied out now, since the view does not outlive the clean-up below.
            f.position = c.view->position();
            f.target = c.view->target();
            f.up = c.view->upVector();
            f.width = c.view->fieldWidth();
            f.height = c.view->fieldHeight();
        }
        record.close();
        cleanUpPreviewGsContext(c);
        return f;
    }

    // Declared before the builder, which is constructed with its address, so it is also destroyed
    // after it.
    TsDbDatabase working;
    TsDbDrawingBuilder build{&working};
    int bitmaps = 0;
};

// Advances the host's clock by a step for every line drawn, as a slow drawing would.
class SlowLines : public TsGiDrawableOverrule {
public:
    // Both are in microseconds. Nothing but a drawn line moves the time, so a test's clock reads
    // the number of draws times the step, whatever the speed of the machine.
    std::int64_t now = 0, step = 0;
    int drawn = 0;
    // The class it is registered with does the choosing: the tests add it for TsDbLine, so other
    // entities cost no time.
    bool isApplicable(const TsRxObject*) const override { return true; }
    bool worldDraw(const TsGiDrawable* d, TsGiWorldDraw* wd) override {
        // Measuring a line for the block's box comes through here as well as drawing it, so a line
        // that is measured and drawn counts twice.
        ++drawn;
        now += step;
        return TsGiDrawableOverrule::worldDraw(d, wd);
    }
};

}  // namespace

// The field is the box with a tenth added: 10 x 4 gives 11 x 4.4. A side without extent takes the
// length of the other, so a vertical line of 4 gives 4.4 x 4.4, and a single point gets 5.5 x 5.5.
TEST_F(GsPreview, TheFieldFitsTheBlocksBox) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto blockOf = [&](const TsString& name, std::vector<TsDbEntity*> entities) {
        TsDbObjectId b = build.block(name);
        for (TsDbEntity* e : entities) build.add(e, b);
        return b;
    };
    // Hidden before it is added, so its block is not empty and still has nothing to show. It must
    // end with the same status as the empty block.
    auto* invisible = new TsDbLine(TsGePoint3d(), TsGePoint3d(1, 1, 0));
    invisible->setVisibility(false);
    // Two failures are told apart: eInvalidInput when the block has nothing visible,
    // eNoViewForGraphics when it has something but no usable box. A sound line beside the one with
    // a NaN does not rescue that block. The wide line has finite ends, yet their distance of 2e308
    // is above the largest double, about 1.8e308, so the width overflows to infinity.
    struct Case {
        const char* what;
        TsDbObjectId block;
        Tsro::ErrorStatus status;
        double width, height;
    } cases[] = {
        {"a point", blockOf(u"P", {new TsDbPoint(TsGePoint3d(3, 4, 0))}), Tsro::eOk, 5.5, 5.5},
        {"a vertical line", blockOf(u"V", {new TsDbLine(TsGePoint3d(1, 0, 0), TsGePoint3d(1, 4, 0))}), Tsro::eOk, 4.4, 4.4},
        {"a horizontal line", blockOf(u"H", {new TsDbLine(TsGePoint3d(0, 2, 0), TsGePoint3d(10, 2, 0))}), Tsro::eOk, 11, 11},
        {"a box", blockOf(u"B", {new TsDbLine(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 4, 0))}), Tsro::eOk, 11, 4.4},
        {"an empty block", blockOf(u"E", {}), Tsro::eInvalidInput, 0, 0},
        {"only invisible entities", blockOf(u"I", {invisible}), Tsro::eInvalidInput, 0, 0},
        {"a box that is not finite", blockOf(u"N", {new TsDbLine(TsGePoint3d(0, 0, 0), TsGePoint3d(nan, 1, 0)),
                                                    new TsDbLine(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 1, 0))}),
         Tsro::eNoViewForGraphics, 0, 0},
        {"a box too wide to measure", blockOf(u"W", {new TsDbLine(TsGePoint3d(-1e308, 0, 0), TsGePoint3d(1e308, 0, 0))}),
         Tsro::eNoViewForGraphics, 0, 0},
        {"only a text that draws nothing", blockOf(u"T", {new TsDbText(TsGePoint3d(), u"", 1)}), Tsro::eNoViewForGraphics,
         0, 0},
    };
    for (const Case& c : cases) {
        Fit f = fit(c.block);
        EXPECT_EQ(f.status, c.status) << c.what;
        // Without a fitted view there are no sizes or directions to compare.
        if (c.status != Tsro::eOk) continue;
        EXPECT_NEAR(f.width, c.width, 1e-9) << c.what;
        EXPECT_NEAR(f.height, c.height, 1e-9) << c.what;
        // Looking up from below at the plan, the up vector -Y; a single point still has a distance.
        TsGeVector3d look = f.target - f.position;
        // Checked before the direction, because a vector of length 0 has none. The single point is
        // the case at risk, as its box gives no depth and no size.
        EXPECT_GT(look.length(), 0.5) << c.what;
        EXPECT_TRUE(look.normal().isEqualTo(TsGeVector3d::kZAxis)) << c.what;
        EXPECT_TRUE(f.up.isEqualTo(-TsGeVector3d::kYAxis)) << c.what;
    }
    // This context was not set up and has no view, so the missing record has to be refused before
    // anything in the context is used.
    EXPECT_EQ(collectPreviewDrawables(*std::make_unique<BlockPreviewGsContext>(), &working, nullptr), Tsro::eInvalidInput);
}

TEST_F(GsPreview, TheWorkingDrawingsBlockIsUprightAndUnmirrored) {
    TsDbObjectId block = lBlock(build);
    {
        // Whatever the working drawing's own view, its blocks are drawn in plan.
        TsDbObjectPointer<TsDbViewportTableRecord> vp(tsdbActiveViewportId(&working), TsDb::kForWrite);
        // An oblique direction and a twist of one radian would both bend the L visibly if the
        // preview took them over.
        vp->setViewDirection(TsGeVector3d(1, 1, 1));
        vp->setViewTwist(1.0);
    }
    Picture p = take(TsContentUtils::getBlockBitmap(block, 100, 100, &kDarkGrey, false));
    // The field is 11 units wide, so half a unit, or 4.5 pixels, is left on each side. The lines'
    // far ends fall at about pixel 95.5 to the right and row 4.5 at the top, and the rectangles
    // below look just short of those ends.
    ASSERT_EQ(p.width, 100);
    // The box 10 x 10 takes 100 / 11 pixels a unit: the origin at about (4.5, 95.5).
    EXPECT_TRUE(p.anyInRect(kRed, 80, 93, 90, 97));   // +X runs right along the bottom
    EXPECT_TRUE(p.anyInRect(kGreen, 2, 8, 7, 15));    // +Y runs up the left side
    // Red in the upper half would mean a picture upside down, green in the right half a mirrored
    // one. The two checks above would not notice a second, wrong line.
    EXPECT_FALSE(p.anyInRect(kRed, 0, 0, 99, 50));
    EXPECT_FALSE(p.anyInRect(kGreen, 50, 0, 99, 99));
    // Background, red and green make three. Smoothed edges would add blends of them, and the pixel
    // counts in the other tests rely on there being none.
    std::map<std::uint32_t, int> colours;
    for (std::uint32_t c : p.rgb) ++colours[c];
    EXPECT_EQ(colours.size(), 3u) << "each pixel is the background or an entity's colour";
}

TEST_F(GsPreview, AnotherDrawingIsSeenAlongItsSavedViewAndTwist) {
    TsDbDatabase side(true, true);
    TsDbDrawingBuilder other(&side);
    TsDbObjectId block = lBlock(other);
    // Kept as the reference for the damaged views further down, which have to fall back to exactly
    // this picture.
    Picture plain = take(TsContentUtils::getBlockBitmap(block, 100, 100, &kDarkGrey, false));
    EXPECT_TRUE(plain.anyInRect(kRed, 80, 93, 90, 97));
    {
        TsDbObjectPointer<TsDbViewportTableRecord> vp(tsdbActiveViewportId(&side), TsDb::kForWrite);
        vp->setViewTwist(3.14159265358979 / 2);
    }
    // Twisted a quarter turn: +X points up the right side, +Y left along the bottom.
    Picture twisted = take(TsContentUtils::getBlockBitmap(block, 100, 100, &kDarkGrey, false));
    // The origin is now at the lower right, about (95.5, 95.5), and the red line ends at about row
    // 4.5, so rows 8 to 15 lie close to its far end.
    EXPECT_TRUE(twisted.anyInRect(kRed, 92, 8, 97, 15));
    EXPECT_TRUE(twisted.anyInRect(kGreen, 8, 92, 15, 97));
    EXPECT_FALSE(twisted.anyInRect(kRed, 0, 0, 50, 99));

    // What a file gives that is no direction, twist or centre leaves the plan view.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each row sets all three values, so nothing carries over from the row before. The first row's
    // twist of 0 also undoes the quarter turn set above; a zero vector has no direction to look
    // along.
    struct Damaged {
        TsGeVector3d direction;
        double twist;
        TsGePoint2d centre;
    } damaged[] = {{TsGeVector3d(0, 0, 0), 0, TsGePoint2d()},
                   {TsGeVector3d(nan, 0, 1), nan, TsGePoint2d(inf, 0)},
                   {TsGeVector3d(0, 0, inf), inf, TsGePoint2d(nan, nan)}};
    for (const Damaged& d : damaged) {
        {
            TsDbObjectPointer<TsDbViewportTableRecord> vp(tsdbActiveViewportId(&side), TsDb::kForWrite);
            vp->setViewDirection(d.direction);
            vp->setViewTwist(d.twist);
            vp->setCenterPoint(d.centre);
        }
        EXPECT_EQ(take(TsContentUtils::getBlockBitmap(block, 100, 100, &kDarkGrey, false)), plain);
    }
    // Seen from the side (along -Y, looking at the XZ plane): the +X line, the +Y one edge on.
    {
        TsDbObjectPointer<TsDbViewportTableRecord> vp(tsdbActiveViewportId(&side), TsDb::kForWrite);
        vp->setViewDirection(TsGeVector3d(0, -1, 0));
        vp->setViewTwist(0);
        vp->setCenterPoint(TsGePoint2d());
    }
    Picture front = take(TsContentUtils::getBlockBitmap(block, 100, 100, &kDarkGrey, false));
    // The box seen from the side is 10 wide and 0 high, so the field is 11 x 11 and the line
    // covers about 91 of the 100 columns, halfway up the picture.
    EXPECT_GT(front.count(kRed), 50);
    // Stays -1 when the middle column has no red at all, and then the comparison with 50 fails as
    // it should.
    int redRow = -1;
    for (int y = 0; y < 100 && redRow < 0; ++y)
        if (front.at(50, y) == kRed) redRow = y;
    EXPECT_NEAR(redRow, 50, 2);
}

TEST_F(GsPreview, BlackForWhiteTagsOfDefinitionsAndNoEmbeddedObjects) {
    TsDbObjectId block = build.block(u"Tagged");
    colored(build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 0, 0), block), 7);
    build.attributeDefinition(block, u"TAG", u"Prompt", u"value", TsGePoint3d(1, 2, 0));
    {
        // The definition was added last, so it is the last id of the block. Blue sets its tag
        // apart from the line's black or white.
        TsDbObjectPointer<TsDbEntity> def(TsDbObjectPointer<TsDbBlockTableRecord>(block, TsDb::kForRead)->entityIds().back(),
                                          TsDb::kForWrite);
        def->setColorIndex(5);
    }
    // Nothing else in this block is red, so a single red pixel would betray the frame. It is added
    // after the definition, because the lookup above takes the last entity.
    auto* ole = new TsDbOle2Frame(TsGePoint3d(0, 10, 0), TsGePoint3d(10, 5, 0));
    ole->setColorIndex(1);
    build.add(ole, block);
    const TsGsColor white{255, 255, 255, 0};
    // The last argument asks for black in place of white. With a white line on a white background
    // there would be nothing to see.
    Picture light = take(TsContentUtils::getBlockBitmap(block, 100, 100, &white, true));
    EXPECT_GT(light.count(0x000000), 50) << "colour 7 is drawn black";
    // The three colours account for all 10,000 pixels, so no other shade and no trace of the frame
    // can hide in the picture.
    EXPECT_EQ(light.count(0xFFFFFF) + light.count(0x000000) + light.count(kBlue), 100 * 100);
    EXPECT_GT(light.count(kBlue), 10) << "the definition's tag shows";
    EXPECT_EQ(light.count(kRed), 0) << "the embedded object never does";
    Picture dark = take(TsContentUtils::getBlockBitmap(block, 100, 100, &kDarkGrey, false));
    EXPECT_GT(dark.count(0xFFFFFF), 50) << "colour 7 is white otherwise";
}

TEST_F(GsPreview, InPassesTheLastPictureIsTheOneCallsPixelForPixel) {
    SlowLines slow;
    slow.step = 60000;  // 60 ms a line: two lines a pass of 100 ms
    // The function reads the counter at each call, so the time moves while a preview is under way.
    tsClockSetMonotonicMicros([&] { return slow.now; });
    ASSERT_EQ(TsRxOverrule::addOverrule(TsDbLine::desc(), &slow), Tsro::eOk);
    TsDbObjectId block = build.block(u"Stripes");
    // The lines slant and have six different colours, so a line shifted by a pixel, left out or
    // drawn twice in another place changes the picture.
    for (int i = 0; i < 6; ++i) colored(build.line(TsGePoint3d(0, i, 0), TsGePoint3d(10, i + 0.5, 0), block), static_cast<short>(1 + i));
    // Without a state the call runs to its end in one go, although the drawing takes far longer
    // than one pass by this clock.
    Picture once = take(TsContentUtils::getBlockBitmap(block, 80, 80, &kDarkGrey, false));
    EXPECT_EQ(slow.drawn, 12) << "each line measured once and drawn once";

    slow.drawn = 0;
    TsBlockPreviewGenerationlState state;
    std::vector<int> drawnPerPass;
    HBITMAP result = nullptr;
    // Six lines at two a pass need three passes; the bound of 10 only keeps a preview that makes
    // no progress from looping for ever.
    for (int pass = 0; pass < 10 && !result; ++pass) {
        int before = slow.drawn;
        result = TsContentUtils::getBlockBitmap(block, 80, 80, &kDarkGrey, false, &state);
        drawnPerPass.push_back(slow.drawn - before);
        if (!result) {
            ASSERT_TRUE(state.pending) << "pass " << pass;
            EXPECT_NE(state.bitmapSoFar, nullptr);
            ASSERT_NE(state.drawableSet, nullptr);
            // The index of the next line to draw: 2 after the first pass, 4 after the second. The
            // elapsed time grows by the 100 ms slice, not by the 120 ms that two lines of 60 ms
            // really took.
            EXPECT_EQ(state.drawableSet->resumeIndex(), 2 * (pass + 1));
            EXPECT_EQ(state.elapsed, 100 * (pass + 1));
            EXPECT_EQ(state.cap, 180000);
            EXPECT_EQ(state.nextSlice, 90);
        }
    }
    // The box is measured in the first pass only; then two lines a pass.
    EXPECT_EQ(drawnPerPass, (std::vector<int>{6 + 2, 2, 2}));
    EXPECT_FALSE(state.pending);
    EXPECT_EQ(take(result), once);
    state.clear();
    // The overrule is a local object, so it must be unregistered before it is destroyed, or the
    // next line drawn would call into it.
    TsRxOverrule::removeOverrule(TsDbLine::desc(), &slow);
}

TEST_F(GsPreview, PassesEndAtTheCapWithWhatWasDrawnAndAFirstPassFinishLeavesTheState) {
    SlowLines slow;
    slow.step = 60000;
    tsClockSetMonotonicMicros([&] { return slow.now; });
    ASSERT_EQ(TsRxOverrule::addOverrule(TsDbLine::desc(), &slow), Tsro::eOk);
    TsDbObjectId block = build.block(u"Stripes");
    // Level lines, two units apart, fill one pixel row each, so the red rows in one column tell
    // how many lines were drawn.
    for (int i = 0; i < 6; ++i) colored(build.line(TsGePoint3d(0, 2 * i, 0), TsGePoint3d(10, 2 * i, 0), block), 1);
    TsBlockPreviewGenerationlState state;
    EXPECT_EQ(TsContentUtils::getBlockBitmap(block, 60, 60, &kDarkGrey, false, &state), nullptr);
    ASSERT_TRUE(state.pending);
    // As if 1800 passes had gone: the next pass is the last, finished or not.
    state.elapsed = 180000;
    Picture partial = take(TsContentUtils::getBlockBitmap(block, 60, 60, &kDarkGrey, false, &state));
    ASSERT_EQ(partial.width, 60);
    EXPECT_FALSE(state.pending);
    // Six lines measured, then two drawn in each of the two passes; the last pass does not hurry
    // to finish the rest.
    EXPECT_EQ(slow.drawn, 6 + 4);
    // Lines 0 to 3 (rows from the bottom) are there, 4 and 5 are not.
    int rowsWithRed = 0;
    for (int y = 0; y < 60; ++y)
        if (partial.at(30, y) == kRed) ++rowsWithRed;
    EXPECT_EQ(rowsWithRed, 4);
    state.clear();
    TsRxOverrule::removeOverrule(TsDbLine::desc(), &slow);

    // A block drawn within its first pass: its picture at once, the state as it was.
    TsDbObjectId small = build.block(u"Small");
    build.line(TsGePoint3d(), TsGePoint3d(1, 1, 0), small);
    // The overrule is gone, so the clock stands still and this pass cannot run out of time.
    TsBlockPreviewGenerationlState fresh;
    HBITMAP b = TsContentUtils::getBlockBitmap(small, 32, 32, &kDarkGrey, false, &fresh);
    EXPECT_NE(b, nullptr);
    DeleteObject(b);
    EXPECT_FALSE(fresh.pending);
    EXPECT_EQ(fresh.bitmapSoFar, nullptr);
    EXPECT_EQ(fresh.drawableSet, nullptr);
    EXPECT_EQ(fresh.elapsed, 0);
}

TEST_F(GsPreview, APendingPreviewOfABlockThatWentIsCleared) {
    SlowLines slow;
    // At 200 ms a line the first pass is over after one line, which leaves two of the three for
    // later.
    slow.step = 200000;
    tsClockSetMonotonicMicros([&] { return slow.now; });
    ASSERT_EQ(TsRxOverrule::addOverrule(TsDbLine::desc(), &slow), Tsro::eOk);
    // On the heap, so that the test can delete it while a preview of its block is pending.
    auto* db = new TsDbDatabase(true, true);
    TsDbDrawingBuilder other(db);
    TsDbObjectId block = other.block(u"Gone");
    for (int i = 0; i < 3; ++i) other.line(TsGePoint3d(0, i, 0), TsGePoint3d(5, i, 0), block);
    TsBlockPreviewGenerationlState state;
    EXPECT_EQ(TsContentUtils::getBlockBitmap(block, 40, 40, &kDarkGrey, false, &state), nullptr);
    ASSERT_TRUE(state.pending);
    delete db;  // the drawing closes between two passes
    // Null alone is ambiguous: it is the answer for a pass that is not finished and for a preview
    // that cannot be made. The pending flag tells them apart, and a caller that loops on it would
    // not stop if it stayed set here.
    EXPECT_EQ(TsContentUtils::getBlockBitmap(block, 40, 40, &kDarkGrey, false, &state), nullptr);
    EXPECT_FALSE(state.pending) << "the caller's passes end";
    EXPECT_EQ(state.bitmapSoFar, nullptr);
    EXPECT_EQ(state.drawableSet, nullptr);
    TsRxOverrule::removeOverrule(TsDbLine::desc(), &slow);
}

TEST_F(GsPreview, WhatTheGraphicsSystemCannotDoGivesNoBitmap) {
    TsDbObjectId block = lBlock(build);
    // A size no bitmap takes.
    EXPECT_EQ(TsContentUtils::getBlockBitmap(block, 40000, 10, &kDarkGrey, false), nullptr);
    // The same size again, step by step, to show where it is refused: the view is fitted without
    // complaint, and only the rendering fails.
    BlockPreviewGsContext c;
    c.width = 40000;
    c.height = 10;
    setUpPreviewGsView(c, &kDarkGrey);
    c.flip = true;
    {
        TsDbObjectPointer<TsDbBlockTableRecord> record(block, TsDb::kForRead);
        ASSERT_EQ(collectPreviewDrawables(c, &working, record.get()), Tsro::eOk);
    }
    EXPECT_EQ(renderPreviewBitmap(c), Tsro::eInvalidInput);
    EXPECT_TRUE(isPreviewBitmapBlank(c));
    cleanUpPreviewGsContext(c);
    // No kernel: nothing is set up and no bitmap made.
    tsgsGetGsManager()->failKernelAcquisitions(1);
    EXPECT_EQ(TsContentUtils::getBlockBitmap(block, 40, 40, &kDarkGrey, false), nullptr);
    // Not a block, or a block of no drawing.
    EXPECT_EQ(TsContentUtils::getBlockBitmap(TsDbObjectId(), 40, 40, &kDarkGrey, false), nullptr);
    // An id that is valid and belongs to the drawing, but names a layer.
    EXPECT_EQ(TsContentUtils::getBlockBitmap(working.layerZero(), 40, 40, &kDarkGrey, false), nullptr);
    // A picture of the background only.
    TsDbObjectId dim = build.block(u"Dim");
    TsDbObjectId line = build.line(TsGePoint3d(), TsGePoint3d(4, 4, 0), dim);
    {
        TsDbObjectPointer<TsDbEntity> e(line, TsDb::kForWrite);
        e->setColorIndex(250);
    }
    // The same grey as colour 250, so the line is drawn and cannot be seen. The call takes such a
    // blank picture for no picture.
    const TsGsColor grey250{0x33, 0x33, 0x33, 0};
    EXPECT_EQ(TsContentUtils::getBlockBitmap(dim, 40, 40, &grey250, false), nullptr);
    EXPECT_EQ(copyBitmap(nullptr), nullptr);
}

TEST_F(GsPreview, TheModelSpaceOfADrawing) {
    TsDbDatabase side(true, true);
    TsDbDrawingBuilder other(&side);
    colored(other.circle(TsGePoint3d(5, 5, 0), 4), 5);
    Picture p = take(TsContentUtils::generateModelSpaceBitmap(&side, 50, 50, &kDarkGrey));
    ASSERT_EQ(p.width, 50);
    // The box of 8 gives a field of 8.8, so the radius is about 23 pixels and the outline well
    // over 100. The middle stays background because a circle is not filled.
    EXPECT_GT(p.count(kBlue), 60);
    EXPECT_EQ(p.at(25, 25), 0x202020u);
    TsDbDatabase empty(true, true);
    EXPECT_EQ(TsContentUtils::generateModelSpaceBitmap(&empty, 50, 50, &kDarkGrey), nullptr);
    EXPECT_EQ(TsContentUtils::generateModelSpaceBitmap(nullptr, 50, 50, &kDarkGrey), nullptr);
}

TEST_F(GsPreview, APreviewLetsGoWhenTheGraphicsSystemShutsDown) {
    TsDbObjectId block = lBlock(build);
    BlockPreviewGsContext c;
    c.width = c.height = 32;
    setUpPreviewGsView(c, &kDarkGrey);
    c.flip = true;
    {
        TsDbObjectPointer<TsDbBlockTableRecord> record(block, TsDb::kForRead);
        ASSERT_EQ(collectPreviewDrawables(c, &working, record.get()), Tsro::eOk);
    }
    // Rendered before the shutdown, so that there is a picture to keep.
    ASSERT_EQ(renderPreviewBitmap(c), Tsro::eOk);
    // A second preview under way at the same time lets go too.
    BlockPreviewGsContext other;
    other.width = other.height = 16;
    setUpPreviewGsView(other, &kDarkGrey);
    ASSERT_NE(other.view, nullptr);
    // Both contexts still hold the kernel at this point; it goes away under them, and each has to
    // drop its pointers.
    tsgsGetGsManager()->unloadGraphicsKernels();
    EXPECT_EQ(other.kernel, nullptr);
    EXPECT_EQ(other.view, nullptr);
    // Cleaning up has to work on a context that has already let go, since its owner cannot know
    // that the shutdown came first.
    cleanUpPreviewGsContext(other);
    EXPECT_EQ(c.kernel, nullptr);
    EXPECT_EQ(c.device, nullptr);
    EXPECT_EQ(c.view, nullptr);
    EXPECT_EQ(c.model, nullptr);
    EXPECT_EQ(c.reactor, nullptr);
    EXPECT_NE(c.renderedBitmap, nullptr) << "the picture stays the caller's";
    // Frees the picture as well: nothing else here does, and TearDown counts it.
    cleanUpPreviewGsContext(c);
    // The next preview gets a kernel of its own.
    HBITMAP b = TsContentUtils::getBlockBitmap(block, 32, 32, &kDarkGrey, false);
    EXPECT_NE(b, nullptr);
    DeleteObject(b);
}

TEST_F(GsPreview, WhatLiesOnLayersThatAreOffOrFrozenDoesNotShow) {
    // The third argument freezes the layer and the fourth turns it off. The lines keep their
    // layer's colour, so red anywhere would come from a hidden layer and green from the shown one.
    build.layer(u"Off", 1, false, true);
    build.layer(u"Frozen", 1, true, false);
    build.layer(u"Shown", 3);
    TsDbObjectId block = build.block(u"Layers");
    auto on = [&](TsDbObjectId id, const TsString& layer) {
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
        e->setLayer(layer);
    };
    on(build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 0, 0), block), u"Off");
    on(build.line(TsGePoint3d(0, 5, 0), TsGePoint3d(10, 5, 0), block), u"Frozen");
    on(build.line(TsGePoint3d(0, 10, 0), TsGePoint3d(10, 10, 0), block), u"Shown");
    Picture p = take(TsContentUtils::getBlockBitmap(block, 60, 60, &kDarkGrey, false));
    ASSERT_EQ(p.width, 60);
    EXPECT_GT(p.count(kGreen), 40);
    EXPECT_EQ(p.count(kRed), 0);
    // Nothing but green and background, so the hidden lines do not show in some other colour
    // either.
    EXPECT_EQ(p.count(kGreen) + p.count(0x202020), 60 * 60);
}

TEST_F(GsPreview, ASolidHatchIsFilled) {
    TsDbObjectId block = build.block(u"Filled");
    auto* hatch = new TsDbHatch();
    TsDbHatch::Loop square;
    square.flags = 3;
    // The corners are given once each; the loop closes from the last back to the first.
    square.vertices = {TsGePoint2d(0, 0), TsGePoint2d(10, 0), TsGePoint2d(10, 10), TsGePoint2d(0, 10)};
    ASSERT_EQ(hatch->appendLoop(square), Tsro::eOk);
    ASSERT_EQ(hatch->setPattern(u"SOLID", true), Tsro::eOk);
    hatch->setColorIndex(5);
    build.add(hatch, block);
    Picture p = take(TsContentUtils::getBlockBitmap(block, 60, 60, &kDarkGrey, false));
    ASSERT_EQ(p.width, 60);
    // The square covers 10 / 11 of the picture: its inside is blue, not only its outline.
    EXPECT_EQ(p.at(30, 30), kBlue);
    // The square is about 54.5 pixels wide, which makes some 2,970 blue pixels. An outline alone
    // would have little more than 200.
    EXPECT_GT(p.count(kBlue), 2500);
}
