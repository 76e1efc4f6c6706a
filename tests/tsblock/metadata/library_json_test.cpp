/*
 * Puts fixed texts through the JSON text helpers and the preview name encoding and compares whole
 * results, so that a change in spacing or escaping shows at once. The tests share no state and
 * start no host.
 */
#include "tsblock/metadata/library_json.h"
#include "tsblock/metadata/preview_info.h"

#include <gtest/gtest.h>

TEST(LibraryJsonText, ParsesHostTextAndWritesCompactText) {
    Json::Value v = parseJsonFromTsString(u"{ \"Path\" : \"C:\\\\T\u00fcr\", \"n\": [1, 2] }");
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(v["Path"].asString(), "C:\\T\xC3\xBCr");
    EXPECT_EQ(jsonToCompactString(v), TsString(u"{\"Path\":\"C:\\\\T\\u00fcr\",\"n\":[1,2]}"));
    EXPECT_EQ(jsonToCompactString(parseJsonFromTsString(jsonToCompactString(v))), jsonToCompactString(v));
    // Empty, cut, bare-word and deeply nested texts all have to end as a null value, not an
    // exception.
    for (const TsString& bad : {TsString(u""), TsString(u"{\"a\":"), TsString(u"nope"), TsString(std::u16string(5000, u'['))})
        EXPECT_TRUE(parseJsonFromTsString(bad).isNull()) << bad.length();
    EXPECT_EQ(jsonToCompactString(Json::Value("a\"b")), TsString(u"\"a\\\"b\""));
}

TEST(PreviewInfoNames, SevenCharactersArePercentEncodedInJson) {
    EXPECT_EQ(TsBlockPreviewInfo::encodeSpecialChars(u"a,b{c}[d]'e\"f%g"),
              TsString(u"a%0044%b%0123%c%0125%%0091%d%0093%%0039%e%0034%f%g"));
    EXPECT_EQ(TsBlockPreviewInfo::decodeSpecialChars(u"a%0044%b%0123%c%0125%%0091%d%0093%%0039%e%0034%f%g"),
              TsString(u"a,b{c}[d]'e\"f%g"));
    // The percent sign itself is not encoded, so a name that already holds this text encodes to
    // itself and comes back as a comma.
    EXPECT_EQ(TsBlockPreviewInfo::decodeSpecialChars(u"%0044%"), TsString(u",")) << "not reversible for such names";
    TsBlockPreviewInfo info;
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.bkColorRed, 59);
    EXPECT_EQ(info.bkColorGreen, 68);
    EXPECT_EQ(info.bkColorBlue, 83);
}
