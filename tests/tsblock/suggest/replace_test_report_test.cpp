/*
 * Follows a search result file to its reports. The JSON is parsed into suggested blocks, which are
 * listed on the command line, shown as an HTML page with thumbnails, and written to a text report.
 * The parser and the writers are tested alone first, then together through reportSuggestResult,
 * including runs with the debug log off, the window function hidden or a write failing. The debug
 * flag, write faults, hidden symbol and report window are shared by the process, so a test that
 * sets one has to put it back.
 */
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/rx/dynlinker.h"
#include "host/rx/sysvar.h"
#include "host/ui/htmlwindow.h"
#include "tests/support/test_env.h"
#include "tsblock/module/json_utils.h"
#include "tsblock/suggest/replace_test_report.h"

#include <gtest/gtest.h>

namespace {

// Sets the debug flag for one scope. The destructor also runs when an ASSERT leaves the test
// early; it sets the flag to false rather than to its former value, so guards should not be
// nested.
struct DebugLog {
    explicit DebugLog(bool on) { gDebugLogging = on; }
    ~DebugLog() { gDebugLogging = false; }
};

std::string resultFile(const std::string& text) {
    std::string path = tsTestMakeFolder("results") + "/suggest.json";
    tsTestWriteFile(path, text);
    tsTestSaveFuzzSeed("suggest_result", text);
    return path;
}

}  // namespace

TEST(SuggestReports, TheResultParserReadsNineMembersAndStopsAtABadElement) {
    struct Case {
        const char* name;
        std::string text;
        size_t count;
    };
    // The count is the number of results kept. Parsing stops at the first bad element but keeps
    // those before it: with A, 5, C the result is A alone, and C is not read although it is valid.
    // Malformed JSON or a blocks member that is no array gives none.
    const Case cases[] = {
        {"two whole", R"({"blocks":[{"dwgPath":"/a.dwg","name":"A","index":3,"distOrScore":0.5},{"name":"B"}]})", 2},
        {"not JSON", "{\"blocks\":[", 0},
        {"no blocks", R"({"other":[]})", 0},
        {"blocks an object", R"({"blocks":{"a":{"name":"A"}}})", 0},
        {"a top-level array", R"([{"name":"A"}])", 0},
        {"cut at an element of the wrong kind", R"({"blocks":[{"name":"A"},5,{"name":"C"}]})", 1},
        {"cut at a member of the wrong kind", R"({"blocks":[{"name":"A"},{"name":{"x":1}},{"name":"C"}]})", 1},
        {"cut at an index beyond int", R"({"blocks":[{"name":"A"},{"index":1e30}]})", 1},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseSuggestResultJson(TsString(resultFile(c.text))).size(), c.count);
    }
    auto r = parseSuggestResultText(
        R"({"blocks":[{"dwgPath":"/l/T\u00fcr.dwg","dwgPathHash":"H","name":"N","code":"C","handle":"1F","index":4,)"
        R"("distOrScore":0.123456,"shapeWeight":0.8,"textWeight":0.2},{}]})");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].dwgPath, TsString(u"/l/T\u00fcr.dwg"));
    EXPECT_EQ(r[0].dwgPathHash, TsString(u"H"));
    EXPECT_EQ(r[0].code, TsString(u"C"));
    EXPECT_EQ(r[0].handle, TsString(u"1F"));
    EXPECT_EQ(r[0].index, 4);
    EXPECT_FLOAT_EQ(r[0].distOrScore, 0.123456f);
    EXPECT_FLOAT_EQ(r[0].textWeight, 0.2f);
    // The empty object still counts as a result. Missing members keep their defaults, an empty
    // text and 0, and do not stop the parse as a wrong kind does.
    EXPECT_EQ(r[1].name, TsString());
    EXPECT_EQ(r[1].index, 0);
    // A file that cannot be read gives the same empty list as one without results, so callers
    // cannot tell the two apart from this value.
    EXPECT_TRUE(parseSuggestResultJson(u"/no/such/file.json").empty());
}

// Each text column carries at least one character with a meaning in HTML, so a column written
// without escaping would break the expected row.
TEST(SuggestReports, TheHtmlTableEscapesEveryText) {
    TsSuggestedBlock b;
    b.dwgPath = u"/lib/a&b <i>/x.dwg";
    b.name = u"<script>alert(1)</script>\"'";
    b.dwgPathHash = u"H<";
    b.code = u"C&";
    b.handle = u"\"1F";
    // The page shows four decimals, so 0.123456 is rounded to 0.1235 and 0.8 is padded to 0.8000.
    b.distOrScore = 0.123456f;
    b.shapeWeight = 0.8f;
    b.textWeight = 0.2f;
    TsSuggestedBlock noIndex;
    TsString path = writeSuggestHtmlReport(u"resultHtml.html", {b, noIndex});
    ASSERT_FALSE(path.isEmpty());
    std::string page = tsTestReadFile(path.toUtf8());
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // test for the page's beginning.
    EXPECT_EQ(page.rfind("<html style=\"background-color:white;\"><head><meta charset = \"UTF-8\"></head><body><table>", 0), 0u);
    EXPECT_NE(page.find("<td>/lib/a&amp;b &lt;i&gt;/x.dwg</td><td>&lt;script&gt;alert(1)&lt;/script&gt;&quot;&#39;</td>"
                        "<td><img src=\"\"></td><td>H&lt;</td><td>C&amp;</td><td>0</td><td>&quot;1F</td>"
                        "<td>0.1235</td><td>0.8000</td><td>0.2000</td></tr>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("<tr><td></td><td></td><td><img src=\"\"></td><td></td><td></td><td>0</td>"), std::string::npos)
        << "a result without index shows 0";
    // The closing tags are 8 + 7 + 7 = 22 characters long, so this compares the exact end of the
    // page.
    EXPECT_EQ(page.substr(page.size() - 22), "</table></body></html>");
}

TEST(SuggestReports, ImageSourcesAndTextLines) {
    // A path with a drive letter keeps its backslashes as they are.
    EXPECT_EQ(htmlImageSource(u"C:\\\\t\\\\a.png"), TsString(u"C:\\\\t\\\\a.png"));
    // In a URL, # starts a fragment, ? a query and % an escape, so a file name holding them must
    // be percent-encoded or the image would not be found.
    EXPECT_EQ(htmlImageSource(u"/t/50% #1?.png"), TsString(u"/t/50%25%20%231%3F.png"));
    // Quotes, & and < are written as HTML entities because the result stands inside a quoted src
    // attribute.
    EXPECT_EQ(htmlImageSource(u"/t/\"a'&<.png"), TsString(u"/t/&quot;a&#39;&amp;&lt;.png"));
    EXPECT_EQ(escapeReportLine(u"a\tb\r\nc"), TsString(u"a\\tb\\r\\nc"));
}

TEST(SuggestReports, TheTextReportKeepsOneResultALine) {
    DebugLog on(true);
    TsOutputCapture out;
    TsSuggestedBlock a, b;
    // Tabs separate the columns and line feeds the results, so those characters inside a path or
    // name are written as \t, \n and \r. Otherwise the two results would spread over more lines.
    a.dwgPath = u"/lib/one.dwg";
    a.name = u"A\tB";
    b.dwgPath = u"/lib/t\nwo.dwg";
    b.name = u"C\rD";
    TsString path = writeSuggestTextReport(u"suggestionResult.txt", u"Target\n2", {a, b});
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(tsTestReadFile(path.toUtf8()),
              "Target:\n\tTarget\\n2\nSuggestions:\n/lib/one.dwg\tA\\tB\n/lib/t\\nwo.dwg\tC\\rD");
    EXPECT_NE(out.utf8().find("Text report created: " + path.toUtf8()), std::string::npos);

    // A second report takes a fresh name; a failed write gives no path and no line.
    out.clear();
    TsString second = writeSuggestTextReport(u"suggestionResult.txt", u"T", {});
    EXPECT_NE(second, path);
    out.clear();
    tsPalInjectWriteFault(TsPalWriteStage::Write, 28);
    EXPECT_EQ(writeSuggestTextReport(u"suggestionResult.txt", u"T", {a}), TsString());
    EXPECT_EQ(out.utf8().find("created"), std::string::npos) << out.utf8();
    tsPalClearWriteFaults();
    // The rename is the step that puts the finished file in place, so its failure has to count as
    // no report, just like a failed write.
    tsPalInjectWriteFault(TsPalWriteStage::Rename, 28);
    EXPECT_EQ(writeSuggestHtmlReport(u"resultHtml.html", {a}), TsString());
    tsPalClearWriteFaults();
}

TEST(SuggestReports, WithTheDebugLogOffOnlyTheParseRuns) {
    DebugLog off(false);
    TsOutputCapture out;
    std::string path = resultFile(R"({"blocks":[{"dwgPath":"/a.dwg","name":"A"}]})");
    reportSuggestResult(u"T", TsString(path));
    // Even the missing file is not mentioned while the debug log is off.
    reportSuggestResult(u"T", u"/no/such/result.json");
    EXPECT_EQ(out.utf8(), "");
    EXPECT_EQ(suggestReportWindow(), nullptr);
    EXPECT_TRUE(suggestThumbnailTasks().empty());
}

TEST(SuggestReports, TheCommandLineListsTheSuggestionsAndAWindowShowsThePage) {
    DebugLog on(true);
    TsOutputCapture out;
    std::string path = resultFile(R"({"blocks":[{"dwgPath":"/a.dwg","name":"A"},{"dwgPath":"/b.dwg","name":"B"}]})");
    reportSuggestResult(u"T", TsString(path));
    std::string text = out.utf8();
    // Positions in the captured text stand for the order of the steps: the list, the end of the
    // parse, the thumbnails, the page and then the text report.
    size_t listed = text.find("Suggested blocks:");
    size_t a = text.find("Dwg file path = /a.dwg,  block name = A");
    size_t b = text.find("Dwg file path = /b.dwg,  block name = B");
    size_t done = text.find("Suggestion Result parse finished.");
    size_t thumbs = text.find("Generating thumbnails for blocks:");
    size_t html = text.find("Html created: ");
    size_t report = text.find("Text report created: ");
    ASSERT_NE(listed, std::string::npos) << text;
    EXPECT_LT(listed, a);
    EXPECT_LT(a, b);
    EXPECT_LT(b, done);
    EXPECT_LT(done, thumbs);
    EXPECT_NE(text.find("Generating thumbnail for block: [/a.dwg : A]"), std::string::npos);
    EXPECT_LT(thumbs, html);
    EXPECT_LT(html, report);
    EXPECT_EQ(suggestThumbnailTasks().size(), 2u);
    ASSERT_NE(suggestReportWindow(), nullptr);
    const TsUiWindowRecord* window = tsuiFindWindow(suggestReportWindow());
    ASSERT_NE(window, nullptr);
    size_t lineEnd = text.find('\n', html);
    // The label "Html created: " is 14 characters long, so the path runs from html + 14 to the
    // line's end, or to the end of the text when no line follows. The window must show exactly the
    // file that was announced.
    EXPECT_EQ(window->path.toUtf8(), text.substr(html + 14, lineEnd == std::string::npos ? std::string::npos : lineEnd - html - 14));
    EXPECT_EQ(window->parent, nullptr);
    EXPECT_EQ(window->flags, 0);

    // The second report replaces the first one's window.
    void* first = suggestReportWindow();
    reportSuggestResult(u"T", TsString(path));
    EXPECT_NE(suggestReportWindow(), first);
    // The old window must really be closed, not merely forgotten, or each report would leave one
    // more open.
    EXPECT_EQ(tsuiFindWindow(first), nullptr);
    EXPECT_EQ(tsuiOpenWindowCount(), 1);

    out.clear();
    reportSuggestResult(u"T", u"/no/such/result.json");
    EXPECT_NE(out.utf8().find("Suggestion result json file cannot be found:"), std::string::npos);
    closeSuggestReportWindow();
    EXPECT_EQ(tsuiOpenWindowCount(), 0);
}

TEST(SuggestReports, WithoutTheWindowFunctionOnlyTheTextReport) {
    DebugLog on(true);
    // The window function is looked up by name at run time, so hiding the symbol imitates a host
    // without it. The switch stays in force until it is taken back at the end of the test.
    tsrxDynamicLinker()->setHostProgramSymbolHidden("tsedShowHTMLModelessWindow", true);
    TsOutputCapture out;
    std::string path = resultFile(R"({"blocks":[{"dwgPath":"/a.dwg","name":"A"}]})");
    reportSuggestResult(u"T", TsString(path));
    EXPECT_NE(out.utf8().find("\n tsedShowHTMLModelessWindow cannot be found:"), std::string::npos) << out.utf8();
    EXPECT_EQ(out.utf8().find("Html created"), std::string::npos);
    EXPECT_NE(out.utf8().find("Text report created: "), std::string::npos);
    EXPECT_TRUE(suggestThumbnailTasks().empty()) << "no page, no thumbnails";
    EXPECT_EQ(tsuiOpenWindowCount(), 0);
    tsrxDynamicLinker()->setHostProgramSymbolHidden("tsedShowHTMLModelessWindow", false);
}

TEST(SuggestReports, APageNotWrittenOpensNoWindow) {
    DebugLog on(true);
    TsOutputCapture out;
    std::string path = resultFile(R"({"blocks":[{"dwgPath":"/a.dwg","name":"A"}]})");
    // The page is written before the text report, so it is the page that meets the fault. Without
    // a written page there is nothing for a window to show.
    tsPalInjectWriteFault(TsPalWriteStage::Sync, 5);
    reportSuggestResult(u"T", TsString(path));
    tsPalClearWriteFaults();
    EXPECT_EQ(out.utf8().find("Html created"), std::string::npos) << out.utf8();
    EXPECT_EQ(suggestReportWindow(), nullptr);
    EXPECT_EQ(tsuiOpenWindowCount(), 0);
    EXPECT_NE(out.utf8().find("Text report created: "), std::string::npos) << "the next write succeeds";
}

TEST(SuggestReports, TheThumbnailRequestOfTheReports) {
    ThumbnailCreatorTest task(u"/lib/a.dwg", u"A");
    EXPECT_EQ(task.getThumbnailDrawingPath(), TsString(u"/lib/a.dwg"));
    EXPECT_EQ(task.getThumbnailBlockName(), TsString(u"A"));
    EXPECT_EQ(task.getThumbnailWidth(), 64);
    EXPECT_EQ(task.getThumbnailHeight(), 64);
    EXPECT_EQ(task.getThumbnailDpi(), 96);
    EXPECT_FALSE(task.isThumbnailTransparent());
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    // The theme is read at each call: an absent variable and 1 mean light, 0 means dark.
    vars->removeVariable(u"COLORTHEME");
    EXPECT_TRUE(task.isThumbnailLightTheme()) << "no COLORTHEME";
    vars->addVariable(u"COLORTHEME", TsVarValue::ofShort(0));
    EXPECT_FALSE(task.isThumbnailLightTheme());
    vars->removeVariable(u"COLORTHEME");
    vars->addVariable(u"COLORTHEME", TsVarValue::ofShort(1));
    EXPECT_TRUE(task.isThumbnailLightTheme());
    // The first argument differs from the block name A, yet the path is kept: the answer is not
    // matched against the request.
    task.onThumbnailCreated(u"other", u"/t/a.png");
    EXPECT_EQ(task.pngPath(), TsString(u"/t/a.png"));

    // Without the thumbnail service nothing is known at once.
    TsString png = u"stale";
    EXPECT_FALSE(makeSuggestThumbnail(u"/lib/a.dwg", u"A", png));
    EXPECT_EQ(png, TsString());
    EXPECT_EQ(suggestThumbnailTasks().size(), 1u) << "kept for a late answer";
}
