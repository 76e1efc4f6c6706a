#pragma once
// JSON text functions of the block-library area: host text to JSON and JSON to compact host text.

#include "host/base/tsstring.h"

#include <json/json.h>

// The text (as UTF-8) parsed with the JSON reader's default settings; the null value when it is not
// JSON (never an exception, whatever the text: nesting past the reader's limit is not JSON).
Json::Value parseJsonFromTsString(TsString text);
// The value as compact JSON text (no indentation, no line breaks).
TsString jsonToCompactString(Json::Value value);

// The value as compact JSON text for a string value of the settings store: '&' written as "&amp;"
// and '"' as "&quot;", so that any text inside reads back unchanged through unescapeRegistryText.
TsString jsonToRegistryText(Json::Value value);
// In place, in one pass: "&amp;" becomes '&' and "&quot;" '"' ("&amp;quot;" gives "&quot;"); any
// other '&' stays.
void unescapeRegistryText(TsString& text);
