// Previews of the drawing benchmark's 1,000 blocks: a 64 x 64 bitmap of each block by the graphics
// system, against recording the block's world draw into a sink that only counts (the goal: at most
// ten times as long); saving each preview as PNG, and the vector preview of each, beside them.

#include "bench/bench_blocks.h"
#include "host/db/database.h"
#include "host/ed/shell.h"
#include "host/gi/worlddraw.h"
#include "host/gs/glint.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/metadata/preview_png.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Fills one database with blocks at first use and takes four measurements over the same ids:
// drawing into a counting sink, making a bitmap, making and saving one, and making a vector
// preview. The first is the yardstick, because its sink throws the geometry away. Database, ids
// and temporary folder sit in one static object that lasts until the process ends, so building
// them stays outside the timed loops.
constexpr int kBlocks = 1000;

struct Blocks {
    std::unique_ptr<TsDbDatabase> db;
    // Ids of blocks in db, usable only while that database exists.
    std::vector<TsDbObjectId> ids;
    TsString folder;
    Blocks() {
        tsHostShell().startup(TsHostRole::Shell);
        db = std::make_unique<TsDbDatabase>(true, true);
        ids = tsBenchAddBlocks(db.get(), kBlocks);
        folder = tsPalMakeTempFolder(u"preview-bench");
    }
    ~Blocks() { tsPalRemoveAll(folder); }
};

Blocks& blocks() {
    static Blocks b;
    return b;
}

class CountingSink : public TsGiGeometrySink {
public:
    // One per call, whatever the size of the entity or the length of the text.
    long long primitives = 0;
    void geometry(const TsGeEntity3d&, const TsGiSubEntityTraits&, bool) override { ++primitives; }
    void text(const TsGePoint3dArray&, const TsString&, const TsGiTextStyle&, const TsGiSubEntityTraits&) override {
        ++primitives;
    }
};

const TsGsColor kBackground{0x3B, 0x44, 0x53, 0};

void BM_RecordWorldDraw(benchmark::State& state) {
    Blocks& b = blocks();
    long long primitives = 0;
    for (auto _ : state) {
        for (TsDbObjectId id : b.ids) {
            // A new sink for each block starts at zero. It is declared before wd, which holds its
            // address, and so outlives it.
            CountingSink sink;
            TsGiWorldDrawImp wd(&sink, b.db.get());
            TsDbObjectPointer<TsDbBlockTableRecord> btr(id, TsDb::kForRead);
            wd.drawTopLevel(btr.get());
            primitives += sink.primitives;
        }
    }
    state.counters["blocks"] = kBlocks;
    // The rate is taken first and then inverted: 4 iterations of 1,000 blocks in 0.2 s are 20,000
    // blocks per second, which becomes 0.00005 s, or 50 microseconds a block.
    state.counters["us/block"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlocks,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Uses the total, so that the compiler cannot drop the counting as dead work.
    benchmark::DoNotOptimize(primitives);
}
BENCHMARK(BM_RecordWorldDraw)->Unit(benchmark::kMillisecond);

void BM_BlockBitmap64(benchmark::State& state) {
    Blocks& b = blocks();
    for (auto _ : state) {
        for (TsDbObjectId id : b.ids) {
            HBITMAP bitmap = TsContentUtils::getBlockBitmap(id, 64, 64, &kBackground, false);
            if (!bitmap) state.SkipWithError("no bitmap");
            // The bitmap belongs to this loop; without the deletion each pass would leave 1,000 of
            // them behind.
            DeleteObject(bitmap);
        }
    }
    state.counters["us/block"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlocks,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlockBitmap64)->Unit(benchmark::kMillisecond);

// The time includes making the bitmap, so the cost of the PNG alone is the difference from the
// benchmark before. All blocks go to the same path, which keeps the folder at one picture.
void BM_BlockBitmap64SavedAsPng(benchmark::State& state) {
    Blocks& b = blocks();
    TsString png = tsPalJoin(b.folder, u"block.png");
    for (auto _ : state) {
        for (TsDbObjectId id : b.ids)
            if (!saveBitmapAsPng(TsContentUtils::getBlockBitmap(id, 64, 64, &kBackground, false), png))
                state.SkipWithError("not saved");
    }
    state.counters["us/block"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlocks,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlockBitmap64SavedAsPng)->Unit(benchmark::kMillisecond);

void BM_VectorPreview64(benchmark::State& state) {
    Blocks& b = blocks();
    // A name other than that of the bitmap benchmark, so the two do not write over each other's
    // output. The three colour values passed below repeat those of kBackground and must change
    // with it.
    TsString png = tsPalJoin(b.folder, u"glint.png");
    for (auto _ : state) {
        for (TsDbObjectId id : b.ids)
            if (!TsContentUtils::makeBlockPreviewByGLINT(TsString(), id, png, 64, 64, 0x3B, 0x44, 0x53))
                state.SkipWithError("no preview");
    }
    state.counters["us/block"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlocks,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VectorPreview64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
