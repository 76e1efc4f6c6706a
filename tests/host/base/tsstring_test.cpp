/*
 * Checks a string class that takes in and gives back UTF-8 while counting in UTF-16 units:
 * conversion both ways, comparison without case, cutting and searching, number parsing and
 * printf-style formatting. The tests build their values in place and share no state, so they can
 * run in any order. The larger ones run a table of inputs against exact results.
 */
#include "host/base/tsstring.h"

#include <gtest/gtest.h>

TEST(TsString, Utf8RoundTripKeepsEveryPlane) {
    const std::string samples[] = {"", "plain", "Grüße", "日本語", "emoji \xF0\x9F\x98\x80 end", "a\tb\nc"};
    for (const std::string& s : samples) EXPECT_EQ(TsString(s).toUtf8(), s) << s;
    // Outside the basic plane a character takes two code units: lengths count units.
    EXPECT_EQ(TsString("\xF0\x9F\x98\x80").length(), 2u);
    // Two units although the UTF-8 text has six bytes: length does not count bytes.
    EXPECT_EQ(TsString("日本").length(), 2u);
}

TEST(TsString, BrokenUtf8BecomesReplacementCharacters) {
    // The literal is split because "\xFFb" would be read as one longer hex escape. The bad byte
    // gives one replacement and decoding goes on at b.
    EXPECT_EQ(TsString(std::string("a\xFF" "b")).str(), std::u16string(u"a\uFFFDb"));
    // One replacement for each bad byte, not one for the whole sequence.
    EXPECT_EQ(TsString(std::string("\xE6\x97")).str(), std::u16string(u"\uFFFD\uFFFD"));  // truncated
    EXPECT_EQ(TsString(std::string("\xC0\xAF")).str(), std::u16string(u"\uFFFD\uFFFD"));  // overlong
    // A lone surrogate cannot be written as UTF-8.
    EXPECT_EQ(TsString(std::u16string(u"x\xD800y")).toUtf8(), "x\xEF\xBF\xBDy");
}

TEST(TsString, CaseFoldingOfComparisons) {
    // Letters fold to lower case before comparing, so '_' (0x5F) sorts below "A", which counts as
    // 'a' (0x61). Folding to upper case would turn that result round.
    struct Case {
        const char* a;
        const char* b;
        // The exact return value, not just its sign.
        int expected;
    } cases[] = {
        {"Block", "BLOCK", 0},      {"block", "blocks", -1}, {"Ärger", "ärger", 0},
        {"ΣΙΓΜΑ", "σιγμα", 0},      {"[", "a", -1},          // '[' (0x5B) below 'a' only after folding A-Z
        {"_", "A", -1},             {"Z", "_", 1},           {"", "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TsString(c.a).compareNoCase(TsString(c.b)), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(TsString("Straße").toLower(), TsString("straße"));
    EXPECT_EQ(TsString("ABC").toLower(), TsString("abc"));
}

TEST(TsString, PiecesAndSearches) {
    TsString s(u"  C:\\Blocks\\Door.dwg \t");
    EXPECT_EQ(s.trimmed(), TsString(u"C:\\Blocks\\Door.dwg"));
    TsString p = s.trimmed();
    EXPECT_TRUE(p.endsWithNoCase(u".DWG"));
    EXPECT_FALSE(p.endsWith(u".DWG"));
    EXPECT_EQ(p.right(8), TsString(u"Door.dwg"));
    EXPECT_EQ(p.mid(3, 6), TsString(u"Blocks"));
    // A start beyond the end gives an empty string, not an error.
    EXPECT_EQ(p.mid(100), TsString());
    EXPECT_EQ(p.findNoCase(u"door"), 10u);
    TsString r(u"a&b&c");
    // The replacement itself contains "&". The search must go on behind the inserted text, or it
    // would find its own output again.
    EXPECT_EQ(r.replace(u"&", u"&amp;"), 2u);
    EXPECT_EQ(r, TsString(u"a&amp;b&amp;c"));
    auto parts = TsString(u"a;;b;").split(u';');
    // Empty pieces are kept, also after the last separator: a, empty, b, empty.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[1], TsString());
    EXPECT_EQ(parts[3], TsString());
}

TEST(TsString, NumbersParseWholeTextOnly) {
    long long i = 0;
    double d = 0;
    // Blanks around the number are accepted, but other text after it makes the parse fail.
    EXPECT_TRUE(TsString(u" 42 ").toInt(i));
    EXPECT_EQ(i, 42);
    EXPECT_FALSE(TsString(u"42x").toInt(i));
    EXPECT_FALSE(TsString(u"").toInt(i));
    EXPECT_TRUE(TsString(u"-2.5").toDouble(d));
    EXPECT_EQ(d, -2.5);
    EXPECT_FALSE(TsString(u"2,5").toDouble(d));
}

TEST(TsStringFormat, PrintfConversions) {
    TsString name(u"Türe");
    struct Case {
        // Arguments carry their own type, so %s can print the number 12. Precision counts string
        // units, not UTF-8 bytes: %.2s keeps "Tü", which is three bytes.
        TsString got;
        const char* expected;
    } cases[] = {
        {TsString::format(u"%s", name), "Türe"},
        {TsString::format(u"[%6s|%-6s]", TsString(u"ab"), TsString(u"cd")), "[    ab|cd    ]"},
        {TsString::format(u"%.2s", name), "Tü"},
        {TsString::format(u"%s and %s", "utf8 ü", u"wide"), "utf8 ü and wide"},
        {TsString::format(u"%d %i %u", -5, 7, 8u), "-5 7 8"},
        {TsString::format(u"%02d:%02d:%02d:%03d", 9, 5, 7, 42), "09:05:07:042"},
        {TsString::format(u"%ld %lld %I64d", 1L, 2LL, 3LL), "1 2 3"},
        {TsString::format(u"%x %X %08x", 255, 255u, -1), "ff FF ffffffff"},
        {TsString::format(u"%.3f %g %e", 3.14159, 0.5, 1000.0), "3.142 0.5 1.000000e+03"},
        {TsString::format(u"%c%c", u'x', 'y'), "xy"},
        {TsString::format(u"100%%"), "100%"},
        {TsString::format(u"%*d", 4, 7), "   7"},
        {TsString::format(u"%d %d", 1), "1 "},         // a missing argument prints nothing
        {TsString::format(u"%q", 1), "%q"},            // an unknown conversion prints as it stands
        {TsString::format(u"%s", 12), "12"},
        {TsString::format(u"end %"), "end %"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got.toUtf8(), c.expected);
}

TEST(TsStringFormat, PercentInAnArgumentPrintsLiterally) {
    // Inserted text is not scanned again for conversions, so a "%d" in it cannot use up an
    // argument.
    EXPECT_EQ(TsString::format(u"\n%s%s", TsString(u"[t] "), TsString(u"%d%s")).toUtf8(), "\n[t] %d%s");
}
