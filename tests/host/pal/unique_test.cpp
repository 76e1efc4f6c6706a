/*
 * Checks random GUID text and unique paths made by filling the '%' places of a model's file name.
 * Both tests match the form by regular expression and require repeated calls to differ. The path
 * test then looks at the disk, because a returned path stands for a file already created and an
 * empty one for a failure.
 */
#include "host/pal/fs.h"
#include "host/pal/unique.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>

TEST(GuidText, IsUpperCaseHexInGroupsOfEightFourFourFourTwelve) {
    std::set<std::string> seen;
    // The literal 4 and the [89AB] are the version and variant digits of a random UUID;
    // regex_match must fit the whole text, so surrounding braces would fail.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    for (int i = 0; i < 200; ++i) {
        std::string g = tsPalNewGuidText().toUtf8();
        EXPECT_TRUE(std::regex_match(g, form)) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(UniquePath, ReplacesEachPercentOfTheNameAndCreatesTheFileExclusively) {
    std::string folder = tsTestMakeFolder("unique");
    TsString model = TsString(folder) + u"/%%%%-%%%%_BlockList.json";
    TsString a = tsPalMakeUniquePath(model);
    TsString b = tsPalMakeUniquePath(model);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::regex_match(tsPalFileName(a).toUtf8(), std::regex("[0-9a-f]{4}-[0-9a-f]{4}_BlockList\\.json")))
        << a;
    // lstat reports a link as a link, so the S_ISREG check below also rules one out.
    struct stat st;
    ASSERT_EQ(lstat(tsPalNativePath(a).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // '%' of the folder stays as it is; a model without '%' names one file, once.
    std::string pct = tsTestMakeFolder("50%");
    TsString fixed = tsPalMakeUniquePath(TsString(pct) + u"/fixed.json");
    EXPECT_EQ(fixed, TsString(pct + "/fixed.json"));
    // The call above left fixed.json on disk and there is no '%' to vary, so the name is taken.
    EXPECT_TRUE(tsPalMakeUniquePath(TsString(pct) + u"/fixed.json").isEmpty());
    // A link planted at the name is not followed.
    ASSERT_EQ(symlink((folder + "/target").c_str(), (pct + "/link.json").c_str()), 0);
    EXPECT_TRUE(tsPalMakeUniquePath(TsString(pct) + u"/link.json").isEmpty());
    EXPECT_FALSE(tsPalExists(TsString(folder + "/target")));
    EXPECT_TRUE(tsPalMakeUniquePath(u"/no/such/folder/%%%%.json").isEmpty());
}
