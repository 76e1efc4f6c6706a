/*
 * Composes the JSON of preview and block-list results in memory and makes GUID-named paths for
 * PNGs and result files. Nothing is written to disk here: a composer returns the complete bytes,
 * with the byte-order mark and CR LF line ends already in place. Both results open with the same
 * header, add their entries separated by commas and close the array and object it left open.
 */
#include "tsblock/jobs/result_files.h"

#include "host/pal/unique.h"

#include <cstdio>

namespace {

TsString withSeparator(const TsString& folder) {
    return folder.endsWith(u"/") || folder.endsWith(u"\\") ? folder : folder + u"/";
}

// Backslashes are turned before the escaping, so C:\a is written as "C:/a". Block names go
// straight to resultJsonString and keep theirs, escaped.
std::string pathString(const TsString& path) {
    TsString p = path;
    p.replace(u'\\', u'/');
    return resultJsonString(p);
}

const char* flag(bool on) { return on ? "true" : "false"; }

// The file's text is composed with line feeds; each is written as CR LF, after a byte-order mark.
std::string asResultFile(const std::string& text) {
    // Apply this once, to the finished text: a second pass would add another mark and another CR.
    // A line feed inside a name is already escaped by then, so only the breaks between entries are
    // widened.
    std::string out = "\xEF\xBB\xBF";
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string header(const TsString& drawingPath) {
    return "{\"FileName\":" + pathString(drawingPath) + ",\n\"Results\":[\n";
}

}  // namespace

std::string resultJsonString(const TsString& text) {
    std::string out = "\"";
    for (char c : text.toUtf8()) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04X", u);
                out += esc;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

TsString makeResultPngPath(const TsString& outputFolder) {
    return withSeparator(outputFolder) + tsPalNewGuidText() + u".png";
}

// Only forms the path; the "results" folder has to exist before the file is written.
TsString makeResultJsonPath(const TsString& outputFolder) {
    return withSeparator(outputFolder) + u"results/" + tsPalNewGuidText() + u".json";
}

std::string composeBlockPreviewsResult(const TsString& drawingPath, const std::vector<TsBlockPreviewResult>& results) {
    std::string text = header(drawingPath);
    for (size_t i = 0; i < results.size(); ++i) {
        const TsBlockPreviewInfo& p = results[i].info;
        if (i > 0) text += ",\n";
        // Holds just the five integers and two flags, at most about 170 characters. Name and path
        // have no such bound and are appended to the string instead.
        char numbers[256];
        std::snprintf(numbers, sizeof numbers,
                      "\"width\":%-d,\"height\":%-d,\"bkColorRed\":%-d,\"bkColorGreen\":%-d,\"bkColorBlue\":%-d,"
                      "\"bUseBlackForWhite\":\"%s\",\"bForTooltip\":\"%s\" }",
                      p.width, p.height, p.bkColorRed, p.bkColorGreen, p.bkColorBlue, flag(p.bUseBlackForWhite),
                      flag(p.bForTooltip));
        text += "{\"BlockName\":" + resultJsonString(p.blockName) + ",\"PngFilePath\":" +
                pathString(results[i].pngFilePath) + "," + numbers;
    }
    return asResultFile(text + "]}\n");
}

// The name is separate from the entry so that the drawing's own entry can go out nameless. A
// dynamic block "A" with unit 4 and no other flag gives
// {"BlockName":"A","isDynamic":"true","insUnit":4}.
std::string composeBlockListEntry(const TsString& name, const TsBlockListResultEntry& e) {
    std::string text = "{\"BlockName\":" + resultJsonString(name);
    if (e.isAnnotative) text += ",\"isAnnotative\":\"true\"";
    if (e.isDynamic) text += ",\"isDynamic\":\"true\"";
    if (e.isScaleUniform) text += ",\"isScaleUniform\":\"true\"";
    if (e.isExplodable) text += ",\"isExplodable\":\"true\"";
    return text + ",\"insUnit\":" + std::to_string(e.insUnit) + "}";
}

std::string composeBlockListResult(const TsString& drawingPath, const TsBlockListResultEntry& drawing,
                                   const std::vector<TsBlockListResultEntry>& blocks) {
    // The drawing's entry comes first and without a comma, so each block can put its separator in
    // front and an empty list still gives valid JSON.
    std::string text = header(drawingPath) + composeBlockListEntry(TsString(), drawing);
    for (const TsBlockListResultEntry& b : blocks) text += ",\n" + composeBlockListEntry(b.blockName, b);
    return asResultFile(text + "]}\n");
}
