// The settings store: the names and values of a key of 2,000 values read through the module's
// store (one walk by index), and a save of a full recent list (50 entries) in one batch.

#include "host/ed/shell.h"
#include "host/pal/env.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "tsblock/module/palisade_repository.h"
#include "tsblock/recent/recent_registry_store.h"

#include <benchmark/benchmark.h>

namespace {

// Fills one key of a settings store in a temporary folder, then times reading its values back by
// name and saving a recent list. Both benchmarks call home() before anything else, because its
// first call creates the store they reach through the repository or the save function.
const TsString kKey = u"Software\\Bench\\Many";

struct Home {
    TsString folder;
    Home() {
        folder = tsPalMakeTempFolder(u"settings-bench");
        // Comes before the shell's start and the creation of the stores, so that they find this
        // folder and not the user's.
        tsPalSetEnv(u"TESSARO_HOME", folder);
        tsHostShell().startup(TsHostRole::Console);
        createPalisadeRegistryStores();
        TsPalisadeRepository* store = TsPalisadeRepository::instance_currentUser();
        // Gathers the 2,000 writes until commit, instead of having each one stand alone.
        TsPalisadeRepositoryBatch batch(store);
        for (int i = 0; i < 2000; ++i)
            store->writeString(kKey, TsString::format(u"Value%d", i), TsString::format(u"/library/drawing %d.dwg", i));
        batch.commit();
    }
    ~Home() { tsPalRemoveAll(folder); }
};

Home& home() {
    static Home h;
    return h;
}

void BM_EnumerateAndReadTwoThousandValues(benchmark::State& state) {
    home();
    TsPalisadeRepository* store = TsPalisadeRepository::instance_currentUser();
    for (auto _ : state) {
        std::vector<TsString> names;
        store->enumValueNames(kKey, names);
        // Adding up the lengths keeps the texts in use, so that reading them cannot be optimized
        // away.
        size_t bytes = 0;
        for (const TsString& name : names) {
            TsString text;
            store->readString(kKey, name, text);
            bytes += text.length();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_EnumerateAndReadTwoThousandValues)->Unit(benchmark::kMillisecond);

void BM_SaveAFullRecentList(benchmark::State& state) {
    home();
    std::vector<TsContentRecentBlock> list;
    // Built once, outside the loop. From the second iteration on, the same 50 entries are saved
    // over themselves.
    for (int i = 0; i < 50; ++i) {
        TsContentRecentBlock e(TsString::format(u"/library/drawing %d.dwg", i), TsString::format(u"Block%d", i));
        e.setInsertTime(1000 + i);
        list.push_back(e);
    }
    for (auto _ : state) saveRecentBlockListToRegistry(list);
}
BENCHMARK(BM_SaveAFullRecentList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
