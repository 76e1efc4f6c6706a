// Indexing a block library of 1,000 drawings in 10 sub-folders (5 blocks of ten entities each,
// referenced in model space) through the job engine: one metadata work item per drawing, as
// "sendworkitem" makes it, previews on, empty caches, every callback's text kept, polled to the end,
// with M = min(8, processors) children and with one. The baseline reads each drawing into a new
// database in one process; the goals: M children within 3 times the baseline, and one child taking at
// least M/2 times as long as M. Beside them, so that the time can be placed: the in-process library
// walk, its second, unchanged run, and the console's start-up alone (load the module, QUIT).

#include "bench/bench_blocks.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/ed/onidle.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/kel/activity.h"
#include "host/kel/clientcontext.h"
#include "host/pal/fs.h"
#include "host/pal/process.h"
#include "host/pal/temp.h"
#include "tsblock/jobs/metadata_work_item.h"
#include "tsblock/metadata/library_extraction.h"
#include "tsblock/module/constants.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kFolders = 10;
constexpr int kDrawingsPerFolder = 100;
constexpr int kBlocksPerDrawing = 5;

const TsString kQuitActivity(u"Bench.ConsoleStartUp");

void writeDrawing(const TsString& path, int seed) {
    TsDbDatabase db(true, true);
    {
        TsDbObjectPointer<TsDbBlockTable> table(db.blockTableId(), TsDb::kForWrite);
        for (int b = 0; b < kBlocksPerDrawing; ++b) {
            auto* btr = new TsDbBlockTableRecord();
            btr->setName(TsString::format(u"Part%d_%d", seed, b));
            TsDbObjectId id;
            table->add(id, btr);
            tsBenchFillBlock(btr, seed * kBlocksPerDrawing + b);
            btr->close();
        }
    }
    TsDbObjectPointer<TsDbBlockTableRecord> space(db.modelSpaceId(), TsDb::kForWrite);
    for (int b = 0; b < kBlocksPerDrawing; ++b) {
        TsDbObjectId block;
        {
            TsDbObjectPointer<TsDbBlockTable> table(db.blockTableId(), TsDb::kForRead);
            table->getAt(TsString::format(u"Part%d_%d", seed, b), block);
        }
        auto* ref = new TsDbBlockReference(TsGePoint3d(b * 20.0, 0, 0), block);
        space->appendTsDbEntity(ref);
        ref->close();
    }
    space.close();
    db.saveAs(path);
}

struct Library {
    TsString root;
    std::vector<TsString> drawings;
    TsString console;
    Library() {
        tsHostShell().startup(TsHostRole::Shell);
        root = tsPalMakeTempFolder(u"library-index-bench");
        for (int f = 0; f < kFolders; ++f) {
            const TsString folder = tsPalJoin(root, TsString::format(u"Folder%02d", f));
            tsPalCreateFolders(folder);
            for (int d = 0; d < kDrawingsPerFolder; ++d) {
                const int seed = f * kDrawingsPerFolder + d;
                const TsString path = tsPalJoin(folder, TsString::format(u"drawing%03d.dwg", seed));
                writeDrawing(path, seed);
                drawings.push_back(path);
            }
        }
        console = tsPalJoin(tsPalParentFolder(tsPalExecutablePath()), u"tscoreconsole");
        tsKelAddActivity({kQuitActivity, u"QUIT", u"HostDwg", {}});
    }
    ~Library() { tsPalRemoveAll(root); }

    // Every cache of the library removed: the walk's and the work items' (one beside each drawing).
    void clearCaches() const {
        tsPalRemoveAll(tsPalJoin(root, TsBlockConstants::kBlocksMetadataFolder));
        for (int f = 0; f < kFolders; ++f)
            tsPalRemoveAll(tsPalJoin(tsPalJoin(root, TsString::format(u"Folder%02d", f)),
                                     TsBlockConstants::kBlocksMetadataFolder));
    }
};

Library& library() {
    static Library lib;
    return lib;
}

// The metadata work item "sendworkitem" sends (previews of 64 x 64 at the display's 96 dpi into the
// ".blocksMetadata" folder beside the drawing), telling how it ended; what it prints is captured.
class SentItem : public TsBlockFileMetadataWorkItem {
public:
    using TsBlockFileMetadataWorkItem::TsBlockFileMetadataWorkItem;
    void onSuccess(const TsString& json) override {
        TsBlockFileMetadataWorkItem::onSuccess(json);
        succeeded = true;
    }
    void onComplete() override {
        TsBlockFileMetadataWorkItem::onComplete();
        completed = true;
    }
    bool succeeded = false;
    bool completed = false;
};

// A job of another activity on a drawing (the console's start-up); it keeps every text it is given.
class IndexItem : public TsKelLocalWorkItem {
public:
    IndexItem(const TsString& activity, const TsString& dwg) : m_activity(activity), m_dwg(dwg) {}
    TsString workItemActivityId() const override { return m_activity; }
    std::vector<TsKelWorkItemArgument> workItemArguments() const override {
        return {{u"HostDwg", u"url", TsString(), m_dwg}};
    }
    void onPending(const TsString& json) override { log.push_back(json); }
    void onProgress(const TsString& json) override { log.push_back(json); }
    void onSuccess(const TsString& json) override {
        log.push_back(json);
        succeeded = true;
    }
    void onFailure(const TsString& json) override { log.push_back(json); }
    void onComplete() override { completed = true; }
    void onOutputFileReady(const TsString& path) override { log.push_back(path); }
    void onOutputJsonReady(const TsString& envelope) override { log.push_back(envelope); }

    std::vector<TsString> log;
    bool succeeded = false;
    bool completed = false;

private:
    TsString m_activity, m_dwg;
};

// Runs one item per drawing with at most `children` consoles; the number that succeeded.
template <class Item, class... Args>
std::size_t runJobs(const std::vector<TsString>& drawings, int children, const Args&... args) {
    TsOutputCapture printed;
    TsKelNativeClientContext ctx;
    ctx.setConsolePath(library().console);
    ctx.setMaxChildren(children);
    std::vector<std::shared_ptr<Item>> items;
    for (const TsString& d : drawings) {
        items.push_back(std::make_shared<Item>(args..., d));
        ctx.submitWorkItem(items.back());
    }
    while (ctx.hasPendingWork()) {
        tsedWaitForIdle(-1);
        ctx.poll(&ctx);
    }
    return std::count_if(items.begin(), items.end(), [](const auto& i) { return i->succeeded && i->completed; });
}

int engineChildren() { return std::max(1, std::min(8, static_cast<int>(std::thread::hardware_concurrency()))); }

void BM_Baseline_ReadEachDrawing(benchmark::State& state) {
    const Library& lib = library();
    for (auto _ : state) {
        for (const TsString& d : lib.drawings) {
            TsDbDatabase db(false, true);
            if (db.readDwgFile(d) != Tsro::eOk) state.SkipWithError("a drawing did not read");
        }
    }
    state.counters["drawings"] = static_cast<double>(lib.drawings.size());
}

void BM_IndexThroughTheEngine(benchmark::State& state) {
    const Library& lib = library();
    const int children = state.range(0) == 0 ? engineChildren() : static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        lib.clearCaches();
        state.ResumeTiming();
        if (runJobs<SentItem>(lib.drawings, children) != lib.drawings.size())
            state.SkipWithError("a job failed");
    }
    state.counters["children"] = children;
}

void BM_InProcessWalk(benchmark::State& state) {
    const Library& lib = library();
    for (auto _ : state) {
        state.PauseTiming();
        lib.clearCaches();
        state.ResumeTiming();
        TsBlockMetadataUtils::ExtractBlocksMetadata(lib.root, 64, 64, 96, true);
    }
}

void BM_InProcessWalkUnchanged(benchmark::State& state) {
    const Library& lib = library();
    lib.clearCaches();
    TsBlockMetadataUtils::ExtractBlocksMetadata(lib.root, 64, 64, 96, true);
    for (auto _ : state) TsBlockMetadataUtils::ExtractBlocksMetadata(lib.root, 64, 64, 96, true);
}

// 50 consoles one after the other, each loading the module, opening its drawing and quitting.
void BM_ConsoleStartUp(benchmark::State& state) {
    const Library& lib = library();
    const std::vector<TsString> some(lib.drawings.begin(), lib.drawings.begin() + 50);
    for (auto _ : state)
        if (runJobs<IndexItem>(some, 1, kQuitActivity) != some.size()) state.SkipWithError("a console failed");
    state.counters["consoles"] = static_cast<double>(some.size());
}

}  // namespace

BENCHMARK(BM_Baseline_ReadEachDrawing)->Unit(benchmark::kMillisecond)->Iterations(3);
// 0: min(8, processors).
BENCHMARK(BM_IndexThroughTheEngine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InProcessWalk)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InProcessWalkUnchanged)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConsoleStartUp)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
