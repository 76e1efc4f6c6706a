#include "host/base/clock.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"
#include "tsblock/module/json_utils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

TsString writeFile(const std::string& folder, const std::string& name, const std::string& bytes) {
    tsTestWriteFile(folder + "/" + name, bytes);
    return TsString(folder + "/" + name);
}

}  // namespace

TEST(TextFiles, LinesAreJoinedWithoutTheirBreaks) {
    std::string folder = tsTestMakeFolder("text");
    struct Case {
        const char* bytes;
        const char* joined;
    } cases[] = {
        {"a\nb\nc", "abc"},      {"a\nb\nc\n", "abc"}, {"a\r\nb\r\nc\r\n", "abc"}, {"", ""},
        {"\n\n", ""},            {"one line", "one line"}, {"tail\r", "tail\r"},  {"x\r\r\ny", "x\ry"},
    };
    int i = 0;
    for (const Case& c : cases) {
        TsString path = writeFile(folder, "t" + std::to_string(i++) + ".txt", c.bytes);
        EXPECT_EQ(readTextFile(path), c.joined) << c.bytes;
    }
    EXPECT_EQ(readTextFile(u"/no/such/file.txt"), "");
    EXPECT_EQ(readTextFile(TsString(folder)), "");  // a folder reads as nothing
}

TEST(Json, ParsingSkipsCommentsAndRefusesWhatIsNotJson) {
    Json::Value v;
    tsTestSaveFuzzSeed("json", "// a comment\n{\"a\": /* inline */ [1, 2]}");
    ASSERT_TRUE(parseJsonString("// a comment\n{\"a\": /* inline */ [1, 2]}", v));
    EXPECT_EQ(v["a"][1].asInt(), 2);
    EXPECT_FALSE(v.hasComment(Json::commentBefore));
    const std::string deep(1001, '[');
    for (const char* bad : {"", "{", "{\"a\":", "[1,2", "nonsense", "// only a comment", deep.c_str()}) {
        tsTestSaveFuzzSeed("json", bad);
        Json::Value out;
        EXPECT_FALSE(parseJsonString(bad, out)) << bad;
    }
}

TEST(Json, CompactTextIsOneLine) {
    Json::Value v;
    v["name"] = "Door";
    v["list"].append(1);
    v["list"].append(Json::Value(Json::arrayValue));
    v["list"][1].append("x");
    v["nested"]["flag"] = true;
    EXPECT_EQ(jsonToString(v), R"({"list":[1,["x"]],"name":"Door","nested":{"flag":true}})");
    EXPECT_EQ(jsonToString(Json::Value()), "null");
}

TEST(Json, FilesThatHoldNoWholeValueReadAsNull) {
    std::string folder = tsTestMakeFolder("json");
    struct Case {
        const char* name;
        const char* bytes;
    } nulls[] = {
        {"empty.json", ""},
        {"comments.json", "// nothing here\n/* at all */\n"},
        {"cut.json", "{\"Blocks\":[{\"Name\":\"A\"},{\"Name\":\"B\""},
        {"cut-array.json", "[1,2,3"},
        {"binary.json", "\x01\x02\xff"},
    };
    for (const Case& c : nulls) EXPECT_TRUE(readJsonFile(writeFile(folder, c.name, c.bytes)).isNull()) << c.name;
    EXPECT_TRUE(readJsonFile(u"/no/such/file.json").isNull());

    Json::Value v = readJsonFile(writeFile(folder, "ok.json", "{\r\n  \"Blocks\": [\r\n    \"A\",\r\n    \"B\"\r\n  ]\r\n}\r\n"));
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(v["Blocks"].size(), 2u);
}

TEST(Json, WritingReplacesTheWholeFileOrNothing) {
    std::string folder = tsTestMakeFolder("write");
    const TsString path(folder + "/meta.json");
    Json::Value big;
    for (int i = 0; i < 100; ++i) big["Blocks"].append("block number " + std::to_string(i));
    ASSERT_TRUE(writeJsonFile(path, big));
    Json::Value small;
    small["Blocks"].append("only");
    ASSERT_TRUE(writeJsonFile(path, small));
    EXPECT_EQ(tsTestReadFile(path.toUtf8()), R"({"Blocks":["only"]})");
    EXPECT_EQ(readJsonFile(path), small);
    EXPECT_EQ(tsPalListFolder(TsString(folder)), std::vector<TsString>{u"meta.json"});

    // A folder that does not exist: false, and nothing is made.
    EXPECT_FALSE(writeJsonFile(TsString(folder + "/missing/meta.json"), small));
    EXPECT_FALSE(tsPalExists(TsString(folder + "/missing")));
    // A write that cannot be finished leaves no trace: a folder stands where the file should go.
    const std::string blocked = folder + "/blocked.json";
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    EXPECT_FALSE(writeJsonFile(TsString(blocked), small));
    EXPECT_TRUE(tsPalIsFolder(TsString(blocked)));
    EXPECT_EQ(tsPalListFolder(TsString(folder)).size(), 2u);  // meta.json and the folder, no temporary
    // A folder the user may not write to keeps the old file whole.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        EXPECT_FALSE(writeJsonFile(path, big));
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(readJsonFile(path), small);
    }
}

TEST(Log, LinesArePrintedOnlyWithTheDebugFlagAndTheMessageIsNoFormat) {
    tsClockSetLocalTime([] {
        TsLocalTime t;
        t.hour = 10;
        t.minute = 5;
        t.second = 7;
        t.millisecond = 999;  // not used: the milliseconds come from the tick count
        return t;
    });
    tsClockSetTickCount([] { return std::uint64_t{123456042}; });
    EXPECT_EQ(logTimestamp(), TsString(u"[10:05:07:042] "));

    EXPECT_FALSE(gDebugLogging);
    {
        TsOutputCapture out;
        logLine(u"quiet %d");
        EXPECT_EQ(out.text(), TsString());
    }
    gDebugLogging = true;
    {
        TsOutputCapture out;
        logLine(u"found %d files in %s");
        EXPECT_EQ(out.text(), TsString(u"\n[10:05:07:042] found %d files in %s"));
    }
    gDebugLogging = false;
    tsClockSetLocalTime(nullptr);
    tsClockSetTickCount(nullptr);
    // With the real clock the shape stays: "[hh:mm:ss:mmm] ".
    std::string stamp = logTimestamp().toUtf8();
    ASSERT_EQ(stamp.size(), 15u);
    EXPECT_EQ(stamp[0], '[');
    EXPECT_EQ(stamp.substr(13), "] ");
}

TEST(ManagedModule, MissingModuleGivesNull) { EXPECT_EQ(getManagedModule(), nullptr); }
