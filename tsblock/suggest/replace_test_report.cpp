/*
 * Turns the result file of a similar-block search into log lines, an HTML page with thumbnails and
 * a text file. reportSuggestResult drives it: it parses the file into records, logs them, and goes
 * on to the two written reports only while debug logging is on. The HTML report requests a
 * thumbnail for each record before writing its row, then opens the page in a host window. One
 * window handle is kept between reports, so a new report first closes the previous window. Text
 * from the results passes through an escaping function suited to its place in each report.
 */
#include "tsblock/suggest/replace_test_report.h"

#include "host/db/database.h"
#include "host/ed/print.h"
#include "host/pal/devicecaps.h"
#include "host/pal/fs.h"
#include "host/rx/dynlinker.h"
#include "host/rx/sysvar.h"
#include "host/ui/htmlwindow.h"
#include "tsblock/jobs/temp_folder.h"
#include "tsblock/module/constants.h"
#include "tsblock/module/json_utils.h"

#include <json/json.h>

namespace {

using CreateThumbnailFn = bool (*)(IBlockThumbnailCreationTask* task);

// Kept after the first successful lookup; while it is null, each report looks the function up
// again.
TsShowHtmlModelessWindowFn gShowHtmlWindow = nullptr;
void* gReportWindow = nullptr;

// A function the host program exports, or null.
void* hostExport(const char* name) {
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    return linker ? linker->getHostProgramSymbol(name) : nullptr;
}

// A missing or null member gives an empty text. Numbers are converted, so 12 reads as "12", but an
// array or object makes asString throw, which ends the parse in parseSuggestResultText.
TsString textMember(const Json::Value& element, const char* name) {
    const Json::Value& v = element[name];
    return v.isNull() ? TsString() : TsString::fromUtf8(v.asString());
}

// A missing or null member gives 0; a value that is no number, such as a text, makes asFloat
// throw.
float floatMember(const Json::Value& element, const char* name) {
    const Json::Value& v = element[name];
    return v.isNull() ? 0.0f : v.asFloat();
}

// The report's file: a fresh name in the temporary folder of that name.
TsString reportFilePath(const TsString& fileName) {
    TsTempFolder temp(fileName);
    return temp.path;
}

// The ten headings must stay in the order of the cells that writeSuggestHtmlReport formats. The
// BlockHash column shows the record's code member.
const char16_t* const kTableHead =
    u"<table><tr><th style=\"width:400;text-align: left;\">File Path</th>"
    u"<th style=\"width:300;text-align: left;\">Block Name</th>"
    u"<th style=\"width:200;text-align: left;\">Preview</th>"
    u"<th style=\"width:200;text-align: left;\">PathHash</th>"
    u"<th style=\"width:200;text-align: left;\">BlockHash</th>"
    u"<th style=\"width:200;text-align: left;\">Index</th>"
    u"<th style=\"width:200;text-align: left;\">Handle</th>"
    u"<th style=\"width:100;text-align: left;\">Distance/Score</th>"
    u"<th style=\"width:100;text-align: left;\">shapeWeight</th>"
    u"<th style=\"width:100;text-align: left;\">textWeight</th></tr>";

}  // namespace

// ---- the thumbnail request ----

ThumbnailCreatorTest::ThumbnailCreatorTest(const TsString& drawingPath, const TsString& blockName, int size)
    : m_drawingPath(drawingPath), m_blockName(blockName), m_size(size) {}

int ThumbnailCreatorTest::getThumbnailDpi() const { return Morvane::Tessaro::PAL::DeviceCaps::getLogicalPixelsX(); }

bool ThumbnailCreatorTest::isThumbnailLightTheme() const {
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    TsRxVariable* theme = vars ? vars->getVariable(u"COLORTHEME") : nullptr;
    if (!theme) return true;
    TsVarValue v;
    // A variable that cannot be read counts as light, like a missing one.
    if (theme->getValue(v) != Tsro::eOk) return true;
    return static_cast<short>(v.integer) != 0;
}

// Only the path is kept, and a later call replaces it.
void ThumbnailCreatorTest::onThumbnailCreated(const TsString&, const TsString& pngPath) { m_pngPath = pngPath; }

std::vector<std::shared_ptr<ThumbnailCreatorTest>>& suggestThumbnailTasks() {
    static std::vector<std::shared_ptr<ThumbnailCreatorTest>> tasks;
    return tasks;
}

// Asks the module's thumbnail export for the picture and reads the path as soon as the call
// returns. An answer that comes later still reaches the stored task, but not this caller, which
// has already been told false.
bool makeSuggestThumbnail(const TsString& drawingPath, const TsString& blockName, TsString& pngPath) {
    pngPath.clear();
    auto task = std::make_shared<ThumbnailCreatorTest>(drawingPath, blockName, 64);
    // Stored before the request, because the service receives only a raw pointer and may answer
    // after this function has returned.
    suggestThumbnailTasks().push_back(task);
    // The module's own thumbnail service, found among its exports.
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    auto create = linker ? reinterpret_cast<CreateThumbnailFn>(linker->getSymbolAddressOfService(
                               TsBlockCmx::getTsBlockCmxServiceName(), "createBlockThumbnail"))
                         : nullptr;
    if (create) create(task.get());
    pngPath = task->pngPath();
    return !pngPath.isEmpty();
}

// ---- the result file ----

std::vector<TsSuggestedBlock> parseSuggestResultText(const std::string& text) {
    std::vector<TsSuggestedBlock> results;
    Json::Value root;
    // Text that does not parse gives an empty list, the same answer as a valid file without
    // suggestions.
    if (!parseJsonString(text, root)) return results;
    try {
        // A missing "blocks" reads as null with size 0, so the loop does not run. A root that is
        // no object throws here and also ends with an empty list.
        const Json::Value& blocks = root["blocks"];
        for (Json::ArrayIndex i = 0; i < blocks.size(); ++i) {
            const Json::Value& element = blocks[i];
            TsSuggestedBlock b;
            b.dwgPath = textMember(element, "dwgPath");
            b.dwgPathHash = textMember(element, "dwgPathHash");
            b.name = textMember(element, "name");
            b.code = textMember(element, "code");
            b.handle = textMember(element, "handle");
            b.index = element["index"].isNull() ? 0 : element["index"].asInt();
            b.distOrScore = floatMember(element, "distOrScore");
            b.shapeWeight = floatMember(element, "shapeWeight");
            b.textWeight = floatMember(element, "textWeight");
            // Reached only when every member was read, so no half-filled record enters the list.
            // If the second of three elements has an object as its "handle", the list holds just
            // the first.
            results.push_back(b);
        }
    } catch (...) {
        // An element of the wrong kind ends the list; what was read before stays.
    }
    return results;
}

std::vector<TsSuggestedBlock> parseSuggestResultJson(const TsString& resultPath) {
    // Repeats the caller's check, so that the function can also be used alone and a missing file
    // is told apart from an unparsable one in the log.
    if (!tsPalExists(resultPath)) {
        logLine(u"\n Suggest block result json file cannot be found.");
        return {};
    }
    return parseSuggestResultText(readTextFile(resultPath));
}

// ---- texts ----

namespace {

// The text with each character the table replaces (a null answer keeps it).
template <class Table>
TsString replaceEach(const TsString& text, Table table) {
    // A single pass in which replacements are not scanned again: the '&' that begins "&lt;" is not
    // escaped a second time. Surrogate pairs pass through unchanged, as the tables name no
    // surrogate.
    TsString out;
    for (char16_t c : text.str()) {
        if (const char16_t* r = table(c)) out += r;
        else out += c;
    }
    return out;
}

}  // namespace

TsString escapeHtml(const TsString& text) {
    // The return type is spelled out because the branches return both literals and nullptr, from
    // which it could not be deduced.
    return replaceEach(text, [](char16_t c) -> const char16_t* {
        switch (c) {
            case u'&': return u"&amp;";
            case u'<': return u"&lt;";
            case u'>': return u"&gt;";
            case u'"': return u"&quot;";
            case u'\'': return u"&#39;";
            default: return nullptr;
        }
    });
}

TsString htmlImageSource(const TsString& path) {
    // Percent-encoding must come first. The path "a b&#1.png" becomes "a%20b&%231.png" and then
    // "a%20b&amp;%231.png". In the other order an apostrophe, escaped as "&#39;", would have its
    // '#' turned into "%23" and the entity broken.
    return escapeHtml(replaceEach(path, [](char16_t c) -> const char16_t* {
        switch (c) {
            // A literal '%' must be encoded too, or a file name holding "%20" would be read back
            // as a space.
            case u'%': return u"%25";
            case u'#': return u"%23";
            case u'?': return u"%3F";
            case u' ': return u"%20";
            case u'\t': return u"%09";
            case u'\n': return u"%0A";
            case u'\r': return u"%0D";
            case u'\f': return u"%0C";
            default: return nullptr;
        }
    }));
}

// The text report uses tab between path and name and a line feed between records, so neither may
// appear raw inside a value.
TsString escapeReportLine(const TsString& text) {
    return replaceEach(text, [](char16_t c) -> const char16_t* {
        switch (c) {
            case u'\t': return u"\\t";
            case u'\r': return u"\\r";
            case u'\n': return u"\\n";
            default: return nullptr;
        }
    });
}

// ---- the reports ----

TsString writeSuggestHtmlReport(const TsString& fileName, const std::vector<TsSuggestedBlock>& results) {
    TsString path = reportFilePath(fileName);
    if (path.isEmpty()) return TsString();
    TsString rows;
    for (const TsSuggestedBlock& b : results) {
        logLine(TsString::format(u"Generating thumbnail for block: [%s : %s]", b.dwgPath, b.name));
        TsString png;
        // The result is not needed: without a picture png stays empty, and the row is written with
        // an empty image source.
        makeSuggestThumbnail(b.dwgPath, b.name, png);
        // Arguments must follow the order of the placeholders and of the headings in kTableHead.
        // The three floats get four decimals, so 0.98765 is shown as 0.9877.
        rows += TsString::format(
            u"<tr><td>%s</td><td>%s</td><td><img src=\"%s\"></td><td>%s</td><td>%s</td><td>%d</td><td>%s</td>"
            u"<td>%.4f</td><td>%.4f</td><td>%.4f</td></tr>",
            escapeHtml(b.dwgPath), escapeHtml(b.name), htmlImageSource(replaceEach(png, [](char16_t c) { return c == u'\\' ? u"\\\\" : nullptr; })),
            escapeHtml(b.dwgPathHash), escapeHtml(b.code), b.index, escapeHtml(b.handle), b.distOrScore,
            b.shapeWeight, b.textWeight);
    }
    TsString table = TsString(kTableHead) + rows + u"</table>";
    TsString page = TsString(u"<html style=\"background-color:white;\"><head><meta charset = \"UTF-8\"></head><body>") +
                    table + u"</body></html>";
    if (!tsPalWriteFileAtomic(path, page.toUtf8())) return TsString();
    return path;
}

void showSuggestHtmlReport(const std::vector<TsSuggestedBlock>& results) {
    // Done before anything that can fail, so a report that cannot be shown leaves no window with
    // older results.
    closeSuggestReportWindow();
    if (!gShowHtmlWindow) gShowHtmlWindow = reinterpret_cast<TsShowHtmlModelessWindowFn>(hostExport("tsedShowHTMLModelessWindow"));
    // Checked before the page is written, so no thumbnails are requested for a page that could not
    // be shown.
    if (!gShowHtmlWindow) {
        logLine(u"\n tsedShowHTMLModelessWindow cannot be found:");
        return;
    }
    TsString path = writeSuggestHtmlReport(u"resultHtml.html", results);
    // A page that was not written is not shown.
    if (path.isEmpty()) return;
    logLine(TsString(u"Html created: ") + path);
    // The handle is kept so that the next report, or module exit, can destroy the window.
    gReportWindow = gShowHtmlWindow(nullptr, path.c_str(), 0);
}

TsString writeSuggestTextReport(const TsString& fileName, const TsString& targetBlockName,
                                const std::vector<TsSuggestedBlock>& results) {
    TsString path = reportFilePath(fileName);
    if (path.isEmpty()) return TsString();
    TsDbDatabase* db = tsdbWorkingDatabase();
    // Without a working database the drawing path is empty, and the target line begins with the
    // tab.
    TsString drawing = db ? db->fileName() : TsString();
    TsString text = TsString::format(u"Target:\n%s\t%s", escapeReportLine(drawing), escapeReportLine(targetBlockName)) +
                    u"\nSuggestions:";
    // Each record starts with its own line feed, so the text ends without one, and an empty list
    // leaves "Suggestions:" as the last line.
    for (const TsSuggestedBlock& b : results)
        text += TsString::format(u"\n%s\t%s", escapeReportLine(b.dwgPath), escapeReportLine(b.name));
    if (!tsPalWriteFileAtomic(path, text.toUtf8())) return TsString();
    logLine(TsString(u"Text report created: ") + path);
    return path;
}

void reportSuggestResult(const TsString& targetBlockName, const TsString& resultPath) {
    if (!tsPalExists(resultPath)) {
        logLine(u"Suggestion result json file cannot be found:");
        return;
    }
    logLine(u"Suggested blocks:");
    // Parsing and the log calls happen whatever the debug flag says; the flag decides below about
    // thumbnails, page and text file.
    std::vector<TsSuggestedBlock> results = parseSuggestResultJson(resultPath);
    for (const TsSuggestedBlock& b : results)
        logLine(TsString::format(u"Dwg file path = %s,  block name = %s", b.dwgPath, b.name));
    logLine(u"Suggestion Result parse finished.");
    if (!gDebugLogging) return;
    logLine(u"Generating thumbnails for blocks:");
    showSuggestHtmlReport(results);
    // Does not depend on the HTML report: the text file is attempted even if no window could be
    // opened.
    writeSuggestTextReport(u"suggestionResult.txt", targetBlockName, results);
}

void* suggestReportWindow() { return gReportWindow; }

void closeSuggestReportWindow() {
    if (!gReportWindow) return;
    tsuiDestroyWindow(gReportWindow);
    // Clearing the handle makes a second call do nothing instead of destroying the same window
    // twice.
    gReportWindow = nullptr;
}
