// The insertion road: a library block into a new drawing by doInsertModal (nothing on screen)
// with the pool entry cleaned each time, against a plain read of the library file; the same
// pooled, for a block the drawing lacks, against the host's -INSERT "NAME=library"; and 1,000
// references of one defined block by that road against 1,000 direct appends, with the first and
// the last hundred timed apart. The library is written by the host: 1,000 blocks of curves and an
// attribute definition each.

#include "host/ap/cmdinput.h"
#include "host/ap/docman.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "host/rx/sysvar.h"
#include "tsblock/content/side_db_pool.h"
#include "tsblock/insert/insert_data.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kBlocks = 1000;

TsString blockName(int i) { return TsString::format(u"Part%04d", i); }

struct Library {
    TsString folder, path;
    Library() {
        tsHostShell().startup(TsHostRole::Console);
        tsedSetOutputSink([](const TsString&) {});
        TsDbDatabase db;
        TsDbDrawingBuilder b(&db);
        for (int i = 0; i < kBlocks; ++i) {
            TsDbObjectId block = b.block(blockName(i));
            b.line(TsGePoint3d(), TsGePoint3d(10, 0, 0), block);
            b.line(TsGePoint3d(10, 0, 0), TsGePoint3d(10, 5 + i % 3, 0), block);
            b.circle(TsGePoint3d(5, 2, 0), 1.5, block);
            b.attributeDefinition(block, u"TAG", u"Tag?", u"T", TsGePoint3d(0, 6, 0));
        }
        folder = tsPalMakeTempFolder(u"insert-bench");
        path = tsPalJoin(folder, u"library.dwg");
        db.saveAs(path);
    }
    ~Library() { tsPalRemoveAll(folder); }
};

Library& library() {
    static Library l;
    return l;
}

// A model of a library block, placed without anything on screen.
TsBlockInsertData modelOf(const TsString& name) {
    TsBlockInsertData m;
    m.name = name;
    m.sourcePath = library().path;
    m.bPointOnScreen = m.bScaleOnScreen = m.bRotationOnScreen = false;
    m.redefineOption = kRedefineInsertKeep;
    m.insertWillStart();
    return m;
}

bool insertModal(TsBlockInsertData& m) { return m.doInsertModal(nullptr, nullptr, nullptr, 0); }

void BM_PlainReadOfTheLibrary(benchmark::State& state) {
    const TsString& path = library().path;
    for (auto _ : state) {
        TsDbDatabase db(false, true);
        benchmark::DoNotOptimize(db.readDwgFile(path));
    }
}

void BM_FirstInsertionIntoANewDrawing(benchmark::State& state) {
    const TsString& path = library().path;
    for (auto _ : state) {
        state.PauseTiming();
        TsDbSideDbPool::pool().cleanup(path);
        TsApDocument* doc = tsDocManagerPtr()->newDocument();
        state.ResumeTiming();
        TsBlockInsertData m = modelOf(blockName(500));
        if (!insertModal(m)) state.SkipWithError("the insertion failed");
        state.PauseTiming();
        tsDocManagerPtr()->closeDocument(doc);
        state.ResumeTiming();
    }
}

void BM_PooledInsertionOfABlockTheDrawingLacks(benchmark::State& state) {
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    TsBlockInsertData warm = modelOf(blockName(0));
    insertModal(warm);
    int next = 1;
    for (auto _ : state) {
        if (next == kBlocks) {
            state.PauseTiming();
            tsDocManagerPtr()->closeDocument(doc);
            doc = tsDocManagerPtr()->newDocument();
            next = 0;
            state.ResumeTiming();
        }
        TsBlockInsertData m = modelOf(blockName(next++));
        if (!insertModal(m)) state.SkipWithError("the insertion failed");
    }
    tsDocManagerPtr()->closeDocument(doc);
}

void BM_HostMinusInsertFromTheLibrary(benchmark::State& state) {
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    int next = 0;
    for (auto _ : state) {
        TsEdInput::instance().clear();
        TsEdInput::instance().pushLine(blockName(next++ % kBlocks) + u"=" + library().path + u";0,0;;;;T");
        tsedRunCommand(u"-INSERT");
    }
    TsEdInput::instance().clear();
    tsDocManagerPtr()->closeDocument(doc);
}

void BM_ThousandReferencesByTheRoad(benchmark::State& state) {
    double first = 0, last = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TsApDocument* doc = tsDocManagerPtr()->newDocument();
        TsBlockInsertData define = modelOf(blockName(7));
        insertModal(define);
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            TsBlockInsertData m = modelOf(blockName(7));
            m.point[0] = i;
            insertModal(m);
            double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            if (i < 100) first += us;
            if (i >= 900) last += us;
        }
        state.PauseTiming();
        tsDocManagerPtr()->closeDocument(doc);
        state.ResumeTiming();
    }
    state.counters["first100_us"] = benchmark::Counter(first / state.iterations());
    state.counters["last100_us"] = benchmark::Counter(last / state.iterations());
}

void BM_ThousandDirectAppends(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TsApDocument* doc = tsDocManagerPtr()->newDocument();
        TsBlockInsertData define = modelOf(blockName(7));
        insertModal(define);
        TsDbObjectId block;
        {
            TsDbObjectPointer<TsDbBlockTable> table(doc->database()->blockTableId(), TsDb::kForRead);
            table->getAt(blockName(7), block);
        }
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) TsApInput::appendToCurrentSpace(new TsDbBlockReference(TsGePoint3d(i, 0, 0), block));
        state.PauseTiming();
        tsDocManagerPtr()->closeDocument(doc);
        state.ResumeTiming();
    }
}

}  // namespace

// Drawings stay open throughout, as a user's do: the pool empties when all but one have closed.
// Nothing on screen: with ATTREQ off no attribute values are asked for (the host's -INSERT asks
// none either then), so placement alone is timed.
bool gKeepOpen = [] {
    library();
    tsedSetVar(u"ATTREQ", TsVarValue::ofShort(0));
    tsDocManagerPtr()->newDocument();
    tsDocManagerPtr()->newDocument();
    return true;
}();

BENCHMARK(BM_PlainReadOfTheLibrary)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstInsertionIntoANewDrawing)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PooledInsertionOfABlockTheDrawingLacks)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HostMinusInsertFromTheLibrary)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ThousandReferencesByTheRoad)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ThousandDirectAppends)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
