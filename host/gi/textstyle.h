#pragma once
// The text style of the text primitive: font, size, width factor, obliquing and tracking, with the
// extents query that places and boxes a text.
//
// The host has no font files: every font is measured as one fixed-pitch font whose glyph cell is
// kTsGiGlyphAdvance of the text size wide and the text size high, without descenders. Widths,
// obliquing and tracking act on that cell as they would on any font.

#include "host/ge/vector.h"
#include "host/base/tsstring.h"

#include <cstdint>

class TsDbDatabase;
class TsGiWorldDraw;

constexpr double kTsGiGlyphAdvance = 6.0 / 7.0;

class TsGiTextStyle {
public:
    TsGiTextStyle() = default;
    // A style from its font and sizes; a database is only needed to look up a style by name.
    TsGiTextStyle(const TsString& fontName, const TsString& bigFontName, double textSize, double xScale,
                  double obliqueAngle, double trackingPercent = 1.0, const TsString& styleName = TsString(),
                  TsDbDatabase* db = nullptr);
    virtual ~TsGiTextStyle() = default;

    // Fills the style from the text style record of its name in the database (the database the
    // style was made with when db is null). 0 when it loaded, -1 when there is no such record, or
    // no name or database to look it up in (the style keeps what it had).
    virtual int loadStyleRec(TsDbDatabase* db);

    // The width and height a string takes in this style. With penups false the trailing blanks
    // count for nothing; length limits the string to its first characters (a negative length
    // takes it whole); raw false reads the control sequences "%%d", "%%p", "%%c" (one glyph each),
    // "%%%" (a percent sign) and "%%o", "%%u", "%%k" (toggles that take no room).
    // The draw context is not needed by the fixed-pitch measure.
    TsGePoint2d extents(const TsString& text, bool penups, int length, bool raw,
                        const TsGiWorldDraw* draw = nullptr) const;
    // How many glyph cells the string takes, by the rules above.
    static int glyphCount(const TsString& text, int length, bool raw, bool penups);

    const TsString& fileName() const { return m_font; }
    const TsString& bigFontFileName() const { return m_bigFont; }
    const TsString& styleName() const { return m_styleName; }
    double textSize() const { return m_textSize; }
    double xScale() const { return m_xScale; }
    double obliquingAngle() const { return m_oblique; }
    double trackingPercent() const { return m_tracking; }
    TsDbDatabase* database() const { return m_db; }
    void setFileName(const TsString& f) { m_font = f; }
    void setBigFontFileName(const TsString& f) { m_bigFont = f; }
    void setStyleName(const TsString& n) { m_styleName = n; }
    void setTextSize(double h) { m_textSize = h; }
    void setXScale(double f) { m_xScale = f; }
    void setObliquingAngle(double a) { m_oblique = a; }
    void setTrackingPercent(double t) { m_tracking = t; }

private:
    TsString m_font = u"txt", m_bigFont, m_styleName;
    double m_textSize = 1.0, m_xScale = 1.0, m_oblique = 0.0, m_tracking = 1.0;
    TsDbDatabase* m_db = nullptr;
};
