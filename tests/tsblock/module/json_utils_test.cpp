/*
 * Checks the module's text, JSON and logging helpers, mostly by writing raw bytes into a test
 * folder and reading them back through a helper. Text that is not one whole value is refused by
 * the parser and reads as null from a file, and a write that fails leaves the earlier file intact.
 * The log test swaps the host clock and the debug flag, which are global, and puts them back
 * before it ends. The last test looks up the managed module and two of its functions.
 */
#include "host/base/clock.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"
#include "tsblock/module/json_utils.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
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
    // Only a carriage return directly before a line feed belongs to the break. So "x\r\r\ny" loses
    // one of its two and becomes "x\ry", while "tail\r" has no line feed after it and keeps its
    // last character.
    for (const Case& c : cases) {
        TsString path = writeFile(folder, "t" + std::to_string(i++) + ".txt", c.bytes);
        EXPECT_EQ(readTextFile(path), c.joined) << c.bytes;
    }
    EXPECT_EQ(readTextFile(u"/no/such/file.txt"), "");
    EXPECT_EQ(readTextFile(TsString(folder)), "");  // a folder reads as nothing
    // Nor does anything that is not a regular file: a FIFO without a writer, a device without end.
    ASSERT_EQ(mkfifo((folder + "/fifo.json").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (folder + "/zero.json").c_str()), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero has no end,
    // so a reader that did not check the file type would hang here rather than fail.
    for (const char* name : {"/fifo.json", "/zero.json"}) {
        EXPECT_EQ(readTextFile(TsString(folder + name)), "") << name;
        EXPECT_TRUE(readJsonFile(TsString(folder + name)).isNull()) << name;
    }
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

TEST(Json, NestingBeyondTheReadersLimitIsRefusedWithoutAnException) {
    std::string folder = tsTestMakeFolder("deep");
    for (size_t depth : {1001u, 100000u}) {
        // Balanced brackets are valid JSON, so only the depth can cause the refusal: 1001 levels
        // are too many, while the 900 at the end still pass.
        const std::string text = std::string(depth, '[') + std::string(depth, ']');
        if (depth < 2000) tsTestSaveFuzzSeed("json", text);
        Json::Value v;
        // Starts as true so that a call which throws, and so never assigns, also fails the second
        // check.
        bool parsed = true;
        EXPECT_NO_THROW(parsed = parseJsonString(text, v)) << depth;
        EXPECT_FALSE(parsed) << depth;
        tsTestWriteFile(folder + "/deep.json", text);
        Json::Value read;
        EXPECT_NO_THROW(read = readJsonFile(TsString(folder + "/deep.json"))) << depth;
        EXPECT_TRUE(read.isNull()) << depth;
    }
    // Within the limit it reads.
    Json::Value v;
    EXPECT_TRUE(parseJsonString(std::string(900, '[') + std::string(900, ']'), v));
}

TEST(Json, CompactTextIsOneLine) {
    Json::Value v;
    v["name"] = "Door";
    v["list"].append(1);
    v["list"].append(Json::Value(Json::arrayValue));
    v["list"][1].append("x");
    v["nested"]["flag"] = true;
    // The members were added as name, list, nested but come out sorted, because a Json::Value
    // object keeps its members in key order.
    EXPECT_EQ(jsonToString(v), R"({"list":[1,["x"]],"name":"Door","nested":{"flag":true}})");
    EXPECT_EQ(jsonToString(Json::Value()), "null");
}

TEST(Json, NumbersThatAreNotFiniteAreWrittenAsNull) {
    const double inf = std::numeric_limits<double>::infinity();
    Json::Value v;
    v["up"] = inf;
    v["down"] = -inf;
    v["nan"] = std::numeric_limits<double>::quiet_NaN();
    v["list"].append(1.5);
    v["list"].append(Json::Value(Json::arrayValue));
    v["list"][1].append(inf);
    // The replacement reaches into nested arrays, and finite neighbours such as 1.5 stay. JSON has
    // no notation for infinity or NaN, so null keeps the text parseable.
    EXPECT_EQ(jsonToString(v), R"({"down":null,"list":[1.5,[null]],"nan":null,"up":null})");
    EXPECT_TRUE(v["up"].isDouble());  // the value itself is left as it was
    Json::Value back;
    ASSERT_TRUE(parseJsonString(jsonToString(v), back));
    std::string folder = tsTestMakeFolder("finite");
    ASSERT_TRUE(writeJsonFile(TsString(folder + "/f.json"), v));
    EXPECT_EQ(readJsonFile(TsString(folder + "/f.json"))["list"][1][0], Json::Value());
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
        {"garbage.json", "{\"a\":1} garbage"},
        {"two.json", "{\"a\":1}{\"b\":2}"},
    };
    // Trailing text counts as much as missing text: the cut files stop inside a value, while
    // garbage.json and two.json begin with a complete object that must not be returned alone.
    for (const Case& c : nulls) {
        tsTestSaveFuzzSeed("json", c.bytes);
        EXPECT_TRUE(readJsonFile(writeFile(folder, c.name, c.bytes)).isNull()) << c.name;
    }
    // A comment after the value is no second value.
    EXPECT_EQ(readJsonFile(writeFile(folder, "tail.json", "{\"a\":1} // done\n"))["a"], Json::Value(1));
    EXPECT_TRUE(readJsonFile(u"/no/such/file.json").isNull());

    Json::Value v = readJsonFile(writeFile(folder, "ok.json", "{\r\n  \"Blocks\": [\r\n    \"A\",\r\n    \"B\"\r\n  ]\r\n}\r\n"));
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(v["Blocks"].size(), 2u);
}

TEST(Json, WritingReplacesTheWholeFileOrNothing) {
    std::string folder = tsTestMakeFolder("write");
    const TsString path(folder + "/meta.json");
    Json::Value big;
    // Much longer than the second value, so that a rewrite which did not cut the file would leave
    // the old tail after the short text and break the exact comparison below.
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
    // A read-only file is refused as drawings are, whoever runs the host, and stays whole.
    ASSERT_EQ(chmod(path.toUtf8().c_str(), 0444), 0);
    // A rename needs write permission on the folder, not on the file it replaces, so the refusal
    // has to come from a check of the file itself.
    EXPECT_FALSE(writeJsonFile(path, big));
    EXPECT_EQ(readJsonFile(path), small);
    // Makes the file writable again for the fault cases. The mode is deliberately not the common
    // 0644, which could not show whether the old mode was carried over.
    ASSERT_EQ(chmod(path.toUtf8().c_str(), 0640), 0);
    // A disk that fills up half way, or a rename that fails: the old file whole, nothing left behind.
    for (TsPalWriteStage stage : {TsPalWriteStage::Write, TsPalWriteStage::Sync, TsPalWriteStage::Rename}) {
        tsPalInjectWriteFault(stage, ENOSPC, 1, stage == TsPalWriteStage::Write ? 10 : 0);
        EXPECT_FALSE(writeJsonFile(path, big));
        tsPalClearWriteFaults();
        EXPECT_EQ(readJsonFile(path), small);
        EXPECT_EQ(tsPalListFolder(TsString(folder)).size(), 2u);
    }
    struct stat st;
    ASSERT_EQ(stat(path.toUtf8().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the mode stays through a rewrite
    ASSERT_TRUE(writeJsonFile(path, big));
    ASSERT_EQ(stat(path.toUtf8().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Json, WritingThroughALinkReplacesItsTarget) {
    std::string folder = tsTestMakeFolder("linked");
    std::string shared = tsTestMakeFolder("shared");
    const TsString target(shared + "/meta.json"), link(folder + "/meta.json");
    Json::Value first, second;
    first["v"] = 1;
    second["v"] = 2;
    ASSERT_TRUE(writeJsonFile(target, first));
    ASSERT_EQ(symlink(target.toUtf8().c_str(), link.toUtf8().c_str()), 0);
    // Renaming a finished file onto the link's own path would replace the link and leave the
    // target at 1, so the write has to act on the path the link points to.
    ASSERT_TRUE(writeJsonFile(link, second));
    EXPECT_TRUE(tsPalIsSymlink(link));
    EXPECT_EQ(readJsonFile(target), second);
    EXPECT_EQ(tsPalListFolder(TsString(folder)), std::vector<TsString>{u"meta.json"});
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
    // The last three digits are the milliseconds: 123456042 modulo 1000 is 42, printed as 042.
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
        // The placeholders must come out unchanged; with the message used as a format, %d and %s
        // would look for arguments that were not passed.
        logLine(u"found %d files in %s");
        EXPECT_EQ(out.text(), TsString(u"\n[10:05:07:042] found %d files in %s"));
    }
    gDebugLogging = false;
    // A null function brings back the real clock, which the shape check below needs.
    tsClockSetLocalTime(nullptr);
    tsClockSetTickCount(nullptr);
    // With the real clock the shape stays: "[hh:mm:ss:mmm] ".
    std::string stamp = logTimestamp().toUtf8();
    // One bracket, twelve characters of time and the closing "] " make 15, so the end starts at
    // index 13.
    ASSERT_EQ(stamp.size(), 15u);
    EXPECT_EQ(stamp[0], '[');
    EXPECT_EQ(stamp.substr(13), "] ");
}

TEST(ManagedModule, TheModuleBesideTheHostIsFoundWithItsFunctions) {
    void* module = getManagedModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(getManagedModule(), module);
    // dlsym takes the exact symbol name, so these functions have to be exported under unmangled
    // names.
    EXPECT_NE(dlsym(module, "tsmgdGetCurrentBlockFileList"), nullptr);
    EXPECT_NE(dlsym(module, "tsmgdMakeTransparentImage"), nullptr);
}
