/*
 * Translates between the console's announcement lines and the JSON that work items receive. A
 * parsed line fills a TsKelAnnouncement, from which the envelope is built, with the file's JSON
 * added when the caller passes it. Parsing reports bad input by returning false.
 */
#include "host/kel/protocol.h"

#include <memory>

namespace {
// Texts of other programs become valid UTF-8 before they go into JSON: what is not UTF-8 is replaced.
std::string validUtf8(std::string_view text) { return TsString(text).toUtf8(); }
}  // namespace

// For "!TSESAPI:onOutputReady(result,/a/b,c.json,True)" the first and last commas give the name
// "result", the value "/a/b,c.json" and inlineJson true. A single comma makes first equal last and
// is refused; out is written only on success.
bool tsKelParseProtocolLine(std::string_view line, TsKelAnnouncement& out) {
    if (line.size() > kTsKelMaxProtocolLine || !line.starts_with(kTsKelOutputReadyPrefix) || !line.ends_with(')'))
        return false;
    std::string_view inner = line.substr(kTsKelOutputReadyPrefix.size());
    inner.remove_suffix(1);
    size_t first = inner.find(',');
    size_t last = inner.rfind(',');
    if (first == std::string_view::npos || first == last) return false;
    std::string_view flag = inner.substr(last + 1);
    if (flag != "True" && flag != "False") return false;
    out.name.assign(inner.substr(0, first));
    out.value.assign(inner.substr(first + 1, last - first - 1));
    out.inlineJson = flag == "True";
    return true;
}

bool tsKelParseJsonText(std::string_view text, Json::Value& out) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = 256;
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // JsonCpp throws when nesting exceeds stackLimit; the catch turns that into false and discards
    // what was parsed so far.
    try {
        return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const std::exception&) {
        out = Json::Value();
        return false;
    }
}

std::string tsKelJsonText(const Json::Value& value) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    return Json::writeString(w, value);
}

std::string tsKelOutputEnvelope(const TsKelAnnouncement& a, const Json::Value* json) {
    Json::Value data(Json::objectValue);
    data["name"] = validUtf8(a.name);
    data["url"] = validUtf8(a.value);
    if (json) data["json"] = *json;
    Json::Value root(Json::objectValue);
    root["data"] = data;
    return tsKelJsonText(root);
}
