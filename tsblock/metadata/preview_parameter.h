#pragma once
// What a block preview looks like: the palette's request (size, resolution, theme, background),
// whose key text names the preview entries and files, and one block's preview in a preview job,
// written as JSON for the console preview commands.

#include "host/base/tsstring.h"
#include "host/gs/gs.h"

#include <json/json.h>

class TsBlockPreviewParameter {
public:
    // 64 x 64 at 144 dpi, dark: black.
    TsBlockPreviewParameter();
    // Light previews are on white, dark ones on black.
    TsBlockPreviewParameter(int width, int height, int dpi, bool darkTheme);
    TsBlockPreviewParameter(const TsBlockPreviewParameter&) = default;
    TsBlockPreviewParameter& operator=(const TsBlockPreviewParameter&) = default;
    virtual ~TsBlockPreviewParameter() = default;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int dpi() const { return m_dpi; }
    bool darkTheme() const { return m_darkTheme; }
    TsGsColor bkColor() const { return m_bkColor; }
    // "dpi_width_height_theme", the theme 0 for dark and 1 for light: "144_64_64_0".
    TsString toTsString() const;

private:
    int m_width, m_height, m_dpi;
    bool m_darkTheme;
    TsGsColor m_bkColor;
};

class TsBlockPreviewInfo {
public:
    TsString fileName;  // the drawing, filled from a result
    TsString blockName;  // plain text; percent-encoded only inside JSON
    int width = 64;
    int height = 64;
    int bkColorRed = 59;
    int bkColorGreen = 68;
    int bkColorBlue = 83;
    bool bUseBlackForWhite = false;
    bool bForTooltip = false;
    TsString pngFilePath;  // the PNG the preview command wrote, filled from a result

    // The seven characters that would break the preview commands' input ({ } [ ] ' " ,) as
    // "%dddd%" of their code points, and back. A name that holds such a code already decodes to
    // the character: the encoding does not round-trip such names.
    static TsString encodeSpecialChars(const TsString& text);
    static TsString decodeSpecialChars(const TsString& text);
    // The preview object as JSON text: "BlockName" always, then the other fields that differ
    // from their defaults; the flags as the string "true".
    TsString getBlockPreviewInfoJsonStr() const;
};

// The same object as a JSON value (the flags as booleans), written compactly and returned as a
// JSON string holding that text.
Json::Value blockPreviewParamsToJson(const TsBlockPreviewInfo& info);
