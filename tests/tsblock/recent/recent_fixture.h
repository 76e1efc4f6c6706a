#pragma once
// The recent list's tests run with the module loaded into the real host: its reactors hear the
// host's commands, and the host's data-item manager reads the list through the module's provider.

#include "host/ap/docman.h"
#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/di/dimanager.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/base/resultcodes.h"
#include "host/pal/fs.h"
#include "host/rx/command.h"
#include "host/rx/sysvar.h"
#include "tests/support/host_commands.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/module/change_notifier.h"
#include "tsblock/module/palisade_repository.h"
#include "tsblock/recent/recent_block_list.h"
#include "tsblock/recent/recent_registry_store.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

class RecentTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(tsTestLoadModule());
        folder = tsTestMakeFolder("recent");
        doc = tsDocManagerPtr()->newDocument();
    }
    void TearDown() override {
        TsEdInput::instance().clear();
        tsedRegCmds()->removeGroup(u"RECENT_TEST");
        tsTestUnloadModule();
    }

    // Runs a host command with its answers (";" between them); what it printed.
    std::string run(const char16_t* command, const TsString& answers = TsString()) {
        return tsTestRunCommand(command, answers);
    }
    // A command of the test's own, run as the host runs any command.
    void defineCommand(const char16_t* name, TsRxFunctionPtr fn) {
        ASSERT_EQ(tsedRegCmds()->addCommand(u"RECENT_TEST", name, name, 0, fn), Tsro::eOk);
    }

    // A library drawing with the named blocks (and a reference of the first) in the test folder,
    // written now.
    TsString library(const std::string& name, const std::vector<std::string>& blocks) {
        TsDbDatabase lib(true, true);
        tsTestAddBlocks(&lib, blocks);
        EXPECT_EQ(lib.saveAs(path(name)), Tsro::eOk);
        return path(name);
    }
    TsString path(const std::string& name) const { return TsString(folder + "/" + name); }
    TsDbDatabase* db() const { return doc->database(); }
    TsDbObjectId blockId(const TsString& name, TsDbDatabase* in = nullptr) const {
        return findBlockIdByName(name, in ? in : db(), true);
    }

    // "path|name" of each entry; the folder shown as "@".
    std::string shown(const TsString& p) const {
        std::string s = p.toUtf8();
        if (s.rfind(folder, 0) == 0) s = "@" + s.substr(folder.size());
        return s;
    }
    std::vector<std::string> entries(const TsContentRecentBlocks& list) const {
        std::vector<std::string> out;
        for (const TsContentRecentBlock& e : list) out.push_back(shown(e.filePath()) + "|" + e.blockName().toUtf8());
        return out;
    }
    std::vector<std::string> registry() const {
        TsContentRecentBlocks list;
        readRecentBlockListFromRegistry(list);
        return entries(list);
    }
    std::vector<std::string> drawingList(TsDbDatabase* in = nullptr) const {
        return entries(TsContentRecentBlockList::getDwgRecentBlocks(in ? in : db()));
    }
    // What the host's data-item manager shows after reading the list afresh, times left out.
    std::vector<std::string> manager() const {
        TsDiNotifyRecentBlockCollectionReset();
        std::vector<std::string> out;
        for (const TsString& t : TsDiManager::recentBlocks())
            out.push_back(std::regex_replace(shown(t), std::regex("&InsertTime=-?[0-9]+"), ""));
        return out;
    }
    static bool& kindOne() { return getNotifierDirtyFlag(TsPalisadeChangeKind::RecentListChanged); }

    std::string folder;
    TsApDocument* doc = nullptr;
};
