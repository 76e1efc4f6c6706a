#include "tsblock/metadata/library_json.h"

#include <memory>

Json::Value parseJsonFromTsString(TsString text) {
    std::string utf8 = text.toUtf8();
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    try {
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
