// The graphics system by its pixels: a view's camera, colours as the drawing resolves them, hidden
// layers, texts, and the kernel's life.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/symtab.h"
#include "host/db/text.h"
#include "host/gi/draw.h"
#include "host/gs/gs.h"
#include "host/gs/rasko.h"
#include "host/gs/render.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Draws entities of a drawing one after the other, as a preview's set of drawables does.
class Entities : public TsGiDrawable {
public:
    std::vector<TsDbObjectId> ids;
    mutable int draws = 0;

protected:
    bool subWorldDraw(TsGiWorldDraw* wd) const override {
        ++draws;
        for (TsDbObjectId id : ids) {
            TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForRead);
            if (e) wd->geometry()->draw(e.get());
        }
        return true;
    }
};

constexpr std::uint32_t kBackground = 0x102030;
constexpr std::uint32_t kRed = 0xFF0000, kYellow = 0xFFFF00, kGreen = 0x00FF00, kBlue = 0x0000FF, kMagenta = 0xFF00FF;

class Graphics : public ::testing::Test {
protected:
    TsDbDatabase db;
    TsDbDrawingBuilder build{&db};
    Entities set;

    void TearDown() override {
        TsGsManager* m = tsgsGetGsManager();
        EXPECT_EQ(m->liveKernels(), 0);
        EXPECT_EQ(m->liveDevices(), 0);
        EXPECT_EQ(m->liveViews(), 0);
        EXPECT_EQ(m->liveModels(), 0);
        m->failKernelAcquisitions(0);
    }

    TsDbObjectId colored(TsDbObjectId id, short color) {
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
        e->setColorIndex(color);
        return id;
    }
    TsDbObjectId onLayer(TsDbObjectId id, const TsString& layer) {
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
        e->setLayer(layer);
        return id;
    }

    // The picture of the set in a size x size image, looking from position at target.
    Rasko::Image snapshot(int size, const TsGePoint3d& position, const TsGePoint3d& target, const TsGeVector3d& up,
                          double field, bool pixelExact = true) {
        TsGsManager* m = tsgsGetGsManager();
        TsGsKernelDescriptor d;
        d.addRequirement(TsGsManager::kOffScreenRendering);
        TsGsGraphicsKernel* k = m->acquireGraphicsKernel(d);
        EXPECT_NE(k, nullptr);
        TsGsDevice* device = m->createTessaroOffScreenDevice(*k);
        device->setBackgroundColor(TsGsColor{0x10, 0x20, 0x30, 0});
        device->setPixelExact(pixelExact);
        TsGsView* view = k->createView();
        device->add(view);
        TsGsModel* model = k->createModel(TsGsModel::kMain, &db, nullptr, nullptr);
        EXPECT_TRUE(view->add(&set, model));
        EXPECT_FALSE(view->add(&set, model));
        device->onSize(size, size);
        view->setViewport(TsGsDCRect{0, 0, size, size});
        view->setView(position, target, up, field, field);
        device->update();
        Rasko::Image image(size, size, Rasko::RgbModel());
        EXPECT_TRUE(view->getSnapshot(image, TsGsDCPoint{0, 0}));
        view->eraseAll();
        k->deleteView(view);
        m->destroyModel(model);
        m->destroyDevice(device);
        m->releaseGraphicsKernel(k);
        return image;
    }
    // Seen from below, with the up vector -Y, as the previews look at a plan.
    Rasko::Image plan(int size, const TsGePoint3d& centre, double field, bool pixelExact = true) {
        return snapshot(size, centre + TsGeVector3d(0, 0, -10), centre, -TsGeVector3d::kYAxis, field, pixelExact);
    }
};

std::uint32_t at(const Rasko::Image& image, int x, int y) { return image.row(y)[x] & 0xFFFFFF; }

std::map<std::uint32_t, int> colours(const Rasko::Image& image) {
    std::map<std::uint32_t, int> h;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++h[at(image, x, y)];
    return h;
}

bool anyInColumn(const Rasko::Image& image, int x, std::uint32_t rgb) {
    for (int y = 0; y < image.height(); ++y)
        if (at(image, x, y) == rgb) return true;
    return false;
}

}  // namespace

TEST_F(Graphics, AnLOfTheAxesIsUprightAndUnmirroredThroughTheNegatedCamera) {
    set.ids = {colored(build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 0, 0)), 1),
               colored(build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(0, 10, 0)), 3)};
    Rasko::Image image = plan(100, TsGePoint3d(5, 5, 0), 11);
    // The origin lies at the lower left: x runs right along the bottom, y up the left side.
    EXPECT_EQ(at(image, 50, 95), kRed);
    EXPECT_EQ(at(image, 90, 95), kRed);
    EXPECT_EQ(at(image, 4, 50), kGreen);
    EXPECT_EQ(at(image, 4, 10), kGreen);
    EXPECT_EQ(at(image, 50, 4), kBackground);
    EXPECT_EQ(at(image, 95, 50), kBackground);
    EXPECT_EQ(set.draws, 1);
    // Only the background and the two colours: no pixel blends them.
    std::map<std::uint32_t, int> h = colours(image);
    EXPECT_EQ(h.size(), 3u);
    EXPECT_GT(h[kRed], 80);

    // Looking down with the up vector +Y, this device shows the picture upside down.
    Rasko::Image down = snapshot(100, TsGePoint3d(5, 5, 10), TsGePoint3d(5, 5, 0), TsGeVector3d::kYAxis, 11);
    EXPECT_EQ(at(down, 50, 4), kRed);
    EXPECT_EQ(at(down, 4, 50), kGreen);
    EXPECT_EQ(set.draws, 2);
}

TEST_F(Graphics, ColoursFollowLayersAndBlocksAndHiddenLayersDoNotShow) {
    build.layer(u"OFF", 4, false, true);
    build.layer(u"FROZEN", 4, true, false);
    build.layer(u"L6", 6);
    build.layer(u"L2", 2);
    TsDbObjectId block = build.block(u"B");
    // Inside the block: by block, by layer on layer 0, and by layer on a layer of its own.
    colored(build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0), block), 0);
    onLayer(build.line(TsGePoint3d(0, 1, 0), TsGePoint3d(1, 1, 0), block), u"0");
    onLayer(build.line(TsGePoint3d(0, 2, 0), TsGePoint3d(1, 2, 0), block), u"L2");
    auto ref = [&](double y, const TsString& layer, short color) {
        TsDbObjectId id = colored(build.reference(u"B", TsGePoint3d(0, y, 0)), color);
        return onLayer(id, layer);
    };
    set.ids = {
        ref(0, u"L6", 5),                                                        // rows 0 to 2: blue, magenta, yellow
        ref(4, u"OFF", 5),                                                       // rows 4 and 5 hidden, 6 yellow
        ref(8, u"FROZEN", 5),                                                    // all hidden
        onLayer(colored(build.line(TsGePoint3d(3, 0, 0), TsGePoint3d(3, 10, 0)), 256), u"OFF"),
        onLayer(build.line(TsGePoint3d(4, 0, 0), TsGePoint3d(4, 10, 0)), u"FROZEN"),
        onLayer(build.line(TsGePoint3d(5, 0, 0), TsGePoint3d(5, 10, 0)), u"L6"),  // by layer: magenta
    };
    {
        TsDbObjectPointer<TsDbLine> l(set.ids.back(), TsDb::kForWrite);
        l->setColorIndex(256);
    }
    // Ten pixels a unit, the drawing's (0, 0) at pixel (5, 115).
    Rasko::Image image = plan(120, TsGePoint3d(5.5, 5.5, 0), 12);
    auto row = [](double y) { return static_cast<int>(60 + (5.5 - y) * 10); };
    auto col = [](double x) { return static_cast<int>(60 + (x - 5.5) * 10); };
    EXPECT_EQ(at(image, col(0.5), row(0)), kBlue);      // by block: the reference's colour
    EXPECT_EQ(at(image, col(0.5), row(1)), kMagenta);   // layer 0 in the block: the reference's layer
    EXPECT_EQ(at(image, col(0.5), row(2)), kYellow);    // its own layer
    EXPECT_EQ(at(image, col(0.5), row(4)), kBackground);
    EXPECT_EQ(at(image, col(0.5), row(5)), kBackground);
    EXPECT_EQ(at(image, col(0.5), row(6)), kYellow);
    EXPECT_EQ(at(image, col(0.5), row(8)), kBackground);
    EXPECT_EQ(at(image, col(0.5), row(10)), kBackground);
    EXPECT_FALSE(anyInColumn(image, col(3), 0x00FFFF));
    EXPECT_EQ(at(image, col(3), row(7)), kBackground);
    EXPECT_EQ(at(image, col(4), row(7)), kBackground);
    EXPECT_EQ(at(image, col(5), row(7)), kMagenta);
    std::set<std::uint32_t> seen;
    for (auto& [rgb, n] : colours(image)) seen.insert(rgb);
    EXPECT_EQ(seen, (std::set<std::uint32_t>{kBackground, kBlue, kMagenta, kYellow}));
}

TEST_F(Graphics, TextsAreDrawnInTheFixedPitchFontWithinTheirBoxes) {
    TsDbObjectId text = colored(build.text(TsGePoint3d(1, 1, 0), u"HH", 4), 2);
    TsDbObjectId tiny = colored(build.text(TsGePoint3d(1, 8, 0), u"small", 0.05), 1);
    set.ids = {text, tiny};
    Rasko::Image image = plan(100, TsGePoint3d(5, 5, 0), 10);
    // The box runs from (1, 1) to (1 + 2 * 24/7, 5): pixels 10..78 across, 50..90 down.
    int inside = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            if (at(image, x, y) != kYellow) continue;
            (x >= 9 && x <= 79 && y >= 49 && y <= 91 ? inside : outside)++;
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    // A text too small to read shows as its base line.
    EXPECT_EQ(at(image, 11, 20), kRed);
}

TEST_F(Graphics, SmoothedEdgesBlendButKeepTheLines) {
    set.ids = {colored(build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 3, 0)), 1)};
    Rasko::Image image = plan(100, TsGePoint3d(5, 5, 0), 11, false);
    EXPECT_GT(colours(image).size(), 3u);
}

TEST_F(Graphics, KernelsAreSharedHeardGoingAndCanBeMadeToFail) {
    struct Listener : TsGsReactor {
        int unloaded = 0, created = 0, destroyed = 0;
        void viewWasCreated(TsGsView*) override { ++created; }
        void viewToBeDestroyed(TsGsView*) override { ++destroyed; }
        void gsToBeUnloaded(TsGsGraphicsKernel*) override { ++unloaded; }
    } listener;
    TsGsManager* m = tsgsGetGsManager();
    TsGsKernelDescriptor d;
    d.addRequirement(TsGsManager::kOffScreenRendering);
    TsGsGraphicsKernel* a = m->acquireGraphicsKernel(d);
    TsGsGraphicsKernel* b = m->acquireGraphicsKernel(d);
    ASSERT_EQ(a, b);
    a->addReactor(&listener);
    TsGsView* view = a->createView();
    a->deleteView(view);
    EXPECT_EQ(listener.created, 1);
    EXPECT_EQ(listener.destroyed, 1);
    m->releaseGraphicsKernel(a);
    EXPECT_EQ(listener.unloaded, 0);
    m->releaseGraphicsKernel(b);
    EXPECT_EQ(listener.unloaded, 1);
    EXPECT_EQ(m->liveKernels(), 0);

    TsGsKernelDescriptor other;
    other.addRequirement(42);
    EXPECT_EQ(m->acquireGraphicsKernel(other), nullptr);
    m->failKernelAcquisitions(2);
    EXPECT_EQ(m->acquireGraphicsKernel(d), nullptr);
    EXPECT_EQ(m->acquireGraphicsKernel(d), nullptr);
    TsGsGraphicsKernel* c = m->acquireGraphicsKernel(d);
    ASSERT_NE(c, nullptr);
    // An image the bitmaps would refuse holds no pixels, and no snapshot is taken into it.
    Rasko::Image huge(40000, 10, Rasko::RgbModel());
    EXPECT_FALSE(huge.isValid());
    EXPECT_EQ(getMvIntImgServices()->convertToPackedDib(huge), nullptr);
    TsGsView* v = c->createView();
    EXPECT_FALSE(v->getSnapshot(huge, TsGsDCPoint{0, 0}));
    c->deleteView(v);
    m->releaseGraphicsKernel(c);
}

TEST(PlainText, FormattingCodesAreReadNotShown) {
    struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"plain", u"plain"},
        {u"one\\Ptwo", u"one two"},
        {u"{\\fArial|b1;bold} and \\H2.5x;big", u"bold and big"},
        {u"\\\\ and \\{braces\\}", u"\\ and {braces}"},
        {u"\\Lunder\\l\\~x", u"under x"},
        {u"1\\S1^2;", u"11/2"},
        {u"cut \\C", u"cut "},
    };
    for (auto& c : cases) EXPECT_EQ(tsGsPlainText(c.in), TsString(c.out)) << TsString(c.in);
}
