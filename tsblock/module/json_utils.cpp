#include "tsblock/module/json_utils.h"

#include "host/base/clock.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/pal/process.h"

#include <dlfcn.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

bool gDebugLogging = false;

std::string readTextFile(std::u16string_view path) {
    std::string result;
    std::ifstream in(TsString(path).toUtf8());
    if (!in) return result;
    std::string line;
    while (std::getline(in, line)) {
        // Text mode: a CR LF pair is one line break.
        if (!line.empty() && line.back() == '\r' && !in.eof()) line.pop_back();
        result += line;
    }
    return result;
}

bool parseJsonString(const std::string& text, Json::Value& value) {
    std::istringstream in(text);
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::string errors;
    try {
        if (Json::parseFromStream(builder, in, &value, &errors)) return true;
    } catch (const std::exception&) {
        // The library throws past its nesting limit: that text is not a value we read.
    }
    value = Json::Value();
    return false;
}

Json::Value readJsonFile(const TsString& path) {
    std::string text = readTextFile(path);
    if (text.empty()) return Json::Value();
    Json::Value value;
    if (!parseJsonString(text, value)) return Json::Value();
    return value;
}

std::string jsonToString(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

bool writeJsonFile(std::u16string_view path, const Json::Value& value) {
    return tsPalWriteFileAtomic(TsString(path), jsonToString(value));
}

void* getManagedModule() {
    const std::string name = "TsMgd.dll";
    TsString folder = tsPalParentFolder(tsPalExecutablePath());
    std::string besideHost = folder.isEmpty() ? name : tsPalJoin(folder, TsString(name)).toUtf8();
    if (void* loaded = dlopen(besideHost.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        // dlopen counted one more reference; the module stays loaded either way.
        return loaded;
    }
    if (void* handle = dlopen(besideHost.c_str(), RTLD_NOW)) return handle;
    return dlopen(name.c_str(), RTLD_NOW);
}

TsString logTimestamp() {
    TsLocalTime t = tsClockLocalTime();
    return TsString::format(u"[%02d:%02d:%02d:%03d] ", t.hour, t.minute, t.second,
                            static_cast<int>(tsClockTickCount() % 1000));
}

void logLine(const TsString& message) {
    if (!gDebugLogging) return;
    tsutPrintf(u"\n%s%s", logTimestamp(), message);
}
