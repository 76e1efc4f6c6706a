#pragma once
// One block's preview in a preview job: what to render, and (from a result) the PNG that was written.
// Inside JSON the block name is percent-encoded for seven characters that would break the texts the
// preview commands take apart.

#include "host/base/tsstring.h"

#include <json/json.h>

class TsBlockPreviewInfo {
public:
    TsBlockPreviewInfo() = default;
    TsBlockPreviewInfo(const TsBlockPreviewInfo&) = default;
    TsBlockPreviewInfo(TsBlockPreviewInfo&&) noexcept = default;
    TsBlockPreviewInfo& operator=(const TsBlockPreviewInfo&) = default;
    TsBlockPreviewInfo& operator=(TsBlockPreviewInfo&&) noexcept = default;
    ~TsBlockPreviewInfo() = default;

    // '{', '}', '[', ']', '\'', '"' and ',' (in that order) as "%0123%" and so on: a percent sign,
    // the code point in four decimal digits, a percent sign. Decoding replaces those codes back.
    static TsString encodeSpecialChars(const TsString& text);
    static TsString decodeSpecialChars(const TsString& text);
    // The preview object as JSON text: "BlockName" always, then the other fields that differ
    // from their defaults; the flags as the string "true". A name that holds such a code
    // already decodes to the character: the encoding does not round-trip such names.
    TsString getBlockPreviewInfoJsonStr() const;

    TsString fileName;  // the drawing (from a result)
    TsString blockName;
    int width = 64;
    int height = 64;
    int bkColorRed = 59;
    int bkColorGreen = 68;
    int bkColorBlue = 83;
    bool bUseBlackForWhite = false;
    bool bForTooltip = false;
    TsString pngFilePath;  // the PNG written (from a result)
};

// The same object as a JSON value (the flags as booleans), written compactly and returned as a
// JSON string holding that text.
Json::Value blockPreviewParamsToJson(const TsBlockPreviewInfo& info);
