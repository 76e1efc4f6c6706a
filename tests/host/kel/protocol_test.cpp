/*
 * Checks how one console line is split into a name, a value and a flag, how that announcement is
 * wrapped in a JSON envelope, and which JSON texts are read at all. The envelope tests parse the
 * built text back with the same reader and compare contents, so spacing and member order do not
 * matter. The table lines and the short refused texts are also saved as fuzz seeds.
 */
#include "host/kel/protocol.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

TEST(ConsoleProtocol, LinesAndTheirParts) {
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        const char* value;
        bool inlineJson;
    };
    // The name ends at the first comma and the flag starts after the last one. In the second row
    // the value therefore keeps its own comma and parentheses: "/a,b)(c,d.json". The flag is
    // matched by case, so "true" is refused, and nothing may stand before the "!" or after the
    // closing parenthesis.
    const Case cases[] = {
        {"!TSESAPI:onOutputReady(BlockList,/t/a.json,False)", true, "BlockList", "/t/a.json", false},
        {"!TSESAPI:onOutputReady(N,/a,b)(c,d.json,True)", true, "N", "/a,b)(c,d.json", true},
        {"!TSESAPI:onOutputReady(N,,True)", true, "N", "", true},
        {"!TSESAPI:onOutputReady(,v,False)", true, "", "v", false},
        {"!TSESAPI:onOutputReady(N,V,true)", false, "", "", false},
        {"!TSESAPI:onOutputReady(N,V)", false, "", "", false},
        {"!TSESAPI:onOutputReady(N,V,True) ", false, "", "", false},
        {"!TSESAPI:onOutputReady(N,V,True", false, "", "", false},
        {"!TSESAPI:somethingElse(N,V,True)", false, "", "", false},
        {"x!TSESAPI:onOutputReady(N,V,True)", false, "", "", false},
        {"", false, "", "", false},
    };
    for (const Case& c : cases) {
        TsKelAnnouncement a;
        EXPECT_EQ(tsKelParseProtocolLine(c.line, a), c.ok) << c.line;
        tsTestSaveFuzzSeed("kel_protocol", c.line);
        if (!c.ok) continue;
        EXPECT_EQ(a.name, c.name);
        EXPECT_EQ(a.value, c.value);
        EXPECT_EQ(a.inlineJson, c.inlineJson);
    }
    // The value alone is as long as the limit, so the text around it takes the line past the limit
    // whatever the constant is.
    std::string tooLong = "!TSESAPI:onOutputReady(N," + std::string(kTsKelMaxProtocolLine, 'v') + ",False)";
    TsKelAnnouncement a;
    EXPECT_FALSE(tsKelParseProtocolLine(tooLong, a));
}

TEST(ConsoleProtocol, EnvelopesAreJsonWhateverTheNamesHold) {
    // The quote, the backslash and the tab each need a JSON escape; the envelope would not parse
    // if one were copied in raw.
    TsKelAnnouncement a{"Na\"me", "/p/T\xC3\xBCr\\x\tz.json", true};
    Json::Value inlined;
    // The reader has to skip a leading UTF-8 byte order mark.
    ASSERT_TRUE(tsKelParseJsonText("\xEF\xBB\xBF{\"k\":[1,2]}", inlined));
    Json::Value back;
    ASSERT_TRUE(tsKelParseJsonText(tsKelOutputEnvelope(a, &inlined), back));
    EXPECT_EQ(back["data"]["name"].asString(), a.name);
    EXPECT_EQ(back["data"]["url"].asString(), a.value);
    EXPECT_EQ(back["data"]["json"]["k"][1].asInt(), 2);
    // The pointer decides whether "json" is present: a.inlineJson is still true here.
    ASSERT_TRUE(tsKelParseJsonText(tsKelOutputEnvelope(a, nullptr), back));
    EXPECT_FALSE(back["data"].isMember("json"));
    // Bytes that are not UTF-8 become replacement characters, not broken JSON.
    TsKelAnnouncement bad{"N", "/p/\xFF\xFE.json", false};
    // Each of the two bad bytes gives its own U+FFFD (EF BF BD), so two of them stand before
    // ".json".
    ASSERT_TRUE(tsKelParseJsonText(tsKelOutputEnvelope(bad, nullptr), back));
    EXPECT_EQ(back["data"]["url"].asString(), "/p/\xEF\xBF\xBD\xEF\xBF\xBD.json");
}

TEST(ConsoleProtocol, OutputJsonTextThatIsNotOneValueIsRefused) {
    Json::Value v;
    for (const char* bad : {"", "not json", "{\"a\":1", "{} {}", "[1] x"}) {
        tsTestSaveFuzzSeed("kel_protocol", bad);
        EXPECT_FALSE(tsKelParseJsonText(bad, v)) << bad;
    }
    EXPECT_FALSE(tsKelParseJsonText(std::string(5000, '['), v)) << "nesting past the bound";
    EXPECT_TRUE(tsKelParseJsonText("/* c */ {\"a\":1}", v));
    EXPECT_TRUE(tsKelParseJsonText("\"just a string\"", v));
}
