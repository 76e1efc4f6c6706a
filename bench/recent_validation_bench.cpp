// The recent list's check at the first read after a start: 50 entries over 50 library drawings of
// 200 blocks each, none open in the editor or pooled, against opening the same drawings through the
// reusable handle; and the block-existence test answered again from the names read.

#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/dwgstrings.h"
#include "host/db/symtab.h"
#include "host/ed/shell.h"
#include "host/pal/env.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "host/rx/sysvar.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/content/side_db_pool.h"
#include "tsblock/module/palisade_repository.h"
#include "tsblock/recent/recent_block_list.h"
#include "tsblock/recent/recent_registry_store.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// Writes a set of library drawings and a stored recent list that names one block in each, then
// times the list's first read, opening the same drawings through the pooled handle, and the
// existence test, cold and warm. The drawings, the list and the working database are set up once
// in a static object. The cold benchmarks call freshStart in each iteration with the clock
// stopped; the warm one calls it once and then depends on what its own first test has read.
constexpr int kDrawings = 50;
constexpr int kBlocks = 200;

struct Libraries {
    TsString folder;
    std::vector<TsString> paths;
    std::vector<TsString> blocks;  // the block each entry names, one of each drawing's last ones
    TsDbDatabase* working = nullptr;
    Libraries() {
        folder = tsPalMakeTempFolder(u"recent-validation-bench");
        // The settings store of the benchmark's own, not the user's.
        tsPalSetEnv(u"TESSARO_HOME", tsPalJoin(folder, u"home"));
        // The variable must be set before the shell starts and the stores are created, so that
        // neither can look in the user's place first.
        tsHostShell().startup(TsHostRole::Console);
        createPalisadeRegistryStores();
        for (int d = 0; d < kDrawings; ++d) {
            TsDbDatabase db(true, true);
            TsDbDrawingBuilder b(&db);
            for (int i = 0; i < kBlocks; ++i) {
                TsDbObjectId block = b.block(TsString::format(u"Part%03d", i));
                // The line height varies with the block, from 1 for i = 0 to 5 for i = 4, and then
                // repeats. With the circle each block has seven entities.
                for (int e = 0; e < 6; ++e) b.line(TsGePoint3d(e, 0, 0), TsGePoint3d(e, 1.0 + i % 5, 0), block);
                b.circle(TsGePoint3d(), 0.5, block);
            }
            b.reference(u"Part000", TsGePoint3d());
            paths.push_back(tsPalJoin(folder, TsString::format(u"library%02d.dwg", d)));
            // Drawing 0 gives Part199 and drawing 13 gives 199 - 3 = Part196, so the names stay
            // within Part190 to Part199. The format must match the one used for the blocks above,
            // or the entry would name no block.
            blocks.push_back(TsString::format(u"Part%03d", kBlocks - 1 - d % 10));
            db.saveAs(paths.back());
        }
        TsContentRecentBlocks entries;
        for (int d = 0; d < kDrawings; ++d) {
            TsContentRecentBlock e(paths[d], blocks[d]);
            // Distinct, rising times give the entries a definite order.
            e.setInsertTime(1000 + d);
            entries.push_back(e);
        }
        // Set to the number of entries before the list is saved, as the first benchmark expects
        // all 50 of them back.
        tsedSetVar(u"BLOCKMRULIST", TsVarValue::ofShort(kDrawings));
        saveRecentBlockListToRegistry(entries);
        working = new TsDbDatabase(true, true);
        tsdbSetWorkingDatabase(working);
    }
    ~Libraries() { tsPalRemoveAll(folder); }
};

Libraries& libraries() {
    static Libraries l;
    return l;
}

// A start: nothing is validated, read or pooled yet.
void freshStart() {
    // Clears only what the process holds. The drawings and the saved list stay on disk, and the
    // operating system may still have their pages in memory, so cold here does not mean a cold
    // disk.
    destroyRecentBlockListHolders();
    TsDbSideDbPool::pool().cleanupAll();
}

void BM_FirstReadAfterStart(benchmark::State& state) {
    Libraries& l = libraries();
    size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshStart();
        state.ResumeTiming();
        TsContentRecentBlocks out;
        TsContentRecentBlockList(l.working).readRecentBlockList(out);
        kept = out.size();
    }
    // Checks the count of the last iteration, after the loop and so outside the measured time. A
    // list that lost entries would have had less to do, and its time would not compare.
    if (kept != static_cast<size_t>(kDrawings)) state.SkipWithError("entries were dropped");
}
BENCHMARK(BM_FirstReadAfterStart)->Unit(benchmark::kMillisecond);

void BM_OpenEveryDrawingThroughTheHandle(benchmark::State& state) {
    Libraries& l = libraries();
    // Room for all 50 drawings, so that none has to leave the pool during a pass. The setting is
    // static and stays in force after this benchmark.
    TsDbSideDbPool::setMaxCount(kDrawings);
    for (auto _ : state) {
        state.PauseTiming();
        freshStart();
        state.ResumeTiming();
        for (int d = 0; d < kDrawings; ++d) {
            // Declared before table, so the block table is closed before the handle to its
            // database is released.
            TsDbReuseableDatabasePtr db(l.paths[d]);
            TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
            TsDbObjectId id;
            benchmark::DoNotOptimize(table->getAt(l.blocks[d], id));
        }
    }
}
BENCHMARK(BM_OpenEveryDrawingThroughTheHandle)->Unit(benchmark::kMillisecond);

void BM_ExistenceFirstTime(benchmark::State& state) {
    Libraries& l = libraries();
    // The counter covers the whole process, so only the difference from here on belongs to this
    // benchmark.
    const std::uint64_t before = TsHsUtil::bytesRead();
    for (auto _ : state) {
        state.PauseTiming();
        freshStart();
        state.ResumeTiming();
        benchmark::DoNotOptimize(recentBlockSourceExists(l.paths[0], l.blocks[0]));
    }
    // The mean per iteration: 400,000 bytes in 10 iterations show as 40,000. Beside the file size
    // it tells how much of the drawing one test reads.
    state.counters["bytes read"] = static_cast<double>(TsHsUtil::bytesRead() - before) / state.iterations();
    state.counters["file size"] = static_cast<double>(tsPalFileSize(l.paths[0]));
}
BENCHMARK(BM_ExistenceFirstTime)->Unit(benchmark::kMicrosecond);

void BM_ExistenceAgainFromTheNamesRead(benchmark::State& state) {
    Libraries& l = libraries();
    freshStart();
    // This untimed call reads the names; the loop must not call freshStart, or it would measure
    // the first test again.
    recentBlockSourceExists(l.paths[0], l.blocks[0]);
    for (auto _ : state) benchmark::DoNotOptimize(recentBlockSourceExists(l.paths[0], l.blocks[0]));
}
BENCHMARK(BM_ExistenceAgainFromTheNamesRead)->Unit(benchmark::kMicrosecond);

}  // namespace


BENCHMARK_MAIN();
