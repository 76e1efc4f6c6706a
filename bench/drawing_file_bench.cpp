// Reading and writing a large drawing: 1,000 block definitions and 100,000 entities in all
// (10,000 in the blocks; in model space 30,000 references with one attribute each and 30,000
// lines, circles and polylines). And reading drawings of many small blocks (10,000 and 40,000
// blocks of one line each): the time should grow with the number of blocks, not its square.

#include "bench/bench_blocks.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/text.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// Generates drawings in temporary folders and times writing and reading them whole. LargeDrawing
// is built once, on first use, and serves both the write and the read benchmark; ManyBlocks is
// built once per block count and shows how reading scales. Building happens before the timed
// loops, and the folders go when the static objects are destroyed at exit. The read benchmarks
// load into a new database in each iteration, so its destruction is timed too.
constexpr int kBlocks = 1000;
constexpr int kReferences = 30000;
constexpr int kLoose = 30000;

struct LargeDrawing {
    std::unique_ptr<TsDbDatabase> db;
    TsString folder, path;
    long long entities = 0;
    LargeDrawing() {
        db = std::make_unique<TsDbDatabase>(true, true);
        std::vector<TsDbObjectId> blocks = tsBenchAddBlocks(db.get(), kBlocks);
        // Holds only while kTsBenchEntitiesPerBlock matches what tsBenchFillBlock() appends: 1,000
        // * 10 = 10,000.
        entities += static_cast<long long>(kBlocks) * kTsBenchEntitiesPerBlock;
        // Model space stays open for write through both loops below.
        TsDbObjectPointer<TsDbBlockTableRecord> ms(db->modelSpaceId(), TsDb::kForWrite);
        for (int r = 0; r < kReferences; ++r) {
            // Goes round the blocks in turn, so each of the 1,000 gets 30 references.
            TsDbObjectId block = blocks[static_cast<size_t>(r % kBlocks)];
            auto* ref = new TsDbBlockReference(TsGePoint3d(r % 200 * 10.0, r / 200 * 10.0, 0), block);
            // Eight angles, from 0 to 1.75; set before blockTransform() is asked for below, so
            // that the attribute is placed with the rotation included.
            ref->setRotation((r % 8) * 0.25);
            ms->appendTsDbEntity(ref);
            TsDbObjectPointer<TsDbBlockTableRecord> btr(block, TsDb::kForRead);
            // Relies on tsBenchFillBlock() appending the attribute definition last. An entity
            // added after it there would be picked up here instead.
            auto* def = TsDbAttributeDefinition::cast(btr->entityIds().back().object());
            auto* attr = new TsDbAttribute();
            attr->setAttributeFromBlock(def, ref->blockTransform());
            // Comes after the set-up from the definition, so the attribute ends up with its own
            // text, such as "R42".
            attr->setTextString(TsString::format(u"R%d", r));
            TsDbObjectId attrId;
            ref->appendAttribute(attrId, attr);
            attr->close();
            ref->close();
            // The reference and its attribute: 60,000 over the whole loop, which with 10,000 in
            // the blocks and 30,000 loose entities makes 100,000.
            entities += 2;
        }
        for (int i = 0; i < kLoose; ++i) {
            TsDbEntity* e;
            if (i % 3 == 0) e = new TsDbLine(TsGePoint3d(i, 0, 0), TsGePoint3d(i, 100, 0));
            else if (i % 3 == 1) e = new TsDbCircle(TsGePoint3d(i, 50, 0), TsGeVector3d::kZAxis, 3);
            else {
                auto* pl = new TsDbPolyline();
                pl->addVertexAt(0, TsGePoint2d(i, 0));
                pl->addVertexAt(1, TsGePoint2d(i + 5, 5), 0.5);
                pl->addVertexAt(2, TsGePoint2d(i + 10, 0));
                e = pl;
            }
            ms->appendTsDbEntity(e);
            e->close();
            ++entities;
        }
        // Closed by hand, since the pointer would otherwise hold model space open until the
        // constructor ends, past the writing of the file.
        ms.close();
        folder = tsPalMakeTempFolder(u"drawing-bench");
        path = tsPalJoin(folder, u"large.dwg");
        db->dxfOut(path);
    }
    // Also takes away written.dwg, which BM_WriteDrawing puts in the same folder.
    ~LargeDrawing() { tsPalRemoveAll(folder); }
};

LargeDrawing& drawing() {
    static LargeDrawing d;
    return d;
}

void BM_WriteDrawing(benchmark::State& state) {
    LargeDrawing& d = drawing();
    // A file of its own, so that large.dwg stays as built for BM_ReadDrawing, whichever of the two
    // runs first.
    TsString out = tsPalJoin(d.folder, u"written.dwg");
    for (auto _ : state) {
        if (d.db->dxfOut(out) != Tsro::eOk) state.SkipWithError("write failed");
    }
    state.counters["entities"] = static_cast<double>(d.entities);
    // Taken after the loop, from the last file written, in millions of bytes.
    state.counters["MB"] = static_cast<double>(tsPalFileSize(out)) / 1e6;
}
// A fixed five iterations, in place of the library's own choice of how many to run.
BENCHMARK(BM_WriteDrawing)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadDrawing(benchmark::State& state) {
    LargeDrawing& d = drawing();
    for (auto _ : state) {
        TsDbDatabase db(false, true);
        if (db.readDwgFile(d.path) != Tsro::eOk) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(db.objectCount());
    }
    state.counters["entities"] = static_cast<double>(d.entities);
    state.counters["MB"] = static_cast<double>(tsPalFileSize(d.path)) / 1e6;
}
BENCHMARK(BM_ReadDrawing)->Unit(benchmark::kMillisecond)->Iterations(5);

// A drawing of n blocks of one line each.
struct ManyBlocks {
    TsString folder, path;
    explicit ManyBlocks(int n) {
        TsDbDatabase db(true, true);
        {
            // The inner scope ends the write access to the block table before the drawing is
            // written out.
            TsDbObjectPointer<TsDbBlockTable> table(db.blockTableId(), TsDb::kForWrite);
            for (int b = 0; b < n; ++b) {
                auto* btr = new TsDbBlockTableRecord();
                // Named before it is added to the table; six digits keep the names equally long
                // for both sizes used.
                btr->setName(TsString::format(u"Part%06d", b));
                TsDbObjectId id;
                table->add(id, btr);
                auto* line = new TsDbLine(TsGePoint3d(0, 0, 0), TsGePoint3d(1 + b % 5, 1, 0));
                btr->appendTsDbEntity(line);
                line->close();
                btr->close();
            }
        }
        folder = tsPalMakeTempFolder(u"blocks-bench");
        path = tsPalJoin(folder, u"blocks.dwg");
        db.dxfOut(path);
    }
    ~ManyBlocks() { tsPalRemoveAll(folder); }
};

void BM_ReadManyBlocks(benchmark::State& state) {
    // Keeps each drawing until exit, so a repeated call for the same size finds it ready. The
    // look-up inserts an empty pointer for a new size, which is then filled through the reference
    // d.
    static std::map<int, std::unique_ptr<ManyBlocks>> drawings;
    const int n = static_cast<int>(state.range(0));
    auto& d = drawings[n];
    if (!d) d = std::make_unique<ManyBlocks>(n);
    for (auto _ : state) {
        TsDbDatabase db(false, true);
        if (db.readDwgFile(d->path) != Tsro::eOk) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(db.objectCount());
    }
    state.counters["blocks"] = n;
}
// Four times the blocks: growth in step with their number would take about 4 times as long, growth
// with the square about 16 times.
BENCHMARK(BM_ReadManyBlocks)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
