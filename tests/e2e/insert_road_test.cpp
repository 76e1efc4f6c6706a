// The insertion road as other modules reach it: the blocks module loaded by the host's dynamic
// linker, its insertion functions found by name, blocks of samples/library inserted and the
// drawing read back by an independent reader; after the unload nothing of the module is left on
// any database.

#include "host/ap/docman.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/rx/dynlinker.h"
#include "host/rx/event.h"
#include "tests/support/test_env.h"
#include "tsblock/insert/insert_data.h"

#include <gtest/gtest.h>

namespace {

using LoadFn = unsigned (*)(TsDbDatabase*, const char16_t*, const char16_t*);
using InsertFn = TsDbObjectId* (*)(TsDbObjectId*, TsDbDatabase*, const char16_t*, const char16_t*, double, double,
                                   double, double, double, double, double, bool, bool&, unsigned&, bool);
using DragFn = bool (*)(const char16_t*, const char16_t*, bool, double, double, double, bool, double, double, double,
                        bool, double, bool, bool, bool, bool, bool, bool, bool&, unsigned&);
using InitFn = void (*)(const char16_t*, bool, bool, bool, bool, bool, bool, bool);
using InsertBlockFn = bool (*)(const char16_t*, const char16_t*, const char16_t*);
using PendingFn = TsBlockInsertData* (*)();

// The samples are read from the source tree, not from the directory of the built binaries.
std::string library(const char* name) { return tsTestSourceDir() + "/samples/library/" + name; }

// Runs a small Python script that prints the audit error count, the block names and the names
// inserted in model space. Sorting makes the lists comparable as plain text, and names starting
// with * are dropped, which leaves out the layout blocks. The check is an EXPECT because a gtest
// ASSERT cannot be used in a function that returns a value; on failure the output is still
// returned.
std::string ezdxfBlocks(const std::string& path) {
    const char* program = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print('errors', len(auditor.errors))
print('blocks', sorted(b.name for b in doc.blocks if not b.name.startswith('*')))
print('inserts', sorted(e.dxf.name for e in doc.modelspace() if e.dxftype() == 'INSERT'))
)";
    TsTestProcessResult r = tsTestRun("/usr/bin/python3", {"-c", program, path});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

}  // namespace

TEST(InsertRoad, TheModulesInsertionFunctionsFoundByName) {
    tsHostShell().startup(TsHostRole::Shell);
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    linker->addSearchPath(TsString(tsTestBinDir()));
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    TsDbDatabase* db = doc->database();
    // Both counts are taken before the module is loaded, so that the comparison after the unload
    // shows whether it removed the reactors it added.
    const size_t eventReactors = tsrxEvent()->reactorCount();
    const size_t dbReactors = db->reactorCount();

    ASSERT_TRUE(tsrxLoadModule(u"TsBlock.cmx", false));
    // Addresses come back untyped, and each cast relies on the matching alias above having the
    // parameters of the exported function. A changed signature would still compile here, so the
    // alias has to be changed with it.
    auto symbol = [&](const char* name) { return linker->getSymbolAddress(u"TsBlock.cmx", name); };
    auto load = reinterpret_cast<LoadFn>(symbol("LoadBlockDefFromFile"));
    auto insert = reinterpret_cast<InsertFn>(symbol("insertBlock"));
    auto drag = reinterpret_cast<DragFn>(symbol("DragInsertBlock"));
    auto init = reinterpret_cast<InitFn>(symbol("tsBlockInsertDialogPrefsInitDefault"));
    auto insertBlock = reinterpret_cast<InsertBlockFn>(symbol("tsBlockInsertBlock"));
    auto pending = reinterpret_cast<PendingFn>(symbol("tsBlockPendingInsertData"));
    ASSERT_TRUE(load && insert && drag && init && insertBlock && pending);

    const TsString chair(library("chair.dwg")), furniture(library("furniture.dwg")), door(library("door.dwg"));
    // This loads the definition without placing it, which is why CHAIR appears among the blocks
    // below but not among the inserts.
    EXPECT_EQ(load(db, u"CHAIR", chair.c_str()), 0u);
    bool needInput = false;
    unsigned code = 0;
    TsDbObjectId ref;
    // The new reference's id is written through the first argument. The whole furniture file
    // becomes the block SET, placed at 10,0,0 with scale 1 and rotation 0.
    insert(&ref, db, u"SET", furniture.c_str(), 10, 0, 0, 1, 1, 1, 0, false, needInput, code, false);
    EXPECT_FALSE(ref.isNull()) << code;
    // The point is queued first because the drag asks for it while it runs; without an answer
    // waiting it would have no point to place DOOR at.
    TsEdInput::instance().pushAnswer(u"40,5");
    bool reserved = false;
    unsigned result = 0;
    {
        TsOutputCapture out;
        EXPECT_TRUE(drag(u"DOOR", door.c_str(), true, 0, 0, 0, false, 1, 1, 1, false, 0, false, false, false, false,
                         false, true, reserved, result));
    }
    // Saved as DXF because that is the format ezdxf reads.
    std::string saved = tsTestMakeFolder("insert-road") + "/road.dxf";
    ASSERT_EQ(db->saveAs(TsString(saved)), Tsro::eOk);
    std::string seen = ezdxfBlocks(saved);
    EXPECT_NE(seen.find("errors 0"), std::string::npos) << seen;
    // CHAIR, SET and DOOR are the names passed in above; DINING and TABLE were not asked for and
    // came along with the library files.
    EXPECT_NE(seen.find("blocks ['CHAIR', 'DINING', 'DOOR', 'SET', 'TABLE']"), std::string::npos) << seen;
    EXPECT_NE(seen.find("inserts ['DOOR', 'SET']"), std::string::npos) << seen;

    // The palette's model: what it set is what the queued insertion finds.
    init(u"InsertUI", false, false, false, true, false, false, true);
    // The palette name must be the one given to init, since the settings are kept under it. TABLE
    // is one block within the furniture file, so wholeFile is expected to be false.
    EXPECT_TRUE(insertBlock(u"InsertUI", furniture.c_str(), u"TABLE"));
    // The pointer comes from the module, so it is read before the unload.
    TsBlockInsertData* p = pending();
    EXPECT_EQ(p->name, TsString(u"TABLE"));
    EXPECT_EQ(p->sourcePath, furniture);
    EXPECT_FALSE(p->bPointOnScreen);
    EXPECT_TRUE(p->bUniformScale);
    EXPECT_FALSE(p->wholeFile);
    EXPECT_EQ(p->errorCode, 75u);  // the last check of the parameters that passed

    EXPECT_TRUE(linker->unloadModule(u"TsBlock.cmx"));
    EXPECT_EQ(tsrxEvent()->reactorCount(), eventReactors);
    EXPECT_EQ(db->reactorCount(), dbReactors);
    // Looks at the databases of all open documents, not just the one used here, in case the module
    // attached itself to another.
    for (TsApDocument* d : tsDocManagerPtr()->documents()) EXPECT_EQ(d->database()->reactorCount(), 0u);
    // Closing comes last, since doc and db are used up to this point.
    tsDocManagerPtr()->closeAll();
}

TEST(InsertRoad, TheShellsMinusInsertPlacesALibraryBlockOnTheJig) {
    std::string folder = tsTestMakeFolder("shell-insert");
    std::string out = folder + "/placed.dxf";
    // The words that are not a point are refused and the prompt comes again, so 12,3 becomes the
    // position. Then 2 is the scale, the empty line accepts the default for the next prompt, and
    // 90 is the rotation.
    std::string input = "-INSERT\nDOOR=" + library("door.dwg") + "\nnot a point\n12,3\n2\n\n90\nSAVEAS\n" + out + "\nQUIT\n";
    TsTestProcessResult r = tsTestRun(tsTestBinDir() + "/tessaro", {}, input);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Point or option keyword required."), std::string::npos) << r.output;
    const char* program = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace().query('INSERT'):
    print(e.dxf.name, round(e.dxf.insert.x, 6), round(e.dxf.insert.y, 6), e.dxf.xscale, e.dxf.rotation)
)";
    TsTestProcessResult seen = tsTestRun("/usr/bin/python3", {"-c", program, out});
    EXPECT_EQ(seen.exitCode, 0) << seen.output;
    // The script prints one line per insert, so exact equality also proves that the refused answer
    // left no second reference behind. The coordinates are rounded to six places to keep
    // floating-point noise out of the comparison.
    EXPECT_EQ(seen.output, "DOOR 12.0 3.0 2.0 90.0\n") << seen.output;
}
