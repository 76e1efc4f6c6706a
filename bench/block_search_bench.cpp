// The search stand-in: the scorer over 10,000 indexed blocks in 100 encode files (the whole job:
// request, target picture, decoding, distances, ranking, result and report; and the same without
// writing its outputs) against reading and decoding those files alone; and BLOCKINDEX's time per
// block beside it.

#include "host/db/builder.h"
#include "host/ed/shell.h"
#include "host/kel/blocksearch/index.h"
#include "host/kel/blocksearch/scorer.h"
#include "host/kel/protocol.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "host/rx/sysvar.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kDrawings = 100;
constexpr int kBlocksPerDrawing = 100;

// A drawing of 100 blocks of a few lines and a circle each, all of different shapes.
void makeDrawing(const TsString& path, int seed) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    for (int i = 0; i < kBlocksPerDrawing; ++i) {
        TsDbObjectId block = b.block(TsString::format(u"Part%03d_%03d", seed, i));
        int k = seed * kBlocksPerDrawing + i;
        for (int e = 0; e < 4; ++e)
            b.line(TsGePoint3d(e, 0, 0), TsGePoint3d(e + (k % 5), 1.0 + (k + e) % 7, 0), block);
        b.circle(TsGePoint3d(k % 3, k % 11, 0), 0.5 + (k % 4), block);
    }
    db.saveAs(path);
}

struct Index {
    TsString folder;
    std::vector<TsString> drawings, encodes;
    TsBlockSuggestArguments args;
    Index() {
        tsHostShell().startup(TsHostRole::Console);
        TsRxVariablesDictionary::get()->getVariable(u"BLOCKINDEXINGLOCAL")->setValue(TsVarValue::ofShort(0));
        folder = tsPalMakeTempFolder(u"block-search-bench");
        Json::Value list;
        for (int d = 0; d < kDrawings; ++d) {
            TsString path = tsPalJoin(folder, TsString::format(u"lib%03d.dwg", d));
            makeDrawing(path, d);
            TsBlockIndexOutcome outcome;
            TsString error;
            tsBlockIndexDrawing(path, outcome, error);
            drawings.push_back(path);
            encodes.push_back(tsPalJoin(outcome.folder, u"encode.cbor"));
            list["files"].append(encodes.back().toUtf8());
        }
        TsString work = tsPalJoin(folder, u"work");
        tsPalCreateFolders(work);
        tsPalWriteFileAtomic(tsPalJoin(work, u"filelist.json"), tsKelJsonText(list));
        Json::Value request;
        request["shape"].append(tsPalJoin(tsBlockIndexFolder(drawings[7]), u"SVG/Part007_042.svg").toUtf8());
        request["text"].append("part007_042");
        tsPalWriteFileAtomic(tsPalJoin(work, u"request.json"), tsKelJsonText(request));
        args = {tsPalJoin(work, u"request.json"), tsPalJoin(work, u"filelist.json"), tsPalJoin(work, u"encode.json"),
                tsPalJoin(work, u"suggest.json"), u"2.2", u"0.300000", u"5", u"adaptive"};
    }
    ~Index() { tsPalRemoveAll(folder); }
};

Index& index() {
    static Index i;
    return i;
}

void BM_ReadAndDecodeEncodeFiles(benchmark::State& state) {
    Index& ix = index();
    for (auto _ : state) {
        size_t blocks = 0;
        for (const TsString& f : ix.encodes) {
            TsBlockEncodeFile file;
            TsString error;
            tsBlockReadEncodeFile(f, file, error);
            blocks += file.blocks.size();
        }
        if (blocks != kDrawings * kBlocksPerDrawing) state.SkipWithError("the index is incomplete");
    }
    state.SetItemsProcessed(state.iterations() * kDrawings * kBlocksPerDrawing);
}
BENCHMARK(BM_ReadAndDecodeEncodeFiles)->Unit(benchmark::kMillisecond);

void BM_ScorerWholeJob(benchmark::State& state) {
    Index& ix = index();
    TsString work = tsPalParentFolder(ix.args.result);
    for (auto _ : state) {
        TsString error;
        if (!tsBlockSuggestRun(ix.args, work, error)) state.SkipWithError(error.toUtf8().c_str());
    }
    state.SetItemsProcessed(state.iterations() * kDrawings * kBlocksPerDrawing);
}
BENCHMARK(BM_ScorerWholeJob)->Unit(benchmark::kMillisecond);

// The same search with its three outputs kept in memory: what the host's safe writer (a new
// file, synced, renamed, for the result, the target's encoding and the report) adds is the difference.
void BM_ScorerWithoutWrites(benchmark::State& state) {
    Index& ix = index();
    for (auto _ : state) {
        TsBlockSuggestOutput out;
        if (!tsBlockSuggestCompute(ix.args, out)) state.SkipWithError(out.error.toUtf8().c_str());
        benchmark::DoNotOptimize(out.report.data());
    }
    state.SetItemsProcessed(state.iterations() * kDrawings * kBlocksPerDrawing);
}
BENCHMARK(BM_ScorerWithoutWrites)->Unit(benchmark::kMillisecond);

void BM_BlockIndexPerDrawing(benchmark::State& state) {
    Index& ix = index();
    for (auto _ : state) {
        TsBlockIndexOutcome outcome;
        TsString error;
        if (!tsBlockIndexDrawing(ix.drawings[0], outcome, error)) state.SkipWithError(error.toUtf8().c_str());
    }
    // Items are blocks: the time per block is the time per item.
    state.SetItemsProcessed(state.iterations() * kBlocksPerDrawing);
}
BENCHMARK(BM_BlockIndexPerDrawing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
