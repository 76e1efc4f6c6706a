// The executables and TsBlock.cmx as a user runs them: real processes, real dlopen.

#include "host/ed/shell.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "host/rx/dynlinker.h"
#include "host/rx/service.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {
std::string tessaro() { return tsTestBinDir() + "/tessaro"; }
}  // namespace

TEST(Shell, LoadsTheModuleRunsTheScriptAndUnloads) {
    std::string folder = tsTestMakeFolder("script");
    tsTestWriteFile(folder + "/list.scr", "MODULES\nCOMMANDS\nQUIT\n");
    TsTestProcessResult r = tsTestRun(tessaro(), {"--script", folder + "/list.scr"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("TsBlock.cmx"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Group TSCORE_BLOCK:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("XPLODE (XPLODE) flags 0x6"), std::string::npos) << r.output;
    // The module made its job-result folder when it was loaded and took it away when it was
    // unloaded at the end: the level above stays, empty.
    const std::string results = tsPalTempRoot().toUtf8() + "/.kel.local.jobsroot/BlockResults";
    EXPECT_TRUE(tsPalIsFolder(TsString(results)));
    EXPECT_TRUE(tsPalListFolder(TsString(results)).empty());
    // A shell killed before its end leaves its folder: the check above can tell.
    const std::string fifo = folder + "/input";
    const std::string script = "mkfifo '" + fifo + "'; '" + tessaro() + "' <'" + fifo + "' & p=$!; exec 3>'" + fifo +
                               "'; for i in $(seq 200); do [ -n \"$(ls '" + results +
                               "')\" ] && break; sleep 0.05; done; kill -9 $p; wait $p; r=$?; exec 3>&-; exit $r";
    TsTestProcessResult killed = tsTestRun("/bin/sh", {"-c", script});
    EXPECT_NE(killed.exitCode, 0) << killed.output;
    EXPECT_EQ(tsPalListFolder(TsString(results)).size(), 1u);
}

TEST(Shell, LispModeFromTheFeatureSetting) {
    // The function runs the command: its selection ends at the empty answer.
    TsTestProcessResult r = tsTestRun(tessaro(), {}, "COMMANDS\n(c:xplode)\n\n(c:nothing)\n",
                                      {"TESSARO_FEATURE_XPLODE_AS_LISP=1"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("LISP function c:xplode"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("XPLODE: explodes objects"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("XPLODE (XPLODE)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("no function definition: C:NOTHING"), std::string::npos) << r.output;
}

TEST(Shell, EndOfInputEndsTheShellCleanly) {
    TsTestProcessResult r = tsTestRun(tessaro(), {}, "");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    TsTestProcessResult bad = tsTestRun(tessaro(), {"--script", "/no/such/file.scr"});
    EXPECT_EQ(bad.exitCode, 2);
}

TEST(Shell, ConsoleCopyRunsTheSameModule) {
    TsTestProcessResult r = tsTestRun(tsTestBinDir() + "/tscoreconsole", {}, "MODULES\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("TsBlock.cmx"), std::string::npos) << r.output;
}

TEST(DynamicLinker, FindsTheModulesExportsByName) {
    tsHostShell().startup(TsHostRole::Shell);
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    linker->addSearchPath(TsString(tsTestBinDir()));
    // The service names the module in lower case; the file is TsBlock.cmx.
    ASSERT_TRUE(tsrxLoadModule(u"tsblock.cmx", false));
    EXPECT_TRUE(linker->isModuleLoaded(u"TSBLOCK.CMX"));
    EXPECT_NE(linker->getSymbolAddress(u"tsblock.cmx", "tsrxEntryPoint"), nullptr);
    EXPECT_NE(linker->getSymbolAddress(u"TsBlock.cmx", "hResDllTsBlock"), nullptr);
    EXPECT_EQ(linker->getSymbolAddress(u"TsBlock.cmx", "noSuchExport"), nullptr);
    EXPECT_TRUE(tsrxServiceIsRegistered(u"TsroBlockDialogs_CMX"));
    EXPECT_NE(linker->getSymbolAddressOfService(u"TsroBlockDialogs_CMX", "hResDllTsBlock"), nullptr);
    EXPECT_EQ(linker->getSymbolAddressOfService(u"NoSuchService", "hResDllTsBlock"), nullptr);
    EXPECT_TRUE(linker->unloadModule(u"TsBlock.cmx"));
    EXPECT_FALSE(tsrxServiceIsRegistered(u"TsroBlockDialogs_CMX"));
    EXPECT_FALSE(linker->isModuleLoaded(u"tsblock.cmx"));
}
