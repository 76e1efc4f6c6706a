/*
 * Checks the parts the replace test command is built from: the JSON request writer, the numbered
 * folder made for each run, and the registration of both commands. The first two work on disk
 * without the module loaded, while the command lookup needs it loaded.
 */
#include "host/pal/fs.h"
#include "host/rx/command.h"
#include "tests/tsblock/module_harness.h"
#include "tests/support/test_env.h"
#include "tsblock/jobs/temp_folder_registry.h"
#include "tsblock/module/json_utils.h"
#include "tsblock/suggest/replace_test.h"

#include <gtest/gtest.h>

TEST(ReplaceTest, TheRequestNamesEachSvgAndBlock) {
    std::string folder = tsTestMakeFolder("request");
    TsString path(folder + "/request.json");
    ASSERT_TRUE(TsBlockReplaceResultParser::createRequestJsonFile(path, {{u"/t/target.svg", u"Door"}}));
    EXPECT_EQ(tsTestReadFile(path.toUtf8()), R"({"shape":["/t/target.svg"],"text":["Door"]})");
    // Writing to the same path replaces the former request, and an empty list still gives both
    // members as arrays rather than null.
    ASSERT_TRUE(TsBlockReplaceResultParser::createRequestJsonFile(path, {}));
    EXPECT_EQ(tsTestReadFile(path.toUtf8()), R"({"shape":[],"text":[]})");
    // The folder "no" does not exist and the writer does not create it, so the call fails.
    EXPECT_FALSE(TsBlockReplaceResultParser::createRequestJsonFile(TsString(folder + "/no/request.json"), {{u"a", u"b"}}));
}

TEST(ReplaceTest, EachRunHasAFolderOfItsOwnAmongTheTemporaryFolders) {
    TsString first = makeReplaceTestRunFolder(), second = makeReplaceTestRunFolder();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(tsPalIsFolder(first));
    EXPECT_EQ(tsPalParentFolder(first), tsPalParentFolder(second));
    bool registered = false;
    // The registry holds the parent folder, so one entry covers every run's folder beneath it.
    for (const auto& [name, folder] : tempFolderRegistry()) registered |= folder == tsPalParentFolder(first);
    EXPECT_TRUE(registered) << "removed with the module's temporary folders";
    // A name taken by anything, a file too, is skipped.
    TsString next = tsPalJoin(tsPalParentFolder(first), TsString::format(u"%d", 2));
    tsTestWriteFile(next.toUtf8(), "");
    TsString third = makeReplaceTestRunFolder();
    // The plain file occupies the name 2, so the search for a free number moves on to 3.
    EXPECT_EQ(tsPalFileName(third), TsString(u"3"));
}

TEST(ReplaceTest, BothCommandsAreInTheModulesGroup) {
    ASSERT_TRUE(tsTestLoadModule());
    for (const char16_t* name : {u"BlockReplaceTest", u"CancelBlockReplaceTest"}) {
        TsEdCommand* c = tsedRegCmds()->lookupGlobalCmd(name);
        ASSERT_NE(c, nullptr) << TsString(name);
        EXPECT_EQ(c->groupName(), TsString(u"TSCORE_BLOCK"));
        EXPECT_EQ(c->localName(), TsString(name));
        EXPECT_EQ(c->flags(), 0x800000);
    }
    ASSERT_TRUE(tsTestUnloadModule());
}
