#pragma once
// What the palette asks previews to look like: size, resolution, theme and background; its key
// text names the preview entries and files.

#include "host/base/tsstring.h"
#include "host/gs/gs.h"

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
