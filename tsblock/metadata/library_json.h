#pragma once
// JSON text functions of the block-library area: host text to JSON and JSON to compact host text.

#include "host/base/tsstring.h"

#include <json/json.h>

// The text (as UTF-8) parsed with the JSON reader's default settings; the null value when it is not
// JSON (never an exception, whatever the text: nesting past the reader's limit is not JSON).
Json::Value parseJsonFromTsString(TsString text);
// The value as compact JSON text (no indentation, no line breaks).
TsString jsonToCompactString(Json::Value value);
