/*
 * Holds the size, resolution and theme of a preview, derives the background colour from the theme
 * on construction and joins the other values into a key text, which can leave the background out
 * because the theme decides it.
 */
#include "tsblock/metadata/preview_parameter.h"

#include "host/pal/platform.h"

namespace {

// The filler byte of colours on this platform, asked once.
bool fillerCleared() {
    static const bool cleared = Morvane::Tessaro::PAL::Platform::getTargetOS() == 3;
    return cleared;
}

}  // namespace

TsBlockPreviewParameter::TsBlockPreviewParameter() : TsBlockPreviewParameter(64, 64, 144, true) {}

TsBlockPreviewParameter::TsBlockPreviewParameter(int width, int height, int dpi, bool darkTheme)
    : m_width(width), m_height(height), m_dpi(dpi), m_darkTheme(darkTheme) {
    m_bkColor = darkTheme ? TsGsColor{0, 0, 0, 255} : TsGsColor{255, 255, 255, 255};
    if (fillerCleared()) m_bkColor.m_filler = 0;
}

TsString TsBlockPreviewParameter::toTsString() const {
    return TsString::format(u"%d_%d_%d_%d", m_dpi, m_width, m_height, m_darkTheme ? 0 : 1);
}
