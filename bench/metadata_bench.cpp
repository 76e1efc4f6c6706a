// The metadata cache of a library of 200 drawings in ten sub-folders, each drawing with ten blocks of
// ten entities and 200 entities in model space, half of them with a stored picture (the others are
// read a second time for their model-space preview). Extraction with 64 x 64 graphics-system
// previews into an empty cache, against reading each drawing into a new database (the goal: at most
// three times as long); a second, unchanged extraction; validation of all on the warm cache against
// sha1sum of the same files (drawings, JSON, PNGs) in one child process (the goal: at most twice as
// long).

#include "bench/bench_blocks.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/ed/shell.h"
#include "host/gs/bitmap.h"
#include "host/gs/gdiplus.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/metadata/metadata_validator.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

// Builds one library of drawings on disk at first use and times reads, extraction, validation and
// a sha1sum child process over it. The benchmarks share that library and its one cache folder, so
// those that need the cache first bring it to the state they measure: emptied, filled, or filled
// only where it is not current. Extraction and validation each make a new extractor per drawing
// with the same arguments, so a validation asks about just what an extraction wrote. Failures are
// reported through SkipWithError, and the read counts come from differences of a process-wide
// counter.
extern char** environ;

namespace {

constexpr int kFolders = 10;
constexpr int kPerFolder = 20;
constexpr int kBlocks = 10;
constexpr int kModelSpace = 200;

// A 24-bit picture of 64 x 64 pixels, as a drawing stores it.
std::string storedPicture() {
    BITMAPINFOHEADER h;
    h.biWidth = 64;
    h.biHeight = 64;
    h.biBitCount = 24;
    // The header's bytes come first and the pixels follow directly, with no file header before
    // them.
    std::string s(reinterpret_cast<const char*>(&h), sizeof h);
    // i / 64 is the row, so the second byte runs from 0 to 63 * 4 = 252 and still fits in a byte.
    // A row takes 64 * 3 = 192 bytes, a multiple of four, so the rows need no padding.
    for (int i = 0; i < 64 * 64; ++i) s += std::string{char(i % 251), char(i / 64 * 4), '\x60'};
    return s;
}

struct Library {
    TsString folder;
    TsString metadata;
    std::vector<TsString> drawings;
    // Zero means that GDI+ was not started; the destructor shuts it down only for another value.
    std::uintptr_t gdiplus = 0;

    Library() {
        tsHostShell().startup(TsHostRole::Shell);
        GdiplusStartupInput input;
        GdiplusStartup(&gdiplus, &input, nullptr);
        TsContentUtils::setUseGlintToGeneratePrview(false);
        folder = tsPalMakeTempFolder(u"metadata-bench");
        // One cache folder at the root serves the drawings of all sub-folders, so emptying the
        // cache is a single removal.
        metadata = tsPalJoin(folder, u".blocksMetadata");
        const std::string picture = storedPicture();
        for (int f = 0; f < kFolders; ++f) {
            const TsString sub = tsPalJoin(folder, TsString::format(u"Folder%02d", f));
            tsPalCreateFolders(sub);
            for (int d = 0; d < kPerFolder; ++d) {
                // Numbers run on across the folders: folder 3, drawing 7 gives 3 * 20 + 7 = 67. No
                // file name repeats, even between folders.
                const int n = f * kPerFolder + d;
                TsDbDatabase db(true, true);
                {
                    TsDbObjectPointer<TsDbBlockTable> table(db.blockTableId(), TsDb::kForWrite);
                    for (int b = 0; b < kBlocks; ++b) {
                        auto* btr = new TsDbBlockTableRecord();
                        btr->setName(TsString::format(u"Part%02d", b));
                        TsDbObjectId id;
                        table->add(id, btr);
                        // The seeds differ within a drawing but overlap between neighbours: block
                        // 4 of drawing 67 and block 3 of drawing 68 both get 71.
                        tsBenchFillBlock(btr, n + b);
                        btr->close();
                    }
                }
                {
                    TsDbObjectPointer<TsDbBlockTableRecord> ms(db.modelSpaceId(), TsDb::kForWrite);
                    // Lines spread over a plan of 20 x 10.
                    for (int e = 0; e < kModelSpace; ++e) {
                        auto* line = new TsDbLine(TsGePoint3d(e % 20 * 3.0, e / 20, 0),
                                                  TsGePoint3d(e % 20 * 3.0 + 2, e / 20 + 1.5, 0));
                        ms->appendTsDbEntity(line);
                        line->close();
                    }
                }
                // Even numbers get the picture, which makes 100 of the 200 drawings.
                if (n % 2 == 0) db.setThumbnailBitmap(picture);
                const TsString path = tsPalJoin(sub, TsString::format(u"Drawing%03d.dwg", n));
                db.saveAs(path);
                drawings.push_back(path);
            }
        }
    }
    ~Library() {
        // The cache lies inside this folder and goes with it.
        tsPalRemoveAll(folder);
        if (gdiplus) GdiplusShutdown(gdiplus);
    }

    bool extract(const TsString& dwg) const {
        TsBlockFileMetadataExtractor e(dwg, metadata, TsBlockPreviewParameter(), TsString(), false);
        return e.extractMetadata();
    }
    bool valid(const TsString& dwg) const {
        TsBlockFileMetadataExtractor e(dwg, metadata, TsBlockPreviewParameter(), TsString(), false);
        return e.isMetadataValid();
    }

    // Every file of the library and its cache.
    std::vector<std::string> files() const {
        // The cache folder is listed at the time of the call, so the result is complete only once
        // the cache has been filled.
        std::vector<std::string> out;
        for (const TsString& d : drawings) out.push_back(tsPalNativePath(d));
        for (const TsString& name : tsPalListFolder(metadata)) out.push_back(tsPalNativePath(tsPalJoin(metadata, name)));
        return out;
    }
};

double readsPerDrawing(const benchmark::State& state, std::uint64_t read0, const Library& l) {
    // For example, 300 reads in one iteration over 200 drawings give 1.5: one read for each
    // drawing and a second for half of them.
    return static_cast<double>(tsdbCounters().filesRead - read0) /
           static_cast<double>(state.iterations() * l.drawings.size());
}

Library& library() {
    // Built by the first caller and kept until the process ends. Each benchmark calls this before
    // its timed loop, so writing the drawings is not measured.
    static Library l;
    return l;
}

void BM_ReadEachDrawingIntoANewDatabase(benchmark::State& state) {
    Library& l = library();
    for (auto _ : state) {
        for (const TsString& d : l.drawings) {
            TsDbDatabase db(false, true);
            // SkipWithError does not leave the function: the inner loop still goes through the
            // remaining drawings, and the outer one ends at its next step.
            if (db.readDwgFile(d) != Tsro::eOk) state.SkipWithError("a drawing did not read");
        }
    }
    state.counters["drawings"] = static_cast<double>(l.drawings.size());
}
BENCHMARK(BM_ReadEachDrawingIntoANewDatabase)->Unit(benchmark::kMillisecond);

void BM_ExtractIntoAnEmptyCache(benchmark::State& state) {
    Library& l = library();
    const std::uint64_t read0 = tsdbCounters().filesRead;
    for (auto _ : state) {
        state.PauseTiming();
        // The removal runs with the clock stopped, so each iteration pays only for filling the
        // cache.
        tsPalRemoveAll(l.metadata);
        state.ResumeTiming();
        for (const TsString& d : l.drawings)
            if (!l.extract(d)) state.SkipWithError("an extraction failed");
    }
    state.counters["reads/drawing"] = readsPerDrawing(state, read0, l);
}
BENCHMARK(BM_ExtractIntoAnEmptyCache)->Unit(benchmark::kMillisecond);

void BM_ExtractUnchanged(benchmark::State& state) {
    Library& l = library();
    for (const TsString& d : l.drawings) l.extract(d);
    // Taken after the pass that fills the cache, so that its reads do not count as reads of the
    // unchanged extraction.
    const std::uint64_t read0 = tsdbCounters().filesRead;
    for (auto _ : state)
        for (const TsString& d : l.drawings)
            if (!l.extract(d)) state.SkipWithError("an extraction failed");
    state.counters["reads/drawing"] = readsPerDrawing(state, read0, l);
}
BENCHMARK(BM_ExtractUnchanged)->Unit(benchmark::kMillisecond);

void BM_ValidateAllOnAWarmCache(benchmark::State& state) {
    Library& l = library();
    // Only drawings without a current cache are extracted, so the benchmark also works when a
    // filter runs it alone.
    for (const TsString& d : l.drawings)
        if (!l.valid(d)) l.extract(d);
    for (auto _ : state)
        for (const TsString& d : l.drawings)
            if (!l.valid(d)) state.SkipWithError("a cache is not current");
    state.counters["files"] = static_cast<double>(l.files().size());
}
BENCHMARK(BM_ValidateAllOnAWarmCache)->Unit(benchmark::kMillisecond);

void BM_Sha1sumOfTheSameFiles(benchmark::State& state) {
    Library& l = library();
    for (const TsString& d : l.drawings)
        if (!l.valid(d)) l.extract(d);
    const std::vector<std::string> files = l.files();
    // argv borrows the characters of the strings in files, so that vector must stay alive and
    // unchanged until the last child has been started.
    std::vector<char*> argv{const_cast<char*>("sha1sum")};
    for (const std::string& f : files) argv.push_back(const_cast<char*>(f.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 of the child goes to /dev/null, which keeps the checksums out of the
    // benchmark's report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        // posix_spawnp returns an error number instead of setting errno. Leaving the loop here
        // matters, because waitpid with a pid of 0 would wait for any child of the process group.
        if (posix_spawnp(&pid, "sha1sum", &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("sha1sum did not start");
            break;
        }
        int status = 0;
        // Waiting makes the measured time cover the child's whole run and leaves no zombie behind
        // for the next iteration.
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("sha1sum failed");
    }
    posix_spawn_file_actions_destroy(&actions);
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_Sha1sumOfTheSameFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
