// The road of a block-file open: the first open of a library drawing of 1,000 blocks (read from
// its file) against later opens of the same unchanged file through the reusable handle, and a
// block-name look-up in a drawing of 10,000 blocks: warm, with the first rebuild, and by a walk
// of the table as it would be without the cache.

#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/ed/shell.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/content/side_db_pool.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void addBlocks(TsDbDatabase* db, int count, int entitiesPerBlock) {
    TsDbDrawingBuilder b(db);
    for (int i = 0; i < count; ++i) {
        TsDbObjectId block = b.block(TsString::format(u"Block%05d", i));
        for (int e = 0; e < entitiesPerBlock; ++e)
            b.line(TsGePoint3d(e, 0, 0), TsGePoint3d(e, 1.0 + i % 7, 0), block);
        b.circle(TsGePoint3d(), 0.5, block);
    }
}

struct Library {
    TsString folder, path;
    Library() {
        tsHostShell().startup(TsHostRole::Console);
        TsDbDatabase db;
        addBlocks(&db, 1000, 4);
        folder = tsPalMakeTempFolder(u"block-file-bench");
        path = tsPalJoin(folder, u"library.dwg");
        db.saveAs(path);
    }
    ~Library() { tsPalRemoveAll(folder); }
};

Library& library() {
    static Library l;
    return l;
}

struct BigDrawing {
    std::unique_ptr<TsDbDatabase> db;
    std::vector<TsString> names;  // in upper case, so that every look-up folds
    BigDrawing() {
        tsHostShell().startup(TsHostRole::Console);
        db = std::make_unique<TsDbDatabase>(true, true);
        addBlocks(db.get(), 10000, 1);
        for (int i = 0; i < 10000; i += 37) names.push_back(TsString::format(u"BLOCK%05d", i));
    }
};

BigDrawing& bigDrawing() {
    static BigDrawing d;
    return d;
}

void BM_FirstOpenThroughHandle(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        state.PauseTiming();
        TsDbSideDbPool::pool().cleanupAll();
        state.ResumeTiming();
        TsDbReuseableDatabasePtr db(lib.path);
        if (!db) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(db.get());
    }
    state.counters["blocks"] = 1000;
}
BENCHMARK(BM_FirstOpenThroughHandle)->Unit(benchmark::kMicrosecond);

void BM_LaterOpenThroughHandle(benchmark::State& state) {
    Library& lib = library();
    TsDbSideDbPool::pool().cleanupAll();
    { TsDbReuseableDatabasePtr first(lib.path); }
    std::uint64_t reads = tsdbCounters().filesRead;
    for (auto _ : state) {
        TsDbReuseableDatabasePtr db(lib.path);
        benchmark::DoNotOptimize(db.get());
    }
    if (tsdbCounters().filesRead != reads) state.SkipWithError("the file was read again");
    state.counters["blocks"] = 1000;
}
BENCHMARK(BM_LaterOpenThroughHandle)->Unit(benchmark::kMicrosecond);

void BM_NameLookupWarm(benchmark::State& state) {
    BigDrawing& d = bigDrawing();
    findBlockIdByName(d.names.front(), d.db.get(), true);
    size_t i = 0;
    for (auto _ : state) {
        TsDbObjectId id = findBlockIdByName(d.names[i], d.db.get(), true);
        benchmark::DoNotOptimize(id);
        if (++i == d.names.size()) i = 0;
    }
    state.counters["blocks"] = 10000;
}
BENCHMARK(BM_NameLookupWarm)->Unit(benchmark::kNanosecond);

void BM_NameLookupFirstRebuild(benchmark::State& state) {
    BigDrawing& d = bigDrawing();
    for (auto _ : state) {
        state.PauseTiming();
        TsDwgBlockNamesDataManager::getBlockNameMap(d.db.get()).clear();
        state.ResumeTiming();
        TsDbObjectId id = findBlockIdByName(d.names.back(), d.db.get(), true);
        benchmark::DoNotOptimize(id);
    }
    state.counters["blocks"] = 10000;
}
BENCHMARK(BM_NameLookupFirstRebuild)->Unit(benchmark::kMicrosecond);

// What the cache saves: the one-name walk of the block table that a miss without rebuild makes.
void BM_NameLookupByWalk(benchmark::State& state) {
    BigDrawing& d = bigDrawing();
    size_t i = 0;
    for (auto _ : state) {
        TsDbObjectIdArray ids;
        TsContentUtils::getDwgBlocks(d.db.get(), d.names[i], ids);
        benchmark::DoNotOptimize(ids.data());
        if (++i == d.names.size()) i = 0;
    }
    state.counters["blocks"] = 10000;
}
BENCHMARK(BM_NameLookupByWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
