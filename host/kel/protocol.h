#pragma once
// The console protocol. A console command that has written an output announces it with one line on
// descriptor 3, "!TSESAPI:onOutputReady(NAME,VALUE,FLAG)", and waits for a continue token on its
// standard input. NAME runs to the first comma and FLAG ("True" or "False") follows the last, so
// VALUE may hold commas and parentheses. The engine hands the item an output envelope.

#include "host/base/tsstring.h"

#include <json/json.h>

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::string_view kTsKelProtocolPrefix = "!TSESAPI:";
inline constexpr std::string_view kTsKelOutputReadyPrefix = "!TSESAPI:onOutputReady(";
// A protocol line longer than this fails the job.
inline constexpr std::size_t kTsKelMaxProtocolLine = 64 * 1024;
// An output announced with True is inlined when its file is at most this long.
inline constexpr std::size_t kTsKelMaxInlineJson = std::size_t(16) << 20;
// What the engine types at the console's prompt after each announcement.
inline constexpr std::string_view kTsKelContinueToken = "CONTINUE";

struct TsKelAnnouncement {
    std::string name;
    std::string value;
    bool inlineJson = false;  // FLAG was True
};

// One line without its line feed. False for anything but a whole announcement.
bool tsKelParseProtocolLine(std::string_view line, TsKelAnnouncement& out);

// Parses JSON output text: a leading byte-order mark is skipped, comments are dropped, nesting is
// bounded; false (never an exception) for anything that is not one JSON value.
bool tsKelParseJsonText(std::string_view text, Json::Value& out);

// The envelope {"data":{"name":N,"url":V[,"json":J]}} as compact UTF-8 text.
std::string tsKelOutputEnvelope(const TsKelAnnouncement& a, const Json::Value* json);

// Compact UTF-8 JSON text of a value, as every JSON line of the engine is written.
std::string tsKelJsonText(const Json::Value& value);
