/*
 * Checks the two text forms of a block preview: the key made from dpi, size and theme, and the
 * JSON that describes a block to be drawn. Names pass through an encoding of special characters
 * before they enter the JSON, so reading one back takes a JSON parse first and the decoding
 * second. Both JSON writers run on the same object and leave out fields that hold their defaults,
 * but they differ in how they write booleans.
 */
#include "tsblock/metadata/preview_parameter.h"
#include "tsblock/metadata/preview_info.h"

#include "host/pal/platform.h"
#include "tsblock/module/json_utils.h"

#include <gtest/gtest.h>

TEST(PreviewParameter, KeysAndColoursOfBothThemes) {
    TsBlockPreviewParameter byDefault;
    // The last part of the key is the theme, turned round: a dark preview ends in 0 and a light
    // one in 1. The default is dark, 144 dpi and 64 by 64, hence 144_64_64_0.
    EXPECT_EQ(byDefault.toTsString(), TsString(u"144_64_64_0"));
    EXPECT_EQ(byDefault.width(), 64);
    EXPECT_EQ(byDefault.dpi(), 144);
    EXPECT_TRUE(byDefault.darkTheme());
    TsBlockPreviewParameter light(64, 64, 144, false), big(256, 128, 96, false), dark(32, 48, 72, true);
    EXPECT_EQ(light.toTsString(), TsString(u"144_64_64_1"));
    EXPECT_EQ(big.toTsString(), TsString(u"96_256_128_1"));  // dpi first, then width and height
    EXPECT_EQ(dark.toTsString(), TsString(u"72_32_48_0"));
    struct {
        const TsBlockPreviewParameter& p;
        std::uint8_t rgb;
    } colours[] = {{byDefault, 0}, {light, 255}, {dark, 0}};
    for (auto& c : colours) {
        TsGsColor k = c.p.bkColor();
        EXPECT_EQ(k.m_red, c.rgb);
        EXPECT_EQ(k.m_green, c.rgb);
        EXPECT_EQ(k.m_blue, c.rgb);
        EXPECT_EQ(k.m_filler, 0) << "this host's target system clears the filler";
    }
    TsBlockPreviewParameter copy = big;
    EXPECT_EQ(copy.toTsString(), big.toTsString());
    copy = byDefault;
    EXPECT_EQ(copy.toTsString(), byDefault.toTsString());
}

TEST(PreviewInfo, TheSevenCharactersAreEncodedEachEveryTime) {
    struct {
        const char16_t* plain;
        const char16_t* encoded;
    } cases[] = {
        {u"A", u"A"},
        {u"a,b", u"a%0044%b"},
        {u"{x}[y]", u"%0123%x%0125%%0091%y%0093%"},
        {u"it's \"q\"", u"it%0039%s %0034%q%0034%"},
        {u",,", u"%0044%%0044%"},
        {u"100%", u"100%"},
        {u"T\u00fcr \u65e5", u"T\u00fcr \u65e5"},
    };
    // Each pair is checked in both directions. A code is the character's decimal number in four
    // digits between percent signs, so a comma, number 44, becomes %0044%. The percent sign itself
    // is left alone, which is why 100% passes unchanged and why a name that already holds %0044%
    // decodes to a comma.
    for (auto& c : cases) {
        EXPECT_EQ(TsBlockPreviewInfo::encodeSpecialChars(c.plain), TsString(c.encoded)) << TsString(c.plain);
        EXPECT_EQ(TsBlockPreviewInfo::decodeSpecialChars(c.encoded), TsString(c.plain)) << TsString(c.plain);
    }
    // A name holding a code already is not given back as it was.
    EXPECT_EQ(TsBlockPreviewInfo::decodeSpecialChars(TsBlockPreviewInfo::encodeSpecialChars(u"x%0044%")),
              TsString(u"x,"));
}

TEST(PreviewInfo, BothWritersWriteWhatDiffersFromTheDefaults) {
    TsBlockPreviewInfo a;
    a.blockName = u"A";
    EXPECT_EQ(a.getBlockPreviewInfoJsonStr(), TsString(u"{\"BlockName\":\"A\"}"));
    EXPECT_EQ(blockPreviewParamsToJson(a).asString(), "{\"BlockName\":\"A\"}");
    // Set to their defaults, they are still left out.
    a.width = 64;
    a.bkColorRed = 59;
    // Both paths now differ from their empty start, yet this writer puts neither into its text.
    a.fileName = u"/d/x.dwg";
    a.pngFilePath = u"/d/x.png";
    EXPECT_EQ(a.getBlockPreviewInfoJsonStr(), TsString(u"{\"BlockName\":\"A\"}"));

    TsBlockPreviewInfo all;
    all.blockName = u"a,b";
    all.width = 128;
    all.height = 32;
    all.bkColorRed = 255;
    all.bkColorGreen = 0;
    all.bkColorBlue = -1;
    all.bUseBlackForWhite = true;
    all.bForTooltip = true;
    // Numbers stand bare here, but booleans are written as the quoted text "true".
    EXPECT_EQ(all.getBlockPreviewInfoJsonStr(),
              TsString(u"{\"BlockName\":\"a%0044%b\",\"width\":128,\"height\":32,\"bkColorRed\":255,\"bkColorGreen\":0,"
                       u"\"bkColorBlue\":-1,\"bUseBlackForWhite\":\"true\",\"bForTooltip\":\"true\"}"));
    Json::Value value = blockPreviewParamsToJson(all);
    // The value is a string whose content is itself JSON, so it needs a second parse before its
    // members can be read.
    ASSERT_TRUE(value.isString());
    Json::Value object;
    ASSERT_TRUE(parseJsonString(value.asString(), object));
    EXPECT_EQ(object["BlockName"].asString(), "a%0044%b");
    EXPECT_EQ(object["width"].asInt(), 128);
    EXPECT_EQ(object["bkColorBlue"].asInt(), -1);
    // Unlike the text form above, this writer gives a real JSON boolean.
    EXPECT_TRUE(object["bUseBlackForWhite"].isBool() && object["bUseBlackForWhite"].asBool());
    EXPECT_TRUE(object["bForTooltip"].isBool());
    EXPECT_FALSE(object.isMember("FileName"));
    EXPECT_FALSE(object.isMember("PngFilePath"));
}

TEST(PreviewInfo, ANameWithBackslashesQuotesAndControlsReadsBackFromBothForms) {
    const TsString names[] = {u"back\\slash", u"say \"hi\"", u"tab\there", u"line\nbreak", u"bell\x07", u"\\\"\x01,{}",
                              u"T\u00fcr"};
    for (const TsString& name : names) {
        TsBlockPreviewInfo info;
        info.blockName = name;
        info.width = 100;
        Json::Value fromText, fromValue;
        ASSERT_TRUE(parseJsonString(info.getBlockPreviewInfoJsonStr().toUtf8(), fromText)) << name;
        ASSERT_TRUE(parseJsonString(blockPreviewParamsToJson(info).asString(), fromValue)) << name;
        // Parsing has already undone the JSON escapes for backslash, tab and newline; decoding
        // then restores quotes, commas and braces. Both forms must yield the same name.
        for (const Json::Value* read : {&fromText, &fromValue}) {
            EXPECT_EQ(TsBlockPreviewInfo::decodeSpecialChars(TsString((*read)["BlockName"].asString())), name);
            EXPECT_EQ((*read)["width"].asInt(), 100);
        }
    }
}
