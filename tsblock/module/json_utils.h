#pragma once
// JSON, text-file and log helpers. JSON text is UTF-8 as JsonCpp reads and writes it; no other
// character-set conversion is made. Paths are UTF-16.

#include "host/base/tsstring.h"

#include <json/json.h>

#include <string>
#include <string_view>

// The module-wide debug flag: diagnostic lines are printed while it is on.
extern bool gDebugLogging;

// The file's lines joined with nothing between them (line breaks, LF or CR LF, removed); empty
// when the file cannot be read: a regular file only (links followed), of at most 256 MiB.
std::string readTextFile(std::u16string_view path);
// Parses JSON text (comments allowed and dropped); false when it is not JSON. Never throws, also
// not for nesting past the reader's limit.
bool parseJsonString(const std::string& text, Json::Value& value);
// The file's JSON value; null for a missing, empty or unreadable file and for text that is not
// JSON as a whole (a cut file gives null, never a part of the value).
Json::Value readJsonFile(const TsString& path);
// Compact JSON text: one line, no indentation; numbers that are not finite are written as null.
std::string jsonToString(const Json::Value& value);
// Replaces the file's content with the value's compact text, through a temporary file beside it:
// false when any step fails, and the old content then stays whole.
bool writeJsonFile(std::u16string_view path, const Json::Value& value);

// The host's managed module "TsMgd.dll": the one loaded from the executable's folder, else loaded
// from there or by its bare name; null when there is none. Never unloaded here.
void* getManagedModule();

// "[hh:mm:ss:mmm] " from the local time and the tick count's milliseconds.
TsString logTimestamp();
// Prints "\n<timestamp><message>" on the command line while gDebugLogging is on.
void logLine(const TsString& message);
