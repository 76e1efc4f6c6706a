#include "tsblock/module/json_utils.h"

#include "host/base/clock.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/pal/process.h"

#include <dlfcn.h>

#include <cmath>
#include <memory>

bool gDebugLogging = false;

namespace {

// Text files the module reads are small (metadata, results, lists); one far larger is no such file.
constexpr std::size_t kTextFileLimit = std::size_t(256) << 20;

bool parse(const std::string& text, Json::Value& value, bool wholeValue) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    if (wholeValue) builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // The reader throws past its nesting limit (and on memory running out): text it cannot read is
    // no JSON, whatever the reason.
    try {
        return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    } catch (...) {
        return false;
    }
}

bool isFiniteThroughout(const Json::Value& v) {
    if (v.isDouble()) return std::isfinite(v.asDouble());
    if (v.isArray() || v.isObject())
        for (const Json::Value& member : v)
            if (!isFiniteThroughout(member)) return false;
    return true;
}

// A copy in which every number that is not finite is null: JSON has no such numbers, and the
// writer's stand-in (1e+9999) reads back as something else.
Json::Value finiteCopy(const Json::Value& v) {
    if (v.isDouble() && !std::isfinite(v.asDouble())) return Json::Value();
    if (v.isArray()) {
        Json::Value out(Json::arrayValue);
        for (const Json::Value& member : v) out.append(finiteCopy(member));
        return out;
    }
    if (v.isObject()) {
        Json::Value out(Json::objectValue);
        for (auto it = v.begin(); it != v.end(); ++it) out[it.name()] = finiteCopy(*it);
        return out;
    }
    return v;
}

}  // namespace

std::string readTextFile(std::u16string_view path) {
    std::string bytes, result;
    // Only a regular file, and never without a bound.
    if (!tsPalReadFile(TsString(path), bytes, kTextFileLimit)) return result;
    result.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Text mode: a CR LF pair is one line break.
        if (bytes[i] == '\n' || (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) continue;
        result.push_back(bytes[i]);
    }
    return result;
}

bool parseJsonString(const std::string& text, Json::Value& value) { return parse(text, value, false); }

Json::Value readJsonFile(const TsString& path) {
    std::string text = readTextFile(path);
    if (text.empty()) return Json::Value();
    Json::Value value;
    if (!parse(text, value, true)) return Json::Value();
    return value;
}

std::string jsonToString(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    if (isFiniteThroughout(value)) return Json::writeString(builder, value);
    return Json::writeString(builder, finiteCopy(value));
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
