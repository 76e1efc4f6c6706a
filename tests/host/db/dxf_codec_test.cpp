// Texts of drawing files: the code page an older file names decides how its bytes read, every
// byte read is written back as it was, and what a code page lacks travels as an escape.

#include "host/db/dxf/dxfcodec.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {
// A fuzz seed: the first byte picks the code page, the rest are the bytes of a text.
void seed(int page, const std::string& bytes) { tsTestSaveFuzzSeed("dxf_codepage", std::string(1, static_cast<char>(page)) + bytes); }
}  // namespace

TEST(DxfCodec, CodePagesDecodeAndEncodeWhatTheyHold) {
    struct Case {
        const char* version;
        const char* page;
        std::string bytes;
        std::u16string text;
        int seedPage;
    } cases[] = {
        {"AC1015", "ANSI_1251", "\xC4\xE2\xE5\xF0\xFC", u"\u0414\u0432\u0435\u0440\u044c", 1},
        {"AC1015", "ANSI_1252", "T\xFCr \x80", u"T\u00fcr \u20ac", 0},
        {"AC1015", "ansi_1250", "\x8A", u"\u0160", 2},
        {"AC1015", "ANSI_9999", "caf\xE9", u"caf\u00e9", 3},  // a page this system lacks reads as 1252
        {"AC1032", "ANSI_1251", "\xD0\x94\xD0\xB2", u"\u0414\u0432", 4},  // from R2007 on, UTF-8
        {"AC1032", "ANSI_1252", "bad \xFF byte", u"bad \xDCFF byte", 4},   // a byte that is no UTF-8 is kept
        {"AC1015", "ANSI_1252", "escaped \\U+0414!", u"escaped \u0414!", 0},
        {"AC1015", "ANSI_932", "\x82\xA0", u"\u3042", 5},  // two bytes, one character
    };
    for (const Case& c : cases) {
        seed(c.seedPage, c.bytes);
        TsDbDxf::TextCodec codec(c.version, c.page);
        TsString text = codec.decode(c.bytes);
        EXPECT_EQ(text.str(), c.text) << c.page << " " << c.bytes;
        // What was read is written back as it was (an escape decodes to what the page can hold).
        std::string again = codec.encode(text);
        if (c.bytes.find("\\U+") == std::string::npos) {
            EXPECT_EQ(again, c.bytes) << c.page;
        }
        EXPECT_EQ(codec.encodeFromKept(codec.decodeToKept(c.bytes)), again) << c.page;
    }
    // Found by fuzzing: a lone byte of a page of two-byte characters, before a character that page
    // writes otherwise than it was read, reads back the same (it is written escaped).
    for (auto [page, bytes] : {std::pair<const char*, std::string>{"ANSI_932", "d4\\\\\\x12\x9b\x12\xee\xed\xed\xed\xed\xaa\xa3\xcd\xa3\x80"},
                               {"ANSI_1252", "\\U+DCE9 \xe9"}, {"UTF-8", "a\\U+dada.f"},
                               {"ANSI_1252", "0\\U+000a\xff"},
                               // a character the page writes by a byte sequence that reads as another
                               {"ANSI_932", "\\U+00AC"}}) {
        seed(5, bytes);
        TsDbDxf::TextCodec codec(std::string(page) == "UTF-8" ? "AC1032" : "AC1015", page);
        TsString text = codec.decode(bytes);
        EXPECT_EQ(codec.decode(codec.encode(text)), text) << page;
    }
    // What a page lacks is escaped, and so are line ends, which no group value holds.
    TsDbDxf::TextCodec cp1252("AC1015", "ANSI_1252");
    EXPECT_EQ(cp1252.encode(TsString(u"\u0414 a\nb\rc")), "\\U+0414 a\\U+000Ab\\U+000Dc");
    EXPECT_EQ(cp1252.decode(cp1252.encode(TsString(u"a\nb"))), TsString(u"a\nb"));
    EXPECT_EQ(cp1252.decode("\\U+0414"), TsString(u"\u0414"));
    TsDbDxf::TextCodec utf8("AC1032", "ANSI_1252");
    EXPECT_EQ(utf8.encode(TsString(u"\u0414\u0001")), "\xD0\x94\x01");
}
