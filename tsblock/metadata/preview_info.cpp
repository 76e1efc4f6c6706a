/*
 * Turns the description of one block preview into JSON in two shapes: a text assembled by hand,
 * and a JSON string value that wraps the compact text of an object. Both encode the block name
 * first and leave out a number that equals its default. Those defaults are repeated here as
 * literals and have to match the member initialisers of TsBlockPreviewInfo, or a reader would
 * assume another value for a missing field.
 */
#include "tsblock/metadata/preview_info.h"

#include "tsblock/module/json_utils.h"

namespace {

// The codes consist of percent signs and digits, none of which is in this list, so a later pass of
// the encoding loop never touches a code written by an earlier one.
constexpr char16_t kSpecialChars[] = {u'{', u'}', u'[', u']', u'\'', u'"', u','};

// The doubled percent signs print as single ones: u',' is 44 and gives "%0044%".
TsString codeOf(char16_t c) { return TsString::format(u"%%%04d%%", static_cast<int>(c)); }

TsString encodeSpecialChar(TsString text, char16_t c) {
    text.replace(TsString(1, c), codeOf(c));
    return text;
}

TsString decodeSpecialChar(TsString text, char16_t c) {
    text.replace(codeOf(c), TsString(1, c));
    return text;
}

// A text as the inside of a JSON string: the backslash and control characters escaped, as JSON
// asks (the double quotation mark never reaches here: it is encoded).
TsString jsonStringBody(const TsString& text) {
    TsString out;
    for (char16_t c : text.str()) {
        switch (c) {
        case u'\\': out += u"\\\\"; break;
        case u'"': out += u"\\\""; break;
        case u'\b': out += u"\\b"; break;
        case u'\f': out += u"\\f"; break;
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        case u'\t': out += u"\\t"; break;
        default:
            if (c < 0x20) out += TsString::format(u"\\u%04x", static_cast<unsigned>(c));
            else out += c;
        }
    }
    return out;
}

}  // namespace

TsString TsBlockPreviewInfo::encodeSpecialChars(const TsString& text) {
    TsString out = text;
    for (char16_t c : kSpecialChars) out = encodeSpecialChar(out, c);
    return out;
}

TsString TsBlockPreviewInfo::decodeSpecialChars(const TsString& text) {
    TsString out = text;
    for (char16_t c : kSpecialChars) out = decodeSpecialChar(out, c);
    return out;
}

TsString TsBlockPreviewInfo::getBlockPreviewInfoJsonStr() const {
    TsString s = u"{\"BlockName\":\"" + jsonStringBody(encodeSpecialChars(blockName)) + u"\"";
    // With the width at 64 nothing is added; with 128 the text grows by ,"width":128.
    auto number = [&](const char16_t* key, int value, int byDefault) {
        if (value != byDefault) s += TsString::format(u",\"%s\":%-d", key, value);
    };
    number(u"width", width, 64);
    number(u"height", height, 64);
    number(u"bkColorRed", bkColorRed, 59);
    number(u"bkColorGreen", bkColorGreen, 68);
    number(u"bkColorBlue", bkColorBlue, 83);
    if (bUseBlackForWhite) s += u",\"bUseBlackForWhite\":\"true\"";
    if (bForTooltip) s += u",\"bForTooltip\":\"true\"";
    return s + u"}";
}

Json::Value blockPreviewParamsToJson(const TsBlockPreviewInfo& info) {
    Json::Value o(Json::objectValue);
    o["BlockName"] = TsBlockPreviewInfo::encodeSpecialChars(info.blockName).toUtf8();
    auto number = [&](const char* key, int value, int byDefault) {
        if (value != byDefault) o[key] = value;
    };
    number("width", info.width, 64);
    number("height", info.height, 64);
    number("bkColorRed", info.bkColorRed, 59);
    number("bkColorGreen", info.bkColorGreen, 68);
    number("bkColorBlue", info.bkColorBlue, 83);
    if (info.bUseBlackForWhite) o["bUseBlackForWhite"] = true;
    if (info.bForTooltip) o["bForTooltip"] = true;
    // The object's text becomes a string value, so writing an array that holds it escapes its
    // quotation marks, and the receiver has to parse twice.
    return Json::Value(jsonToString(o));
}
