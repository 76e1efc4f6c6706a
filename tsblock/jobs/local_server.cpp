/*
 * Turns the job engine's output envelopes into preview and block-list records, and prints the
 * console line that announces an output. An envelope is parsed down to its "data" object first;
 * the payload then lies inline under "json" or in a file that "url" names, whose text is parsed in
 * turn. The member lookups give null for an absent or wrongly typed member, so the readers above
 * them test pointers and return false or skip an entry. Records are appended to the caller's
 * vectors, and nothing is remembered between calls.
 */
#include "tsblock/jobs/local_server.h"

#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/kel/clientcontext.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "tsblock/metadata/library_json.h"
#include "tsblock/metadata/partial_results.h"
#include "tsblock/module/block_service.h"
#include "tsblock/module/constants.h"
#include "tsblock/module/json_utils.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kCannotOpenResultFile = 54501;
constexpr std::size_t kMaxResultFileBytes = std::size_t(64) << 20;

bool breaksTheLine(const TsString& text) {
    return text.find(u'\r') != TsString::npos || text.find(u'\n') != TsString::npos ||
           text.find(u'\0') != TsString::npos;
}

// A path taken from a result: written with '/' for every backslash, then in the platform's form.
TsString resultPath(const std::string& utf8) {
    TsString p(utf8);
    p.replace(u'\\', u'/');
    return p;
}

// The kind is tested first because JsonCpp's find raises an error on a value that is neither an
// object nor null. The key must end in NUL, since its length comes from strlen.
const Json::Value* member(const Json::Value& object, const char* key) {
    if (!object.isObject()) return nullptr;
    return object.find(key, key + std::strlen(key));
}

const Json::Value* stringMember(const Json::Value& object, const char* key) {
    const Json::Value* v = member(object, key);
    return v && v->isString() ? v : nullptr;
}

// JsonCpp's isInt also accepts a real without a fraction: 64.0 reads as 64, while 64.5 and
// 3000000000 count as absent.
const Json::Value* intMember(const Json::Value& object, const char* key) {
    const Json::Value* v = member(object, key);
    return v && v->isInt() ? v : nullptr;
}

// The "data" object of a parsed envelope, or null.
const Json::Value* envelopeData(const TsString& envelope, Json::Value& root) {
    // The pointer returned leads into root, so the caller owns root and must keep it, unchanged,
    // for as long as it uses the data.
    if (!TsLocalServer::parseResultJsonText(envelope, root)) return nullptr;
    const Json::Value* data = member(root, "data");
    return data && data->isObject() ? data : nullptr;
}

// A flag written as the string "true" (letter case ignored) or, in a preview entry, as a JSON value.
bool stringFlag(const Json::Value& object, const char* key) {
    const Json::Value* v = stringMember(object, key);
    return v && TsString(v->asString()).equalsNoCase(u"true");
}

// An absent member, an array or an object leaves the flag as the caller set it. The kind matters:
// the number 1 gives true, but the string "1" gives false, because a string is only compared with
// "true".
void readLooseFlag(const Json::Value& object, const char* key, bool& flag) {
    const Json::Value* v = member(object, key);
    if (!v) return;
    if (v->isString()) flag = TsString(v->asString()).equalsNoCase(u"true");
    else if (v->isBool() || v->isNumeric() || v->isNull()) flag = v->asBool();
}

}  // namespace

void TsLocalServer::OnOutputReady(const TsString& name, const TsString& value, bool flag) {
    if (breaksTheLine(name) || breaksTheLine(value)) return;
    tsutPrintf(u"!TSESAPI:onOutputReady(%s,%s,%s)\n", name, value, flag ? u"True" : u"False");
    // The prompt holds the command here until the line is answered. The token is echoed and not
    // compared with anything, so whatever arrives lets the command go on.
    TsString token;
    tsedGetString(0, u"\nContinued from server", token);
    tsutPrintf(u"\nContinue token:%s", token);
}

void TsLocalServer::writeLogMsg(const TsString& message) { tsutPrint(message); }

bool TsLocalServer::strToBool(const std::string& text) { return TsString(text).equalsNoCase(u"true"); }

// sscanf stops at the first mismatch and its count tells how far it got: "(10,20)" gives 2, so red
// is 10, green is 20 and blue keeps the caller's value. "10,20,30" has no opening bracket, gives 0
// and sets all three to 0; empty text gives a negative count and ends the same way. Values are not
// limited to 0 to 255.
void TsLocalServer::parseRGBColorStr(const TsString& text, int& red, int& green, int& blue) {
    int r = 0, g = 0, b = 0;
    int n = std::sscanf(text.toUtf8().c_str(), "(%d,%d,%d)", &r, &g, &b);
    if (n < 1) {
        red = green = blue = 0;
        return;
    }
    red = r;
    if (n >= 2) green = g;
    if (n >= 3) blue = b;
}

TsString TsLocalServer::getBlockResultsProcessFolder() {
    // The job engine's folder of this process, below which each job gets its own.
    return TsKelNativeClientContext::jobsFolder();
}

bool TsLocalServer::cleanBlockResultsProcessFolder() {
    TsString folder = getBlockResultsProcessFolder();
    if (folder.isEmpty() || !tsPalExists(folder)) return true;
    // Only what lies inside the private temporary root is ever removed: a level replaced by a
    // link must not take the removal elsewhere.
    if (!tsPalIsInsideTempRoot(folder) || tsPalIsSymlink(folder)) return false;
    return tsPalRemoveAll(folder);
}

TsString TsLocalServer::readUtf8FileToString(const TsString& path) {
    std::string bytes;
    if (!tsPalReadFile(path, bytes, kMaxResultFileBytes)) {
        tsutPrintf(loadBlockResourceString(kCannotOpenResultFile), path);
        return TsString();
    }
    std::string_view text(bytes);
    // The mark goes before the conversion; otherwise it would stand as a character in front of the
    // JSON.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    TsString result(text);
    // Carriage returns stay. Between JSON tokens they are plain white space, so a result file with
    // CR LF line ends still parses.
    result.replace(TsString(u"\n"), TsString());
    return result;
}

bool TsLocalServer::parseResultJsonText(const TsString& text, Json::Value& value) {
    try {
        return parseJsonString(text.toUtf8(), value);
    } catch (const std::exception&) {  // nesting past the reader's limit
        // The value is reset so that a caller does not see a tree left half built by the
        // exception.
        value = Json::Value();
        return false;
    }
}

TsString TsLocalServer::readResultEnvelope(const TsString& envelope) {
    Json::Value root;
    const Json::Value* data = envelopeData(envelope, root);
    if (!data) return TsString();
    // "url" wins over "json". When its file cannot be read the answer is the empty text, with no
    // second try at "json".
    if (const Json::Value* url = stringMember(*data, "url")) return readUtf8FileToString(TsString(url->asString()));
    if (const Json::Value* json = member(*data, "json")) return jsonToCompactString(*json);
    return TsString();
}

// Gives only the path and does not open the file; the callers hand it to a partial-result reader.
// The name has to match first, so an envelope announced for another output yields nothing even
// when it carries a "url".
TsString TsLocalServer::readNamedResultEnvelope(const TsString& name, const TsString& envelope) {
    if (name.isEmpty() || envelope.isEmpty()) return TsString();
    Json::Value root;
    const Json::Value* data = envelopeData(envelope, root);
    if (!data) return TsString();
    const Json::Value* announced = stringMember(*data, "name");
    if (!announced || !TsString(announced->asString()).equalsNoCase(name)) return TsString();
    const Json::Value* url = stringMember(*data, "url");
    return url ? TsString(url->asString()) : TsString();
}

// Writes only the fields whose members are present and of the right kind, so whatever the caller
// put into info beforehand serves as the default.
void TsLocalServer::parseBlockPreviewEntry(const Json::Value& entry, TsBlockPreviewInfo& info) {
    if (const Json::Value* v = stringMember(entry, "FileName")) info.fileName = resultPath(v->asString());
    if (const Json::Value* v = stringMember(entry, "BlockName"))
        info.blockName = TsBlockPreviewInfo::decodeSpecialChars(TsString(v->asString()));
    // Pairs each key with a pointer to the member it fills, so one loop reads all the integers and
    // a new one needs only a row in the table.
    struct IntKey {
        const char* key;
        int TsBlockPreviewInfo::*field;
    };
    static const IntKey kInts[] = {{"width", &TsBlockPreviewInfo::width},
                                   {"height", &TsBlockPreviewInfo::height},
                                   {"bkColorRed", &TsBlockPreviewInfo::bkColorRed},
                                   {"bkColorGreen", &TsBlockPreviewInfo::bkColorGreen},
                                   {"bkColorBlue", &TsBlockPreviewInfo::bkColorBlue}};
    for (const IntKey& k : kInts)
        if (const Json::Value* v = intMember(entry, k.key)) info.*k.field = v->asInt();
    readLooseFlag(entry, "bUseBlackForWhite", info.bUseBlackForWhite);
    readLooseFlag(entry, "bForTooltip", info.bForTooltip);
}

// Reads the inline "json" only; an envelope with nothing but a "url" gives false. Every check that
// can fail comes before the first push_back, so on false infos is unchanged.
bool TsLocalServer::parseJsonBlockPreviews(const TsString& envelope, std::vector<TsBlockPreviewInfo>& infos) {
    Json::Value root;
    const Json::Value* data = envelopeData(envelope, root);
    if (!data) return false;
    const Json::Value* json = member(*data, "json");
    if (!json) return false;
    const Json::Value* fileName = stringMember(*json, "FileName");
    if (!fileName) return false;
    TsString drawing = resultPath(fileName->asString());
    const Json::Value* results = member(*json, "Results");
    if (!results || !results->isArray()) return false;
    for (const Json::Value& element : *results) {
        if (!element.isObject()) continue;
        TsBlockPreviewInfo info;
        // Set before the entry is read, so that an entry's own "FileName" replaces the drawing
        // named at the top.
        info.fileName = drawing;
        parseBlockPreviewEntry(element, info);
        const Json::Value* png = stringMember(element, "PngFilePath");
        if (!png) continue;
        info.pngFilePath = resultPath(png->asString());
        infos.push_back(std::move(info));
    }
    return true;
}

void TsLocalServer::getBlockPreviewInfosFromJsonStr(const TsString& json, std::vector<TsBlockPreviewInfo>& infos) {
    TsString text = json;
    // The list may come without its brackets, and each end is completed separately:
    // {"BlockName":"A"},{"BlockName":"B"} becomes an array of two, and a single object an array of
    // one.
    if (!text.startsWith(u"[")) text = u"[" + text;
    if (!text.endsWith(u"]")) text += u"]";
    Json::Value root;
    if (!parseResultJsonText(text, root) || !root.isArray()) return;
    for (const Json::Value& element : root) {
        TsBlockPreviewInfo info;
        if (element.isObject()) {
            parseBlockPreviewEntry(element, info);
        } else if (element.isString()) {
            // A string element may itself hold the text of a JSON object, so it is parsed a second
            // time before it is taken for a name.
            TsString content(element.asString());
            Json::Value parsed = parseJsonFromTsString(content);
            // A string that holds no object is the block's name itself ("5" and "null" are names).
            if (parsed.isObject()) parseBlockPreviewEntry(parsed, info);
            else info.blockName = content;
        } else {
            return;
        }
        infos.push_back(std::move(info));
    }
}

// The counterpart of composeBlockListEntry, which leaves out flags that are false: an absent flag
// therefore reads as false, and absent units as 0. On false the item is not touched.
bool TsLocalServer::parseBlockListEntry(const Json::Value& entry, TsBlockDisplayItemData& item) {
    const Json::Value* name = stringMember(entry, "BlockName");
    if (!name) return false;
    const Json::Value* units = intMember(entry, "insUnit");
    item = TsBlockDisplayItemData(TsString(name->asString()), 0, stringFlag(entry, "isDynamic"),
                                  stringFlag(entry, "isAnnotative"), stringFlag(entry, "isScaleUniform"),
                                  stringFlag(entry, "isExplodable"),
                                  static_cast<TsDb::UnitsValue>(units ? units->asInt() : 0), false, TsString(),
                                  TsString(), TsString(), false);
    return true;
}

bool TsLocalServer::parseJsonBlockList(const TsString& envelope, TsString& fileName,
                                       std::vector<TsBlockDisplayItemData>& items) {
    Json::Value root;
    // Going through readResultEnvelope lets the list come from a "url" file or inline; both reach
    // the parser as text.
    if (!parseResultJsonText(readResultEnvelope(envelope), root)) return false;
    const Json::Value* name = stringMember(root, "FileName");
    if (!name) return false;
    // Stored before "Results" is checked, so fileName can have changed even when the function
    // returns false.
    fileName = resultPath(name->asString());
    const Json::Value* results = member(root, "Results");
    if (!results || !results->isArray()) return false;
    for (const Json::Value& element : *results) {
        TsBlockDisplayItemData item;
        if (parseBlockListEntry(element, item)) items.push_back(std::move(item));
    }
    return true;
}

// The result is that of the partial-result reader, which is made only once the envelope has proved
// to be the block-list output and to name a file.
bool TsLocalServer::parseJsonBlockMetadataBlockList(const TsString& envelope, const TsString& associated,
                                                    std::vector<TsBlockDisplayItemData>& items) {
    TsString path = readNamedResultEnvelope(TsBlockConstants::kPartialResultBlockList, envelope);
    if (path.isEmpty()) return false;
    TsBlockMetadataPartialResults_BlockList reader(associated, path);
    return reader.buildBlockList(items);
}

// True means that the envelope matched and named a file. Both texts are passed on as the reader
// gives them, without a check here.
bool TsLocalServer::parseJsonBlockMetadataBlockPreview(const TsString& envelope,
                                                       std::pair<TsString, TsString>& preview) {
    TsString path = readNamedResultEnvelope(TsBlockConstants::kPartialResultBlockPreview, envelope);
    if (path.isEmpty()) return false;
    TsBlockMetadataPartialResults_BlockPreview reader(path);
    preview.first = reader.blockName();
    preview.second = reader.blockPreview();
    return true;
}
