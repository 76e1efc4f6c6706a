/*
 * Measures strings on a grid of equal glyph cells and fills a style from a database's text style
 * table. extents turns the cell count from glyphCount into a width with the size, width factor and
 * tracking held in the style, so values loaded by loadStyleRec or set by hand change later
 * measurements.
 */
#include "host/gi/textstyle.h"

#include "host/db/database.h"
#include "host/db/symtab.h"

#include <algorithm>

TsGiTextStyle::TsGiTextStyle(const TsString& fontName, const TsString& bigFontName, double textSize, double xScale,
                             double obliqueAngle, double trackingPercent, const TsString& styleName, TsDbDatabase* db)
    : m_font(fontName), m_bigFont(bigFontName), m_styleName(styleName), m_textSize(textSize), m_xScale(xScale),
      m_oblique(obliqueAngle), m_tracking(trackingPercent), m_db(db) {}

int TsGiTextStyle::loadStyleRec(TsDbDatabase* db) {
    if (!db) db = m_db;
    if (!db || m_styleName.isEmpty()) return -1;
    TsDbObjectPointer<TsDbSymbolTable> table(db->textStyleTableId(), TsDb::kForRead);
    if (!table) return -1;
    TsDbObjectId id;
    if (table->getAt(m_styleName, id) != Tsro::eOk) return -1;
    TsDbObjectPointer<TsDbTextStyleTableRecord> rec(id, TsDb::kForRead);
    if (!rec) return -1;
    // Nothing is assigned until table, name and record are all found, which is what keeps the old
    // values on failure.
    m_font = rec->fileName();
    m_bigFont = rec->bigFontFileName();
    // A record size of zero or less keeps the present size, as extents would otherwise answer a
    // box without height.
    if (rec->textSize() > 0) m_textSize = rec->textSize();
    m_xScale = rec->xScale();
    m_oblique = rec->obliquingAngle();
    m_db = db;
    return 0;
}

int TsGiTextStyle::glyphCount(const TsString& text, int length, bool raw, bool penups) {
    size_t n = text.length();
    if (length >= 0) n = std::min(n, static_cast<size_t>(length));
    int glyphs = 0, trailingBlanks = 0;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = text[i];
        // Testing against n, not the full length, leaves a sequence cut by the limit unread: "%%d"
        // limited to 2 counts as two plain glyphs.
        if (!raw && c == u'%' && i + 2 < n && text[i + 1] == u'%') {
            char16_t k = text[i + 2];
            char16_t lower = (k >= u'A' && k <= u'Z') ? static_cast<char16_t>(k + 32) : k;
            if (lower == u'o' || lower == u'u' || lower == u'k') {
                i += 2;  // a toggle takes no room
                continue;
            }
            if (lower == u'd' || lower == u'p' || lower == u'c' || k == u'%') {
                i += 2;
                ++glyphs;
                trailingBlanks = 0;
                continue;
            }
            if (k >= u'0' && k <= u'9') {  // "%%nnn": the character of that code
                i += 2;
                // At most three digits belong to the code: "%%0654" takes 065 as one glyph and
                // leaves the 4 as another.
                for (int digits = 1; digits < 3 && i + 1 < n && text[i + 1] >= u'0' && text[i + 1] <= u'9'; ++digits) ++i;
                ++glyphs;
                trailingBlanks = 0;
                continue;
            }
        }
        ++glyphs;
        trailingBlanks = c == u' ' ? trailingBlanks + 1 : 0;
    }
    // Toggles do not end a run of blanks, so without penups "A %%u" counts 1.
    return penups ? glyphs : glyphs - trailingBlanks;
}

TsGePoint2d TsGiTextStyle::extents(const TsString& text, bool penups, int length, bool raw,
                                   const TsGiWorldDraw*) const {
    int glyphs = glyphCount(text, length, raw, penups);
    // At size 7 and width factor 1 the cell is 6 wide: three glyphs take 18 at tracking 1 and 24
    // at tracking 1.5.
    double cell = m_textSize * m_xScale * kTsGiGlyphAdvance;
    // Tracking spreads the glyphs apart; the last one ends at its own cell.
    double width = glyphs > 0 ? cell * (1.0 + (glyphs - 1) * m_tracking) : 0.0;
    return TsGePoint2d(width, m_textSize);
}
