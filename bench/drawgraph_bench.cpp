// Hashing and measuring 100,000 geometry objects, and writing an SVG file of 100,000 elements.

#include "tsblock/drawgraph/geometry.h"
#include "tsblock/drawgraph/svg_painter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace TSDG;

namespace {

// Times the geometry classes and the SVG painter on synthetic shapes, with no drawing database
// involved. makeObjects() supplies the shapes whose codes and measures are taken; paint100k()
// fills a painter's document, which is then either painted and saved anew in each iteration or
// painted once and only turned into text. Comparing the last two separates the cost of serializing
// from that of painting and file output.
constexpr int kObjects = 100000;

std::vector<TsDrawGeometryPtr> makeObjects() {
    std::vector<TsDrawGeometryPtr> out;
    out.reserve(kObjects);
    const TsGeVector3d z(0, 0, 1);
    for (int i = 0; i < kObjects; ++i) {
        // A thousand objects to a row, so no two share a position: object 2503 gets x = 754.5 and
        // y = 5, and 2503 % 7 = 4 makes it an elliptical arc.
        double x = (i % 1000) * 1.5, y = (i / 1000) * 2.5;
        switch (i % 7) {
        case 0: out.push_back(std::make_shared<TsDrawLine>(TsGePoint3d(x, y, 0), TsGePoint3d(x + 3, y + 1, 0))); break;
        case 1: out.push_back(std::make_shared<TsDrawCircle>(TsGePoint3d(x, y, 0), 1.0 + i % 5, z)); break;
        case 2:
            out.push_back(std::make_shared<TsDrawCircularArc>(TsGePoint3d(x, y, 0), 2.0, z, TsGeVector3d(1, 0, 0), 2.0));
            break;
        case 3: out.push_back(std::make_shared<TsDrawEllipse>(TsGePoint3d(x, y, 0), z, 3.0, 1.0, 0.3)); break;
        case 4:
            out.push_back(std::make_shared<TsDrawEllipticalArc>(TsGePoint3d(x, y, 0), z, 3.0, 1.5, 0.2, 4.0, 0.1));
            break;
        case 5: out.push_back(std::make_shared<TsDrawPoint>(TsGePoint3d(x, y, 0))); break;
        default:
            out.push_back(std::make_shared<TsDrawNurbCurve>(TsGeNurbCurve3d(
                3, TsGeKnotVector({0, 0, 0, 0, 0.5, 1, 1, 1, 1}),
                {{x, y, 0}, {x + 1, y + 2, 0}, {x + 2, y - 1, 0}, {x + 3, y + 2, 0}, {x + 4, y, 0}})));
        }
    }
    return out;
}

void BM_HashAndMeasure100k(benchmark::State& state) {
    // Collects every result, so that the compiler cannot drop the calls being measured.
    std::uint64_t sink = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // New objects in each iteration, so nothing an object might keep from an earlier call can
        // shorten this one.
        std::vector<TsDrawGeometryPtr> objects = makeObjects();
        state.ResumeTiming();
        for (const auto& g : objects) {
            sink ^= g->code() ^ g->incarnation();
            sink += static_cast<std::uint64_t>(g->length() + g->extents().maxPoint().x + g->origin().y);
        }
        state.PauseTiming();
        // Emptied while the clock is stopped; otherwise the vector would free its objects at the
        // end of the loop body, in measured time.
        objects.clear();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_HashAndMeasure100k)->Unit(benchmark::kMillisecond);

// The painter fills one group per 100 shapes, as the export walk does per node.
void paint100k(TsDrawGraphSVGPainter& painter) {
    painter.init(2000, 2000, 0xFF000000u, 0u, nullptr);
    for (int i = 0; i < kObjects; ++i) {
        if (i % 100 == 0) painter.beginGroup(nullptr, nullptr);
        // Rows of 400 positions reach x = 1995 and 250 rows reach y = 1992, which fits the 2000 by
        // 2000 given to init().
        double x = (i % 400) * 5.0, y = (i / 400) * 8.0;
        switch (i % 5) {
        case 0: painter.line(TsGePoint2d(x, y), TsGePoint2d(x + 4, y + 3), nullptr); break;
        case 1: painter.circle(TsGePoint2d(x, y), 2.5, nullptr); break;
        case 2: painter.circularArc(TsGePoint2d(x, y), 3.0, 0.0, 0.0, -2.0, nullptr); break;
        case 3: painter.ellipse(TsGePoint2d(x, y), 4.0, 2.0, 0.7, nullptr); break;
        default: painter.polyline({{x, y}, {x + 1, y}, {x + 2, y}, {x + 2, y + 3}, {x + 4, y + 1}}, nullptr);
        }
        // Closes the group opened 99 shapes earlier. kObjects must stay a multiple of 100, or the
        // last group would remain open.
        if (i % 100 == 99) painter.endGroup(nullptr, nullptr);
    }
    painter.document()->optimize(painter.document()->options());
}

void BM_PaintAndWriteSvg100k(benchmark::State& state) {
    std::string path = "/tmp/tsblock-bench-" + std::to_string(getpid()) + ".svg";
    // Widening character by character is enough because the path is plain ASCII.
    std::wstring wpath(path.begin(), path.end());
    for (auto _ : state) {
        TsDrawGraphSVGPainter painter;
        paint100k(painter);
        if (!painter.document()->saveToFile(wpath)) state.SkipWithError("cannot write the SVG file");
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PaintAndWriteSvg100k)->Unit(benchmark::kMillisecond);

void BM_SerializeSvg100k(benchmark::State& state) {
    TsDrawGraphSVGPainter painter;
    // Painting and optimizing happen once, ahead of the loop, so only text() is timed.
    paint100k(painter);
    size_t bytes = 0;
    for (auto _ : state) bytes = painter.document()->text().size();
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_SerializeSvg100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
