/*
 * Loads and unloads the block module in a test host and checks what it places there: commands, a
 * service with its classes, resource libraries, an imaging token, a result folder and, in one
 * mode, LISP functions for each drawing. Snapshots from footprint are compared across a repeated
 * start or a stray message, or required to be empty after an unload. Other tests first change the
 * host, by a taken service name, a missing library or a refused definition, and check how the
 * module copes. Tests of the LISP mode set its switch before they load the module.
 */
#include "host/ap/docman.h"
#include "host/ed/editor.h"
#include "host/ed/print.h"
#include "host/gs/gdiplus.h"
#include "host/pal/fs.h"
#include "host/pal/process.h"
#include "host/pal/temp.h"
#include "host/rx/appservices.h"
#include "host/rx/command.h"
#include "host/rx/lisp.h"
#include "host/rx/service.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/insert/xplode.h"
#include "tsblock/jobs/local_server.h"
#include "tsblock/module/block_service.h"
#include "tsblock/suggest/block_service_access.h"

#include <gtest/gtest.h>

namespace {

const TsString kGroup(u"TSCORE_BLOCK");
const TsString kService(u"TsroBlockDialogs_CMX");

// Counts by group, so commands that the host or a test registers in other groups do not enter the
// number.
size_t moduleCommandCount() { return tsedRegCmds()->commandsOfGroup(kGroup).size(); }

// Everything the module holds in the host while it is initialised.
struct HostFootprint {
    size_t commands = 0;
    bool service = false;
    bool serviceClass = false;
    bool dialogClass = false;
    int resourceLibraries = 0;
    int gdiplusTokens = 0;
    bool resultFolder = false;
};

// Asks the host rather than the module, so it gives an answer before loading and after unloading
// too.
HostFootprint footprint() {
    HostFootprint f;
    f.commands = moduleCommandCount();
    f.service = tsrxServiceIsRegistered(kService);
    f.serviceClass = tsrxFindTsRxClass(u"BlockCMXService") != nullptr;
    f.dialogClass = tsrxFindTsRxClass(u"TsApHostBlockDialogParams") != nullptr;
    f.resourceLibraries = TsUtResource::loadedLibraryCount();
    f.gdiplusTokens = tsGdiplusActiveTokens();
    // The folder is named after the process id in decimal: process 4711 would use
    // BlockResults/4711. This keeps processes that run at the same time apart.
    TsString folder = tsPalJoin(tsPalJoin(tsPalJoin(tsPalTempRoot(), u".kel.local.jobsroot"), u"BlockResults"),
                                TsString::format(u"%d", tsPalProcessId()));
    f.resultFolder = tsPalIsFolder(folder);
    return f;
}

// Compares with zero and not with an earlier snapshot, so nothing else in the process may hold a
// resource library or an imaging token when this is called.
void expectNothingBehind() {
    HostFootprint f = footprint();
    EXPECT_EQ(f.commands, 0u);
    EXPECT_FALSE(f.service);
    EXPECT_FALSE(f.serviceClass);
    EXPECT_FALSE(f.dialogClass);
    EXPECT_EQ(f.resourceLibraries, 0);
    EXPECT_EQ(f.gdiplusTokens, 0);
    EXPECT_FALSE(f.resultFolder);
}

class ModuleEntryTest : public ::testing::Test {
protected:
    // The switch belongs to the host and would outlast the test. Resetting it here also works when
    // an ASSERT has left the test early.
    void TearDown() override { tsHostSetFeature(TsHostFeature::XplodeAsLispFunction, false); }
};

}  // namespace

TEST_F(ModuleEntryTest, InitialiseRegistersCommandsServiceClassesAndFolder) {
    ASSERT_TRUE(tsTestLoadModule());
    HostFootprint f = footprint();
    EXPECT_TRUE(f.service);
    EXPECT_TRUE(f.serviceClass);
    EXPECT_TRUE(f.dialogClass);
    EXPECT_EQ(f.gdiplusTokens, 1);
    EXPECT_TRUE(f.resultFolder);
    // One reference each: however often the module asks for a library while starting, it holds a
    // single handle.
    EXPECT_EQ(TsUtResource::referenceCount(u"TsBlockres.dll"), 1);
    EXPECT_EQ(TsUtResource::referenceCount(u"tsxploderes.dll"), 1);

    TsEdCommandStack* stack = tsedRegCmds();
    TsEdCommand* xplode = stack->lookupGlobalCmd(u"XPLODE");
    ASSERT_NE(xplode, nullptr);
    EXPECT_EQ(xplode->groupName(), kGroup);
    // Flags are compared as a whole number, so a bit too many fails just like a missing one.
    EXPECT_EQ(xplode->flags(), 0x6);
    ASSERT_NE(stack->lookupGlobalCmd(u"XP"), nullptr);
    TsEdCommand* extract = stack->lookupGlobalCmd(u"ExtractFileMetaData");
    ASSERT_NE(extract, nullptr);
    EXPECT_EQ(extract->groupName(), kGroup);
    // The local name equals the global one for this command.
    EXPECT_EQ(extract->localName(), TsString(u"ExtractFileMetaData"));
    EXPECT_EQ(extract->flags(), 0xC00000);

    // The service class derives from the host's service class, so the service is found as such.
    TsRxClass* cls = tsrxFindTsRxClass(u"BlockCMXService");
    EXPECT_TRUE(cls->isDerivedFrom(TsRxService::desc()));
    // Compares addresses: the lookup through the host has to end at the very object the module
    // owns.
    EXPECT_EQ(getBlockCMXService(), &blockCMXServiceObject());
    EXPECT_TRUE(tsrxDynamicLinker()->isModuleUnlocked(kTestModuleName));
    EXPECT_TRUE(tsrxDynamicLinker()->isModuleMdiAware(kTestModuleName));
}

TEST_F(ModuleEntryTest, InitialiseUnloadInitialiseLeavesNothingBehind) {
    ASSERT_TRUE(tsTestLoadModule());
    // Taken from the first load instead of being written down, so adding a command to the module
    // does not break the test.
    const size_t commands = moduleCommandCount();
    ASSERT_TRUE(tsTestUnloadModule());
    expectNothingBehind();

    // The second load shows that unloading also resets the guards that let a set-up step run once.
    // With a guard left set, the service would be missing here.
    ASSERT_TRUE(tsTestLoadModule());
    EXPECT_TRUE(tsrxServiceIsRegistered(kService));
    EXPECT_EQ(moduleCommandCount(), commands);
    ASSERT_TRUE(tsTestUnloadModule());
    expectNothingBehind();
}

TEST_F(ModuleEntryTest, TheCommandLineInsertionCommandsWithTheirNamesAndFlags) {
    ASSERT_TRUE(tsTestLoadModule());
    // Global name, local name and flags as the host should report them after loading.
    struct Row {
        const char16_t* global;
        const char16_t* local;
        int flags;
    };
    // The flag values differ in the bits 0x800000 and 0x2 only. The leading - and * are part of
    // the names and are used in the lookup as they stand.
    const Row rows[] = {
        {u"-INSERTCONTENT", u"-INSERTCONTENT", 0x400002},
        {u"-INSERTDRAWINGASBLOCK", u"-INSERTDRAWINGASBLOCK", 0xC00002},
        {u"*ModelessBlockInsert", u"*ModelessBlockInsert", 0xC00000},
    };
    for (const Row& r : rows) {
        TsEdCommand* c = tsedRegCmds()->lookupGlobalCmd(r.global);
        ASSERT_NE(c, nullptr) << TsString(r.global);
        EXPECT_EQ(c->groupName(), kGroup);
        EXPECT_EQ(c->localName(), TsString(r.local));
        EXPECT_EQ(c->flags(), r.flags) << TsString(r.global);
    }
    ASSERT_TRUE(tsTestUnloadModule());
}

TEST_F(ModuleEntryTest, SecondInitialiseKeepsOneOfEachGuardedResource) {
    ASSERT_TRUE(tsTestLoadModule());
    HostFootprint before = footprint();
    // Kept to compare the address later. A class deleted and made again under the same name would
    // pass a lookup by name.
    TsRxClass* serviceClass = tsrxFindTsRxClass(u"BlockCMXService");

    // Sends the initialise message again without an unload between, so that the module's own
    // guards are what is tested.
    tsrxDynamicLinker()->sendMessage(kTestModuleName, 1);

    HostFootprint after = footprint();
    // Guarded: the service set-up runs once, the class stays the module's own.
    EXPECT_EQ(tsrxFindTsRxClass(u"BlockCMXService"), serviceClass);
    EXPECT_EQ(tsrxServiceDictionary()->at(kService), &blockCMXServiceObject());
    // Mended: one imaging token and one handle of each resource library, whatever the count of starts.
    EXPECT_EQ(after.gdiplusTokens, 1);
    EXPECT_EQ(TsUtResource::referenceCount(u"TsBlockres.dll"), 1);
    EXPECT_EQ(TsUtResource::referenceCount(u"tsxploderes.dll"), 1);
    // Unguarded: the commands are offered again; the host refuses the duplicates.
    EXPECT_EQ(after.commands, before.commands);

    // One unload undoes two initialisations, which works only because nothing counted was taken
    // twice.
    ASSERT_TRUE(tsTestUnloadModule());
    expectNothingBehind();
}

TEST_F(ModuleEntryTest, UnloadRemovesOnlyTheServiceThisModuleRegistered) {
    tsTestStartHost();
    class OtherService : public TsRxService {};
    OtherService other;
    // Has to come before the load, since the module looks at whether the name is free while it
    // starts.
    tsrxServiceDictionary()->atPut(kService, &other);

    ASSERT_TRUE(tsTestLoadModule());
    // The name was taken: the module's object was not offered.
    EXPECT_EQ(tsrxServiceDictionary()->at(kService), &other);
    ASSERT_TRUE(tsTestUnloadModule());
    // Removal goes by ownership. Taking the entry out by name alone would drop the other service
    // here.
    EXPECT_EQ(tsrxServiceDictionary()->at(kService), &other);
    // The module's class is registered and removed on its own account, even when its service
    // object found no place.
    EXPECT_EQ(tsrxFindTsRxClass(u"BlockCMXService"), nullptr);
    // The dictionary holds the address of a local object, so the entry has to go before the test
    // returns.
    tsrxServiceDictionary()->remove(kService);
}

TEST_F(ModuleEntryTest, MessagesOutsideOneToFiveChangeNothing) {
    ASSERT_TRUE(tsTestLoadModule());
    HostFootprint before = footprint();
    // 0 and 6 lie directly outside the range from 1 to 5, the others further away. The entry point
    // is called directly, without the linker between.
    for (int message : {0, 6, 7, 100, -1}) {
        // A new capture per message, so that output can be tied to the message that caused it.
        TsOutputCapture out;
        EXPECT_EQ(tsrxEntryPoint(message, nullptr), 0);
        EXPECT_EQ(out.text(), TsString());
    }
    HostFootprint after = footprint();
    EXPECT_EQ(after.commands, before.commands);
    EXPECT_EQ(after.service, before.service);
    EXPECT_EQ(after.resourceLibraries, before.resourceLibraries);
    EXPECT_EQ(after.gdiplusTokens, before.gdiplusTokens);
    ASSERT_TRUE(tsTestUnloadModule());
}

TEST_F(ModuleEntryTest, XplodeCommandsAndHelpWithoutLispMode) {
    ASSERT_TRUE(tsTestLoadModule());
    const TsHelpEntry* xplode = tsedFindFunHelp(u"XPLODE");
    ASSERT_NE(xplode, nullptr);
    EXPECT_FALSE(xplode->hasHelpFile);
    EXPECT_EQ(xplode->topic, TsString(u"XPLODE"));
    const TsHelpEntry* xp = tsedFindFunHelp(u"XP");
    ASSERT_NE(xp, nullptr);
    EXPECT_FALSE(xp->hasHelpFile);
    // The topic of XP is the lower-case word, while XPLODE has the upper-case one. The comparison
    // is exact, so both spellings are fixed here.
    EXPECT_EQ(xp->topic, TsString(u"xplode"));

    // Without the switch, drawing messages define no LISP function.
    tsDocManagerPtr()->newDocument();
    EXPECT_FALSE(tsedIsFunctionDefined(u"c:xplode"));
    EXPECT_FALSE(tsedIsFunctionDefined(u"c:xp"));
    TsOutputCapture out;
    // Code 1 prints XPLODE in LISP mode. Here it has to stay silent.
    tsedInvokeFunctionCode(kTestModuleName, 1);
    EXPECT_EQ(out.text(), TsString());
    ASSERT_TRUE(tsTestUnloadModule());
}

TEST_F(ModuleEntryTest, LispModeDefinesCallsAndRemovesTheFunctions) {
    tsHostSetFeature(TsHostFeature::XplodeAsLispFunction, true);
    ASSERT_TRUE(tsTestLoadModule());
    // The names are offered either as commands or as LISP functions, not both ways at once.
    EXPECT_EQ(tsedRegCmds()->lookupGlobalCmd(u"XPLODE"), nullptr);
    EXPECT_EQ(tsedRegCmds()->lookupGlobalCmd(u"XP"), nullptr);
    // The resource library is loaded whichever way XPLODE is offered.
    EXPECT_EQ(TsUtResource::referenceCount(u"tsxploderes.dll"), 1);

    TsApDocument* doc = tsDocManagerPtr()->newDocument();  // message 3
    EXPECT_TRUE(tsedIsFunctionDefined(u"c:xplode"));
    EXPECT_TRUE(tsedIsFunctionDefined(u"c:xp"));
    const TsHelpEntry* help = tsedFindFunHelp(u"c:xp");
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->hasHelpFile);
    EXPECT_EQ(help->topic, TsString(u"XPLODE"));

    // The two functions have the codes 1 and 2, and both end in the same command text.
    for (int code : {1, 2}) {
        TsOutputCapture out;
        EXPECT_TRUE(tsedInvokeFunctionCode(kTestModuleName, code));
        EXPECT_NE(out.utf8().find("XPLODE"), std::string::npos) << code;
    }
    // Codes next to the valid ones and negative ones have to print nothing.
    for (int code : {0, 3, -1, -7}) {
        TsOutputCapture out;
        tsedInvokeFunctionCode(kTestModuleName, code);
        EXPECT_EQ(out.text(), TsString()) << code;
    }

    tsDocManagerPtr()->closeDocument(doc);  // message 4
    EXPECT_FALSE(tsedIsFunctionDefined(u"c:xplode"));
    EXPECT_FALSE(tsedIsFunctionDefined(u"c:xp"));
    ASSERT_TRUE(tsTestUnloadModule());
}

TEST_F(ModuleEntryTest, EachDrawingHasItsOwnLispFunctions) {
    tsHostSetFeature(TsHostFeature::XplodeAsLispFunction, true);
    ASSERT_TRUE(tsTestLoadModule());
    TsApDocumentManager* dm = tsDocManagerPtr();
    TsApDocument* first = dm->newDocument();
    TsApDocument* second = dm->newDocument();
    // Makes sure that the drawing closed next is not the current one, which is the case under
    // test.
    ASSERT_EQ(dm->curDocument(), second);
    EXPECT_TRUE(tsedIsFunctionDefined(u"c:xplode"));
    // Closing the first drawing takes its functions, not those of the drawing left open.
    dm->closeDocument(first);
    ASSERT_EQ(dm->curDocument(), second);
    // Had the module removed the functions from the current drawing instead of the closing one,
    // this drawing would have lost them.
    EXPECT_TRUE(tsedIsFunctionDefined(u"c:xplode"));
    EXPECT_TRUE(tsedIsFunctionDefined(u"c:xp"));
    {
        TsOutputCapture out;
        // Runs the function instead of only looking up its name, so the definition is shown to
        // still lead to working code.
        EXPECT_TRUE(tsedEditor()->runLisp(u"c:xp"));
        EXPECT_NE(out.utf8().find("XPLODE"), std::string::npos);
    }
    // The same while the closed drawing was not the current one.
    TsApDocument* third = dm->newDocument();
    // Moves the focus away from the newest drawing, so that closing it again happens while another
    // is current.
    dm->setCurDocument(second);
    dm->closeDocument(third);
    EXPECT_EQ(dm->curDocument(), second);
    EXPECT_TRUE(tsedIsFunctionDefined(u"c:xplode"));
    dm->closeDocument(second);
    EXPECT_FALSE(tsedIsFunctionDefined(u"c:xplode"));
    ASSERT_TRUE(tsTestUnloadModule());
}

TEST_F(ModuleEntryTest, RefusedFirstDefinitionStopsTheSecond) {
    tsHostSetFeature(TsHostFeature::XplodeAsLispFunction, true);
    ASSERT_TRUE(tsTestLoadModule());
    // c:xplode is defined first. Only that name is refused, so c:xp would be present below if the
    // module went on after the failure.
    tsedRefuseDefun(u"c:xplode");
    tsDocManagerPtr()->newDocument();
    EXPECT_FALSE(tsedIsFunctionDefined(u"c:xplode"));
    EXPECT_FALSE(tsedIsFunctionDefined(u"c:xp"));
    // The list of refusals is kept by the host and would affect later tests.
    tsedClearRefusedDefuns();
    ASSERT_TRUE(tsTestUnloadModule());
}

TEST_F(ModuleEntryTest, MissingXplodeStringsFallBackToTheGlobalNames) {
    // A table of the test's own: with local names the commands take them, so that its use shows.
    std::string folder = tsTestMakeFolder("res");
    const std::string table = folder + "/tsxploderes.strings";
    // Each line holds an id, a tab and the text. Ids 4 and 12 give the local names of XPLODE and
    // XP, as the checks after loading show.
    tsTestWriteFile(table, "4\tXPLODE-HERE\n5\tstart\n12\tXP-HERE\n");
    TsUtResource::addSearchPath(TsString(folder));
    ASSERT_TRUE(tsTestLoadModule());
    ASSERT_NE(tsedRegCmds()->lookupGlobalCmd(u"XP"), nullptr);
    EXPECT_EQ(tsedRegCmds()->lookupGlobalCmd(u"XP")->localName(), TsString(u"XP-HERE"));
    EXPECT_EQ(tsedRegCmds()->lookupGlobalCmd(u"XPLODE")->localName(), TsString(u"XPLODE-HERE"));
    ASSERT_TRUE(tsTestUnloadModule());
    // Without the local names: the buffer the names are read into starts cleared, so the commands
    // keep their global names instead of whatever the buffer held.
    tsTestWriteFile(table, "5\tstart\n");
    ASSERT_TRUE(tsTestLoadModule());
    TsString start;
    ASSERT_TRUE(TsUtResource::loadString(xplodeResourceHandle(), 5, start));  // the table in use is that one
    EXPECT_EQ(start, TsString(u"start"));
    TsEdCommand* xp = tsedRegCmds()->lookupGlobalCmd(u"XP");
    ASSERT_NE(xp, nullptr);
    EXPECT_EQ(xp->localName(), TsString(u"XP"));
    TsEdCommand* xplode = tsedRegCmds()->lookupGlobalCmd(u"XPLODE");
    ASSERT_NE(xplode, nullptr);
    EXPECT_EQ(xplode->localName(), TsString(u"XPLODE"));
    ASSERT_TRUE(tsTestUnloadModule());
}

TEST_F(ModuleEntryTest, BlockResourceHandleIsRetriedWhileMissing) {
    tsTestStartHost();
    // Hides the library from the loader, so the first request fails and there is no handle to
    // keep.
    TsUtResource::setMissing(u"TsBlockres.dll", true);
    EXPECT_EQ(hResDllTsBlock(), nullptr);
    EXPECT_EQ(hResDllTsBlock(), nullptr);  // asked again, still missing
    // A failed attempt takes no reference, so repeated requests do not leave a count behind.
    EXPECT_EQ(TsUtResource::referenceCount(u"TsBlockres.dll"), 0);
    // Once it is there the next call loads it, and later calls keep that one handle.
    TsUtResource::setMissing(u"TsBlockres.dll", false);
    TsResourceHandle h = hResDllTsBlock();
    ASSERT_NE(h, nullptr);
    // The handle is kept after the first success, so asking again does not raise the count checked
    // next.
    EXPECT_EQ(hResDllTsBlock(), h);
    EXPECT_EQ(TsUtResource::referenceCount(u"TsBlockres.dll"), 1);
    // The module is not loaded in this test, so no unload frees the handle. It is then set to
    // null, because a later request would otherwise return the freed one.
    EXPECT_TRUE(TsUtResource::freeDll(blockResourceHandle()));
    blockResourceHandle() = nullptr;
}

TEST_F(ModuleEntryTest, ClassOfTheSameNameFromAnotherModuleStopsTheHost) {
    // A death test runs its statement in a child process, so the altered class registry does not
    // reach the other tests. The set-up flag is put back to false so that the repeated initialise
    // enters the service set-up again and meets a registered class other than the one it holds.
    // The text is matched against the child's error output.
    EXPECT_DEATH(
        {
            ASSERT_TRUE(tsTestLoadModule());
            // Another module's class takes the name while the module holds its own.
            TsRxClass* own = tsrxFindTsRxClass(u"BlockCMXService");
            deleteTsRxClass(own);
            newTsRxClass(u"BlockCMXService", u"TsRxService");
            static TsRxClass stale(u"BlockCMXService", u"TsRxService", 0, nullptr, TsString(), TsString());
            blockCMXServiceClass() = &stale;
            blockCMXServiceSetUp() = false;
            tsrxDynamicLinker()->sendMessage(kTestModuleName, 1);
        },
        "Class mismatch");
}

TEST_F(ModuleEntryTest, LoadModuleOnceAsksTheHostEachTime) {
    tsTestStartHost();
    // Asked twice, because a failed load must not be remembered as done and turn the second answer
    // into true.
    EXPECT_FALSE(loadModuleOnce(u"no-such-module.cmx"));
    EXPECT_FALSE(loadModuleOnce(u"no-such-module.cmx"));
    ASSERT_TRUE(tsTestLoadModule());
    EXPECT_TRUE(loadModuleOnce(u"tsblock.cmx"));  // already loaded, by a name of another case
    ASSERT_TRUE(tsTestUnloadModule());
}
