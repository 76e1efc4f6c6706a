/*
 * Converts between host strings and JSON values through UTF-8, and escapes compact JSON for the
 * settings store; the functions keep no state between calls.
 */
#include "tsblock/metadata/library_json.h"

#include <memory>

Json::Value parseJsonFromTsString(TsString text) {
    std::string utf8 = text.toUtf8();
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    try {
        // A failed parse may leave part of the value filled in, so a fresh null is returned
        // instead. The valid text "null" gives the same result, so callers testing isNull() cannot
        // tell the two apart.
        if (!reader->parse(utf8.data(), utf8.data() + utf8.size(), &value, &errors)) return Json::Value();
    } catch (const std::exception&) {
        return Json::Value();
    }
    return value;
}

TsString jsonToCompactString(Json::Value value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return TsString(Json::writeString(builder, value));
}

TsString jsonToRegistryText(Json::Value value) {
    const TsString compact = jsonToCompactString(std::move(value));
    std::u16string text;
    text.reserve(compact.length());
    for (char16_t c : compact.str()) {
        // The ampersand must be escaped as well, or text that already held an entity would be
        // changed on reading back.
        if (c == u'&') text += u"&amp;";
        else if (c == u'"') text += u"&quot;";
        else text += c;
    }
    return TsString(std::move(text));
}

void unescapeRegistryText(TsString& text) {
    static constexpr std::u16string_view kAmp = u"&amp;", kQuot = u"&quot;";
    // This view points into the caller's string, so the result is built separately and assigned
    // only after the last read.
    const std::u16string_view in = text.str();
    std::u16string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        if (in.substr(i, kAmp.size()) == kAmp) {
            out += u'&';
            i += kAmp.size();
        } else if (in.substr(i, kQuot.size()) == kQuot) {
            out += u'"';
            i += kQuot.size();
        } else {
            out += in[i++];
        }
    }
    text = TsString(std::move(out));
}
