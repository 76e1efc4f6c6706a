#pragma once
// What the web view's stand-in engine reads from outside: the URL it is asked to load, the page
// it loads (for its title) and the arguments the page's script passes to a bound object.

#include "host/base/tsstring.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

struct TsWebPageLoad {
    std::int64_t status = 0;  // 200 loaded, 404 missing file, 0 failed
    TsString title;           // the page's title, else the URL
};

// Loads "about:blank" or a file URL ("file:///path" or "file://localhost/path", percent-escapes
// decoded, query and fragment ignored). Only a regular file of at most 16 MiB is read.
TsWebPageLoad tsWebLoadUrl(const TsString& url);

// The native path of a file URL, its escapes decoded to bytes; false for any other URL, another
// host, a relative path or an escaped NUL.
bool tsWebFileUrlPath(std::string_view url, std::string& path);

// The text of the page's first title element: character references decoded, white space
// collapsed; empty when there is none. Bytes that are not UTF-8 become replacement characters.
TsString tsWebPageTitle(std::string_view html);

// The arguments of a page's call: strict JSON, an array, at most 1 MiB and nested at most 64
// deep. False with a script error text otherwise.
bool tsWebParseScriptArguments(std::string_view text, Json::Value& arguments, std::string& error);
