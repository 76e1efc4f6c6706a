#pragma once
// Colours as a user gives them: by layer, by block, an index of the standard palette, a true colour
// (red, green, blue), or a named colour of a colour book, which is a true colour with the book's
// name and the colour's. The host's colour books are its own small book and the book colours its
// open drawings carry (a drawing knows the colours it uses).

#include "host/base/tsstring.h"

#include <cstdint>

class TsDbDatabase;

class TsCmColor {
public:
    enum Method { kByLayer, kByBlock, kByACI, kByColor };

    TsCmColor() = default;  // by layer
    static TsCmColor byLayer() { return TsCmColor(); }
    static TsCmColor byBlock();
    // 0 gives by block, 256 by layer; another value outside 1 to 255 gives by layer.
    static TsCmColor fromIndex(int index);
    static TsCmColor fromRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // A true colour of a book (the names kept as given).
    static TsCmColor fromBook(std::uint8_t red, std::uint8_t green, std::uint8_t blue, const TsString& bookName,
                              const TsString& colorName);

    Method colorMethod() const { return m_method; }
    bool isByLayer() const { return m_method == kByLayer; }
    bool isByBlock() const { return m_method == kByBlock; }
    bool isByACI() const { return m_method == kByACI; }
    bool isByColor() const { return m_method == kByColor; }
    // 0 by block, 256 by layer, the index, or for a true colour the nearest index of the palette.
    short colorIndex() const;
    // 0xRRGGBB of a true colour or of an index; -1 by layer or by block.
    std::int32_t rgb() const;
    std::uint8_t red() const { return static_cast<std::uint8_t>(m_rgb >> 16); }
    std::uint8_t green() const { return static_cast<std::uint8_t>(m_rgb >> 8); }
    std::uint8_t blue() const { return static_cast<std::uint8_t>(m_rgb); }
    // The names of a book colour; empty for other colours.
    const TsString& bookName() const { return m_book; }
    const TsString& colorName() const { return m_name; }
    bool hasBookName() const { return !m_book.isEmpty() && !m_name.isEmpty(); }
    // As drawing files carry a book colour ("BOOK$COLOR"); empty for other colours.
    TsString bookColorText() const;
    // As a user types it: "BYLAYER", "BYBLOCK", "7", "10,20,30" or "BOOK$COLOR".
    TsString text() const;
    bool operator==(const TsCmColor&) const = default;

private:
    Method m_method = kByLayer;
    short m_index = 256;
    std::int32_t m_rgb = 0;
    TsString m_book, m_name;
};

// 0xRRGGBB of an index of the standard palette (1 to 255); white for any other.
std::int32_t tsCmPaletteRgb(int index);
// The index of the standard palette (1 to 255) nearest to a colour.
short tsCmNearestIndex(std::int32_t rgb);

// Reads a colour as typed: a leading '_' (the global form) is dropped; "BYLAYER", "BYBLOCK" (also
// 256 and 0) when allowMeta; an index 1 to 255 or a basic colour's name ("red" ... "white"); three
// numbers 0 to 255 "r,g,b"; or "book$colour" of a colour book the host knows (db: the drawing whose
// colours count as a book too; null: the working drawing). False, with why, for anything else.
bool tsCmParseColor(const TsString& text, bool allowMeta, TsCmColor& color, TsString* why = nullptr,
                    const TsDbDatabase* db = nullptr);
// The colour of that name in that book (names ignoring case); false when the host knows none.
bool tsCmFindBookColor(const TsString& bookName, const TsString& colorName, TsCmColor& color,
                       const TsDbDatabase* db = nullptr);
