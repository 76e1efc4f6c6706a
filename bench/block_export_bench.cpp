// Recording a block of 10,000 entities into a draw graph, and exporting that graph as SVG.

#include "tsblock/drawgraph/block_export.h"
#include "tsblock/drawgraph/graph_exporter.h"

#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

using namespace TSDG;

namespace {

// Builds one block of ten thousand mixed entities and times three jobs on its single reference:
// recording it into a draw graph, writing a finished graph as SVG, and both in a row. The
// benchmarks share the drawing kept by bigBlock() and open the reference only for read.
// TsBlockExportRecord carries the graph from makeBlockExportRecord() to exportRecord(). Rates are
// given in block entities, so the three results can be compared directly.
constexpr int kEntities = 10000;

// A block of lines, circles, arcs, polylines with bulges, ellipses and texts, with one reference
// turned and scaled, in a drawing of its own.
struct BigBlock {
    TsDbDatabase db;
    TsDbObjectId ref;
    BigBlock() {
        TsDbDrawingBuilder build(&db);
        TsDbObjectId blk = build.block(u"BIG");
        for (int i = 0; i < kEntities; ++i) {
            // Cells of 10 by 10 units, a hundred to a row: entity 250 stands at x = 500, y = 20
            // and, as 250 % 6 is 4, is an ellipse.
            double x = (i % 100) * 10.0, y = (i / 100) * 10.0;
            switch (i % 6) {
            case 0: build.line(TsGePoint3d(x, y, 0), TsGePoint3d(x + 8, y + 3, 0), blk); break;
            case 1: build.circle(TsGePoint3d(x + 4, y + 4, 0), 3.0, blk); break;
            case 2: build.add(new TsDbArc(TsGePoint3d(x + 4, y + 4, 0), TsGeVector3d::kZAxis, 4.0, 0.5, 2.5), blk); break;
            case 3: {
                auto* pl = new TsDbPolyline();
                pl->addVertexAt(0, TsGePoint2d(x, y), 0.4);
                pl->addVertexAt(1, TsGePoint2d(x + 5, y), -0.7);
                pl->addVertexAt(2, TsGePoint2d(x + 8, y + 6));
                build.add(pl, blk);
                break;
            }
            case 4:
                build.add(new TsDbEllipse(TsGePoint3d(x + 4, y + 4, 0), TsGeVector3d::kZAxis, TsGeVector3d(4, 1, 0), 0.5), blk);
                break;
            default: build.text(TsGePoint3d(x, y, 0), TsString("T") + TsString(std::to_string(i)), 2.0, blk);
            }
        }
        // Placed by name, after the block has been defined and filled.
        ref = build.reference(u"BIG", TsGePoint3d(500, 500, 0), TsDbObjectId(), {}, 2.0, 0.7);
    }
};

// Built on the first call, which each benchmark makes before its loop, so the building is not
// timed. The object is held by pointer and lives until the process ends.
BigBlock& bigBlock() {
    static BigBlock* b = new BigBlock();
    return *b;
}

// Writes the record's graph as the block replacement test does: 220 by 220, black strokes.
void exportRecord(const TsBlockExportRecord& record, const std::string& path, benchmark::State& state) {
    TsDrawGraphSVGExporter exporter;
    exporter.setReactor(&TsBlockExportReactor::instance());
    exporter.setImageSize(220, 220);
    if (!exporter.save(*record.graph, TsString(path), 0u, 0xFF000000u)) state.SkipWithError("export failed");
}

void BM_RecordBlock10k(benchmark::State& state) {
    BigBlock& b = bigBlock();
    TsDbObjectPointer<TsDbBlockReference> ref(b.ref, TsDb::kForRead);
    size_t nodes = 0;
    for (auto _ : state) {
        TsBlockExportRecord record;
        makeBlockExportRecord(record, &b.db, ref.get());
        state.PauseTiming();
        // Reset in each iteration, so the counter shows the child total of one graph and not a sum
        // over all iterations. The counting itself runs with the clock stopped.
        nodes = 0;
        record.graph->visit([&](const TsDrawGraphNode* n) { nodes += n->childCount(); });
        state.ResumeTiming();
        // The clock is running again here, so taking the record down is part of the measured time.
        destroyBlockExportRecord(record);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_RecordBlock10k)->Unit(benchmark::kMillisecond);

void BM_ExportBlockSvg10k(benchmark::State& state) {
    BigBlock& b = bigBlock();
    TsDbObjectPointer<TsDbBlockReference> ref(b.ref, TsDb::kForRead);
    TsBlockExportRecord record;
    makeBlockExportRecord(record, &b.db, ref.get());
    // The process id keeps parallel runs apart, and the ending keeps this file apart from that of
    // the combined benchmark. The iterations reuse one path, removed after the loop.
    std::string path = "/tmp/tsblock-bench-" + std::to_string(getpid()) + "-block.svg";
    for (auto _ : state) exportRecord(record, path, state);
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_ExportBlockSvg10k)->Unit(benchmark::kMillisecond);

void BM_RecordAndExportBlock10k(benchmark::State& state) {
    BigBlock& b = bigBlock();
    TsDbObjectPointer<TsDbBlockReference> ref(b.ref, TsDb::kForRead);
    std::string path = "/tmp/tsblock-bench-" + std::to_string(getpid()) + "-both.svg";
    for (auto _ : state) {
        // A new record in each iteration, so no graph is carried over from the last one.
        TsBlockExportRecord record;
        makeBlockExportRecord(record, &b.db, ref.get());
        exportRecord(record, path, state);
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_RecordAndExportBlock10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
