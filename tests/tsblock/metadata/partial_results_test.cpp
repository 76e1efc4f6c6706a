/*
 * Follows partial results from the sender to the reader. A sender writes a JSON file into the temp
 * area, announces its path on the console and waits for a token; the tests queue that token
 * beforehand, collect the announced paths and wrap them in the envelope the local server parses.
 * The last two tests skip the sender and give hand-written files to the readers, to pin down what
 * broken or unexpected JSON yields.
 */
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/metadata/metadata_test_util.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/content/file_mod_time.h"
#include "tsblock/jobs/local_server.h"
#include "tsblock/metadata/partial_results.h"
#include "tsblock/module/json_utils.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include <sys/stat.h>

namespace {

// Makes a folder for the name, writes the bytes as p.json and returns the path. Calls with the
// same name are read one after the other, so each reader must be done before the next file is
// written. The bytes are kept as a fuzzing seed too.
std::string writePartial(const std::string& name, const std::string& bytes) {
    std::string path = tsTestMakeFolder("partial-" + name) + "/p.json";
    tsTestWriteFile(path, bytes);
    tsTestSaveFuzzSeed("result_file", bytes);
    return path;
}

}  // namespace

TEST(PartialResults, TheBlockListIsAnnouncedAndReadBackFromItsEnvelope) {
    TsTestConsole console;
    std::string folder = tsTestMakeFolder("lib");
    // The names contain a quote, a backslash and a letter outside ASCII, which must survive
    // escaping on the way out and parsing on the way back.
    TsString dwg = tsTestWriteBlockFile(folder + "/D1.dwg", {"q\"uote", "back\\slash", "T\xC3\xBCr", "Door"});
    TsDbObjectIdArray ids;
    TsContentUtils::getDwgBlocksWithFilter(dwg, TsString(), ids, TsContentUtils::BlockFilterConditions());
    ASSERT_EQ(ids.size(), 4u);
    TsDbObjectIdArray withModelSpace = ids;
    {
        // The inner scope lets go of the drawing before the sender opens it by path.
        TsDbReuseableDatabasePtr db(dwg);
        withModelSpace.push_back(findModelSpaceBlockId(db.get()));  // "*Model_Space" is left out
    }
    // The token has to be queued before the call, because the sender waits for it before it
    // returns.
    TsEdInput::instance().pushAnswer(u"CONTINUE");
    sendPartialResultBlockList(dwg, withModelSpace);
    EXPECT_EQ(TsEdInput::instance().pending(), 0u) << "it waited for the token";
    std::vector<std::string> paths = console.announcements();
    ASSERT_EQ(paths.size(), 1u) << console.out.utf8();
    EXPECT_EQ(console.names[0], "BlockList");
    EXPECT_TRUE(tsPalIsInsideTempRoot(TsString(paths[0])));
    EXPECT_TRUE(std::regex_match(tsPalFileName(TsString(paths[0])).toUtf8(),
                                 std::regex("[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}_BlockList\\.json")));
    tsTestSaveFuzzSeed("result_file", tsTestReadFile(paths[0]));

    std::vector<TsBlockDisplayItemData> items;
    // The envelope says "blocklist" while the announcement said "BlockList": the name is matched
    // without regard to case.
    ASSERT_TRUE(TsLocalServer::parseJsonBlockMetadataBlockList(TsString(TsTestConsole::envelope("blocklist", paths[0])),
                                                               u"associated", items));
    // Five ids went in and five items come out, but not the same five: model space is dropped, and
    // an item with an empty name for the drawing itself is put in front of the four blocks.
    ASSERT_EQ(items.size(), 5u);
    const char* names[] = {"", "q\"uote", "back\\slash", "T\xC3\xBCr", "Door"};
    std::int64_t time = TsFileModTime::getFileModifyTime(dwg);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].blockName().toUtf8(), names[i]);
        EXPECT_EQ(items[i].modifyTime(), time);
        // The list carries names and properties only; previews travel separately, in one message
        // per block.
        EXPECT_TRUE(items[i].previewFile().isEmpty());
        EXPECT_TRUE(items[i].fullPath().isEmpty());
        EXPECT_FALSE(items[i].hasGeoData());
    }
    EXPECT_TRUE(items[1].explodable());
    // An envelope of another name is not a block list.
    EXPECT_FALSE(TsLocalServer::parseJsonBlockMetadataBlockList(
        TsString(TsTestConsole::envelope("BlockPreview", paths[0])), u"", items));
}

TEST(PartialResults, ADrawingThatCannotBeOpenedSendsNothing) {
    TsTestConsole console;
    TsEdInput::instance().pushAnswer(u"CONTINUE");
    sendPartialResultBlockList(TsString(TsTestProcessFolder::path() + "/missing.dwg"), {});
    EXPECT_EQ(console.out.utf8(), "");
    // The token is still queued, so the sender gave up before it announced or waited for anything.
    EXPECT_EQ(TsEdInput::instance().pending(), 1u);
}

TEST(PartialResults, BlockPreviewsKeepTheirNamesAndEachHasItsOwnFile) {
    TsTestConsole console;
    const TsString names[] = {u"a\"b\\c", u"T\u00fcr", u"tab\there", u"line\nbreak", u""};
    // One token for each send below; every call consumes its own.
    for (size_t i = 0; i < std::size(names); ++i) TsEdInput::instance().pushAnswer(u"CONTINUE");
    for (const TsString& n : names) sendPartialResultBlockInfo(u"C:\\Lib\\D1.dwg", n, u"/lib/.blocksMetadata/" + n + u".png");
    std::vector<std::string> paths = console.announcements();
    ASSERT_EQ(paths.size(), std::size(names));
    // A set drops duplicates, so equal sizes mean that no two previews shared a file and none was
    // overwritten by a later one.
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(console.names[i], "BlockPreview");
        std::pair<TsString, TsString> preview;
        ASSERT_TRUE(TsLocalServer::parseJsonBlockMetadataBlockPreview(TsString(TsTestConsole::envelope("BLOCKPREVIEW", paths[i])),
                                                                      preview));
        // An empty block name stands for the drawing and is sent as "*" plus the file name:
        // "C:\Lib\D1.dwg" gives "*D1.dwg". The Windows path must be split at its backslashes for
        // that. The preview path is passed on unchanged.
        EXPECT_EQ(preview.first, names[i].isEmpty() ? TsString(u"*D1.dwg") : names[i]);
        EXPECT_EQ(preview.second, u"/lib/.blocksMetadata/" + names[i] + u".png");
    }
}

TEST(PartialResults, BlockListFilesOfEveryShape) {
    struct Case {
        std::string text;
        bool result;
        std::vector<const char*> names;
    };
    // The result tells whether the text could be parsed, not whether it held blocks: "[1]" and a
    // BlockList of 5 are true with no items. An object is read like an array, by its values.
    // Entries without a text name are dropped, while "ok" stays and its wrongly typed members fall
    // back to false and 0. The 3000 open brackets must end in a plain false, not in exhausted
    // recursion.
    const Case cases[] = {
        {"{\"BlockList\":[]}", true, {}},
        {"not json", false, {}},
        {"", false, {}},
        {"{\"BlockList\":5}", true, {}},
        {"[1]", true, {}},
        {"// comments are allowed\n{\"BlockList\":[{\"Name\":\"A\"}]}", true, {"A"}},
        {"{\"BlockList\":{\"x\":{\"Name\":\"A\"},\"y\":{\"Name\":\"B\"}}}", true, {"A", "B"}},
        {"{\"BlockList\":[{\"Name\":5},3,{\"IsDynamic\":true},{\"Name\":\"ok\",\"IsDynamic\":\"yes\",\"InsUnit\":\"4\","
         "\"ModifiedTime\":[1]}]}",
         true, {"ok"}},
        {std::string(3000, '['), false, {}},
    };
    for (const Case& c : cases) {
        TsBlockMetadataPartialResults_BlockList reader(u"", TsString(writePartial("list", c.text)));
        std::vector<TsBlockDisplayItemData> items;
        EXPECT_EQ(reader.buildBlockList(items), c.result) << c.text;
        ASSERT_EQ(items.size(), c.names.size()) << c.text;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].blockName(), TsString(c.names[i]));
            EXPECT_FALSE(items[i].isDynamic());
            EXPECT_EQ(items[i].insUnit(), 0);
            EXPECT_EQ(items[i].modifyTime(), 0);
        }
    }
    TsBlockMetadataPartialResults_BlockList copy(u"x", u"/no/such.json");
    // A copy must work like its source; here both point to a missing file, which gives false and
    // no exception.
    TsBlockMetadataPartialResults_BlockList other = copy;
    std::vector<TsBlockDisplayItemData> none;
    EXPECT_FALSE(other.buildBlockList(none));
}

TEST(PartialResults, BlockPreviewFilesOfEveryShape) {
    struct Case {
        const char* text;
        const char* name;
        const char* url;
    };
    // Name and URL are read independently: a missing or wrongly typed one comes back empty and
    // does not affect the other. Text that is not JSON leaves both empty.
    const Case cases[] = {
        {"{\"BlockName\":\"A\",\"URL\":\"/p/a.png\"}", "A", "/p/a.png"},
        {"{\"BlockName\":5,\"URL\":[\"/p\"]}", "", ""},
        {"{\"URL\":\"/p/a.png\"}", "", "/p/a.png"},
        {"[\"A\"]", "", ""},
        {"nope", "", ""},
    };
    for (const Case& c : cases) {
        TsBlockMetadataPartialResults_BlockPreview reader(TsString(writePartial("preview", c.text)));
        EXPECT_EQ(reader.blockName(), TsString(c.name)) << c.text;
        EXPECT_EQ(reader.blockPreview(), TsString(c.url)) << c.text;
    }
    std::string folder = tsTestMakeFolder("fifo");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A reader that did not check the file's kind first would hang the test.
    ASSERT_EQ(mkfifo((folder + "/f.json").c_str(), 0600), 0);
    TsBlockMetadataPartialResults_BlockPreview fifo(TsString(folder + "/f.json"));
    EXPECT_TRUE(fifo.blockName().isEmpty()) << "a FIFO is not read, nor waited on";
}
