// The console's extraction commands run in this process: answers wrapped in quotes, the block-list
// entry's text, and the folders they make (one level, in a parent that exists).

#include "host/pal/fs.h"
#include "tests/support/host_commands.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/jobs/extraction_commands.h"

#include <gtest/gtest.h>

// A cleared flag is left out instead of being written as "false", so a reader has to take an
// absent flag as false; insUnit is written even at 0. Set flags are the string "true", not a JSON
// boolean, and a quote in the name is escaped.
TEST(ExtractionCommands, ABlockListEntryWritesOnlyTheFlagsThatAreSet) {
    EXPECT_EQ(blockListEntryJson(u"N", false, false, false, false, 0), "{\"BlockName\":\"N\",\"insUnit\":0}");
    EXPECT_EQ(blockListEntryJson(u"q\"", true, true, true, true, 4),
              "{\"BlockName\":\"q\\\"\",\"isAnnotative\":\"true\",\"isDynamic\":\"true\",\"isScaleUniform\":\"true\","
              "\"isExplodable\":\"true\",\"insUnit\":4}");
}

TEST(ExtractionCommands, NumberAnswersAreReadAsTheRuntimeReadsThem) {
    // Leading blanks and a sign are accepted and reading stops at the first character that is no
    // digit, so "  32px" gives 32 and "x1" gives 0. Values out of range are clamped symmetrically:
    // the low end is -2147483647, one above the smallest int.
    struct Case {
        const char16_t* text;
        int value;
    } cases[] = {{u"64", 64}, {u"  32px", 32}, {u"+7", 7}, {u"-5", -5}, {u"x1", 0}, {u"", 0},
                 {u"99999999999999", 2147483647}, {u"-99999999999999", -2147483647}};
    for (const Case& c : cases) {
        EXPECT_EQ(promptAnswerInt(c.text), c.value) << TsString(c.text).toUtf8();
        tsTestSaveFuzzSeed("console_answers", TsString(c.text).toUtf8());
    }
    tsTestSaveFuzzSeed("console_answers", "[\"{\\\"BlockName\\\":\\\"A\\\",\\\"width\\\":96}\"]");
    tsTestSaveFuzzSeed("console_answers", "(10,20,30)");
}

TEST(ExtractionCommands, QuotedAnswersAreTakenWithoutTheirQuotes) {
    ASSERT_TRUE(tsTestLoadModule());
    const std::string folder = tsTestMakeFolder("quoted");
    const std::string drawing = tsTestWriteBlockFile(folder + "/plan.dwg", {"A", "B"}).toUtf8();
    // Both announcements wait for the engine's token.
    std::string out = tsTestRunCommand(
        u"ExtractBlockNameList", TsString("\"" + drawing + "\";\"\"" + folder + "/out\"\";CONTINUE;CONTINUE"));
    // The folder was answered in doubled quotes, so finding the file below out/results shows that
    // both pairs were taken off.
    std::vector<TsString> results = tsPalListFolder(TsString(folder + "/out/results"));
    ASSERT_EQ(results.size(), 1u) << out;
    std::string text = tsTestReadFile(folder + "/out/results/" + results[0].toUtf8());
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // After the UTF-8 byte order mark the text is matched with its CR LF line ends. The first
    // record carries an empty block name, ahead of the named blocks.
    EXPECT_NE(text.find("{\"FileName\":\"" + drawing + "\",\r\n\"Results\":[\r\n{\"BlockName\":\"\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"BlockName\":\"B\""), std::string::npos) << text;
    EXPECT_NE(out.find("!TSESAPI:onOutputReady(BlockNameListJsonUrlResult,"), std::string::npos) << out;
    EXPECT_NE(out.find("!TSESAPI:onOutputReady(BlockNameFullList,"), std::string::npos) << out;
}

TEST(ExtractionCommands, FoldersAreMadeOneLevelInAParentThatExists) {
    ASSERT_TRUE(tsTestLoadModule());
    const std::string folder = tsTestMakeFolder("levels");
    TsOutputCapture out;
    EXPECT_TRUE(ensureOutputFolder(TsString(folder + "/out")));
    EXPECT_TRUE(tsPalIsFolder(TsString(folder + "/out")));
    EXPECT_TRUE(ensureOutputFolder(TsString(folder + "/new/out"))) << "the parent, then the folder";
    // Here a/b is missing as well as a, so making the parent would take two levels. The call fails
    // and leaves nothing behind, not even a.
    EXPECT_FALSE(ensureOutputFolder(TsString(folder + "/a/b/out")));
    EXPECT_FALSE(tsPalExists(TsString(folder + "/a")));
    EXPECT_NE(out.utf8().find("Cannot make the parent folder " + folder + "/a/b"), std::string::npos) << out.utf8();
    EXPECT_FALSE(ensureOutputFolder(u"out")) << "no parent";
    EXPECT_TRUE(makeUniquePngPath(TsString(folder + "/out")).endsWith(u".png"));
    // x/y lies at the same depth as new/out, which ensureOutputFolder could make, yet the caller
    // gets an empty path here and must test for it.
    EXPECT_TRUE(makeUniquePngPath(TsString(folder + "/x/y")).isEmpty());
    // The path ends with a slash, so a file name can be appended directly.
    EXPECT_EQ(makeResultsFolder(TsString(folder + "/out")), TsString(folder + "/out/results/"));
}
