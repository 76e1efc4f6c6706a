/*
 * Checks the JSON texts composed for block lists and block previews, and that the module's parsers
 * get the same names and values back. The golden tests compare a composed text byte for byte. The
 * read-back tests hand it to a parser inside an envelope, either as the path of a file or as an
 * embedded member. The last test checks the paths made up for new result files.
 */
#include "tests/support/test_env.h"
#include "tsblock/jobs/local_server.h"
#include "tsblock/jobs/result_files.h"
#include "tsblock/module/json_utils.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Sets just the name and the picture's path. The other fields keep their defaults, which the
// golden text below shows as 64 x 64 and the colour 59, 68, 83.
TsBlockPreviewResult preview(const TsString& name, const TsString& png) {
    TsBlockPreviewResult r;
    r.info.blockName = name;
    r.pngFilePath = png;
    return r;
}

// The envelope carries no result text, just the path under data.url; parseJsonBlockList opens that
// file itself.
std::string envelopeOf(const std::string& path) {
    Json::Value root;
    root["data"]["name"] = "BlockNameFullList";
    root["data"]["url"] = path;
    return jsonToString(root);
}

}  // namespace

TEST(ConsoleResultFiles, PreviewsResultGoldenText) {
    TsBlockPreviewResult a = preview(u"Door", u"C:\\out\\A.png");
    // Quotes and backslashes in a block name are escaped, whereas backslashes in a path become
    // slashes: C:\out\A.png comes out as C:/out/A.png.
    TsBlockPreviewResult b = preview(u"q\"uote\\x", u"/out/B.png");
    b.info.width = 256;
    b.info.height = 128;
    b.info.bkColorRed = 255;
    b.info.bkColorGreen = 254;
    b.info.bkColorBlue = 253;
    b.info.bUseBlackForWhite = true;
    b.info.bForTooltip = true;
    // The text opens with the UTF-8 byte order mark and breaks its lines with CR LF. Flags are the
    // quoted words true and false, not JSON booleans.
    EXPECT_EQ(composeBlockPreviewsResult(u"C:\\Lib\\d.dwg", {a, b}),
              "\xEF\xBB\xBF{\"FileName\":\"C:/Lib/d.dwg\",\r\n\"Results\":[\r\n"
              "{\"BlockName\":\"Door\",\"PngFilePath\":\"C:/out/A.png\",\"width\":64,\"height\":64,\"bkColorRed\":59,"
              "\"bkColorGreen\":68,\"bkColorBlue\":83,\"bUseBlackForWhite\":\"false\",\"bForTooltip\":\"false\" },\r\n"
              "{\"BlockName\":\"q\\\"uote\\\\x\",\"PngFilePath\":\"/out/B.png\",\"width\":256,\"height\":128,"
              "\"bkColorRed\":255,\"bkColorGreen\":254,\"bkColorBlue\":253,\"bUseBlackForWhite\":\"true\","
              "\"bForTooltip\":\"true\" }]}\r\n");
    EXPECT_EQ(composeBlockPreviewsResult(u"/d.dwg", {}), "\xEF\xBB\xBF{\"FileName\":\"/d.dwg\",\r\n\"Results\":[\r\n]}\r\n");
}

TEST(ConsoleResultFiles, BlockListResultGoldenText) {
    TsBlockListResultEntry drawing;
    drawing.blockName = u"ignored: the drawing's entry has no name";
    drawing.insUnit = 4;
    TsBlockListResultEntry all{u"All", true, true, true, true, 6};
    TsBlockListResultEntry none{u"None", false, false, false, false, 0};
    // The second and fourth flags are set, which come out as isDynamic and isExplodable.
    TsBlockListResultEntry some{u"Some", false, true, false, true, 1};
    // A flag that is false is left out here, while the previews' result writes it as "false". The
    // unit is written even when it is 0.
    EXPECT_EQ(composeBlockListResult(u"C:\\Lib\\d.dwg", drawing, {all, none, some}),
              "\xEF\xBB\xBF{\"FileName\":\"C:/Lib/d.dwg\",\r\n\"Results\":[\r\n"
              "{\"BlockName\":\"\",\"insUnit\":4},\r\n"
              "{\"BlockName\":\"All\",\"isAnnotative\":\"true\",\"isDynamic\":\"true\",\"isScaleUniform\":\"true\","
              "\"isExplodable\":\"true\",\"insUnit\":6},\r\n"
              "{\"BlockName\":\"None\",\"insUnit\":0},\r\n"
              "{\"BlockName\":\"Some\",\"isDynamic\":\"true\",\"isExplodable\":\"true\",\"insUnit\":1}]}\r\n");
    // A drawing without nameable blocks: only its own entry.
    EXPECT_EQ(composeBlockListResult(u"/d.dwg", TsBlockListResultEntry{}, {}),
              "\xEF\xBB\xBF{\"FileName\":\"/d.dwg\",\r\n\"Results\":[\r\n{\"BlockName\":\"\",\"insUnit\":0}]}\r\n");
}

TEST(ConsoleResultFiles, CraftedNamesStayNamesAndReadBack) {
    // Without escaping, the first name would close its own string and add an isExplodable member
    // to its entry.
    const TsString names[] = {u"x\",\"isExplodable\":\"true", u"back\\slash", u"T\u00fcr", u"tab\tand\nbreak\r",
                              TsString(u"ctl\x01\x1f", 5)};
    std::vector<TsBlockListResultEntry> blocks;
    for (const TsString& n : names) blocks.push_back({n, false, false, false, false, 0});
    std::string folder = tsTestMakeFolder("crafted");
    std::string path = folder + "/list.json";
    std::string text = composeBlockListResult(u"C:\\a\"b\\T\u00fcr.dwg", {}, blocks);
    tsTestWriteFile(path, text);
    tsTestSaveFuzzSeed("result_file", text);

    // An independent reader takes the file as JSON with exactly these names.
    TsTestProcessResult py = tsTestRun("/usr/bin/python3",
                                       {"-c",
                                        "import json,sys\n"
                                        "d=json.loads(open(sys.argv[1],encoding='utf-8-sig').read())\n"
                                        "print(d['FileName'])\n"
                                        "for e in d['Results']: print(repr(e['BlockName']), sorted(e))\n",
                                        path});
    ASSERT_EQ(py.exitCode, 0) << py.output;
    // The script prints each entry's keys beside its name, so a name that broke out of its string
    // would show up as an extra key.
    EXPECT_EQ(py.output,
              "C:/a\"b/T\xC3\xBCr.dwg\n"
              "'' ['BlockName', 'insUnit']\n"
              "'x\",\"isExplodable\":\"true' ['BlockName', 'insUnit']\n"
              "'back\\\\slash' ['BlockName', 'insUnit']\n"
              "'T\xC3\xBCr' ['BlockName', 'insUnit']\n"
              "'tab\\tand\\nbreak\\r' ['BlockName', 'insUnit']\n"
              "'ctl\\x01\\x1f' ['BlockName', 'insUnit']\n");

    TsString fileName;
    std::vector<TsBlockDisplayItemData> items;
    ASSERT_TRUE(TsLocalServer::parseJsonBlockList(TsString(envelopeOf(path)), fileName, items));
    EXPECT_EQ(fileName, TsString(u"C:/a\"b/T\u00fcr.dwg"));
    // The drawing's own unnamed entry comes first, so names[i] is found at items[i + 1].
    ASSERT_EQ(items.size(), std::size(names) + 1);
    for (size_t i = 0; i < std::size(names); ++i) {
        // The file's own line breaks are CR LF; only those are taken out by the reader.
        EXPECT_EQ(items[i + 1].blockName(), names[i]);
        // The flags were composed as false, so true could come only from a name read as a member.
        EXPECT_FALSE(items[i + 1].explodable());
    }
}

TEST(ConsoleResultFiles, PreviewsReadBackThroughTheJsonMember) {
    // The comma, the braces and the backslash would mislead a reader that cut the text at such
    // characters.
    TsBlockPreviewResult r = preview(u"a,b{c}\\d", u"C:\\out\\x.png");
    r.info.width = 32;
    std::string text = composeBlockPreviewsResult(u"/lib/d.dwg", {r});
    Json::Value parsed;
    // Skips the three bytes of the byte order mark, EF BB BF, which stand before the JSON.
    ASSERT_TRUE(parseJsonString(text.substr(3), parsed));
    Json::Value root;
    root["data"]["name"] = "AllBlockPreviewsJsonStrResult";
    root["data"]["json"] = parsed;
    std::vector<TsBlockPreviewInfo> infos;
    ASSERT_TRUE(TsLocalServer::parseJsonBlockPreviews(TsString(jsonToString(root)), infos));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].blockName, TsString(u"a,b{c}\\d"));
    EXPECT_EQ(infos[0].pngFilePath, TsString(u"C:/out/x.png"));
    // The file name stands once at the top of the result, and the parser copies it into the
    // preview's info.
    EXPECT_EQ(infos[0].fileName, TsString(u"/lib/d.dwg"));
    EXPECT_EQ(infos[0].width, 32);
}

TEST(ConsoleResultFiles, FileNamesInTheOutputFolder) {
    const std::regex guid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    // A slash at the folder's end must not be doubled, so both spellings have to give the same
    // prefix.
    for (const char16_t* folder : {u"/out", u"/out/"}) {
        std::string png = makeResultPngPath(folder).toUtf8();
        std::string json = makeResultJsonPath(folder).toUtf8();
        ASSERT_EQ(png.rfind("/out/", 0), 0u) << png;
        EXPECT_TRUE(std::regex_match(png.substr(5), std::regex(std::string("[0-9A-F-]{36}\\.png")))) << png;
        EXPECT_TRUE(std::regex_match(png.substr(5, 36), guid)) << png;
        ASSERT_EQ(json.rfind("/out/results/", 0), 0u) << json;
        // The prefix /out/results/ is 13 characters long and the identifier 36, so the extension
        // starts at 13 + 36 = 49.
        EXPECT_TRUE(std::regex_match(json.substr(13, 36), guid)) << json;
        EXPECT_EQ(json.substr(49), ".json");
    }
    // Two calls for the same folder must not give the same path.
    EXPECT_NE(makeResultPngPath(u"/o"), makeResultPngPath(u"/o"));
}
