// The file-time cache: times at the platform's full resolution, and the caching scopes.

#include "host/pal/fs.h"
#include "tests/support/test_env.h"
#include "tsblock/content/file_mod_time.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kT0 = 1'700'000'000 * kSecond;

TsString makeFile(const std::string& name, std::int64_t time) {
    static std::string folder = tsTestMakeFolder("times");
    std::string path = folder + "/" + name;
    tsTestWriteFile(path, "x");
    EXPECT_TRUE(tsPalSetFileWriteTime(TsString(path), time));
    return TsString(path);
}

}  // namespace

TEST(FileModTime, WithoutAScopeEveryQueryReadsTheFile) {
    TsString f = makeFile("a.dwg", kT0);
    EXPECT_EQ(TsFileModTime::getFileModifyTime(f), kT0);
    // A rewrite within the same second is still a change.
    tsPalSetFileWriteTime(f, kT0 + 250'000'000);
    EXPECT_EQ(TsFileModTime::getFileModifyTime(f), kT0 + 250'000'000);
    EXPECT_FALSE(TsFileModTimeCacheEnabler::isFileModTimeCacheEnabled());
    // Setting a time outside a scope does nothing.
    TsFileModTime::setFileModifyTime(f, 42);
    EXPECT_EQ(TsFileModTime::getFileModifyTime(f), kT0 + 250'000'000);
    EXPECT_EQ(TsFileModTime::getFileModifyTime(u"/no/such/file.dwg"), 0);
}

TEST(FileModTime, AScopeServesTheFirstTimeUntilItEnds) {
    TsString f = makeFile("b.dwg", kT0);
    TsString missing = f + u".missing";
    {
        TsFileModTimeCacheEnabler scope;
        EXPECT_TRUE(TsFileModTimeCacheEnabler::isFileModTimeCacheEnabled());
        EXPECT_EQ(TsFileModTime::getFileModifyTime(f), kT0);
        tsPalSetFileWriteTime(f, kT0 + kSecond);
        EXPECT_EQ(TsFileModTime::getFileModifyTime(f), kT0);
        // A missing file reads as 0, and stays 0 in the scope after it appears.
        EXPECT_EQ(TsFileModTime::getFileModifyTime(missing), 0);
        tsTestWriteFile(missing.toUtf8(), "y");
        EXPECT_EQ(TsFileModTime::getFileModifyTime(missing), 0);
        // A time set in the scope is served without reading the file.
        TsFileModTime::setFileModifyTime(missing, 7);
        EXPECT_EQ(TsFileModTime::getFileModifyTime(missing), 7);
    }
    EXPECT_FALSE(TsFileModTimeCacheEnabler::isFileModTimeCacheEnabled());
    EXPECT_EQ(TsFileModTime::getFileModifyTime(f), kT0 + kSecond);
    EXPECT_NE(TsFileModTime::getFileModifyTime(missing), 0);
}

TEST(FileModTime, KeysAreThePathsExactlyAsGiven) {
    TsString f = makeFile("Case.dwg", kT0);
    TsString upper = f.left(f.length() - 8) + u"CASE.DWG";
    tsTestWriteFile(upper.toUtf8(), "z");
    tsPalSetFileWriteTime(upper, kT0 + 5);
    TsFileModTimeCacheEnabler scope;
    EXPECT_EQ(TsFileModTime::getFileModifyTime(f), kT0);
    EXPECT_EQ(TsFileModTime::getFileModifyTime(upper), kT0 + 5);
    // Both are cached under their own path.
    tsPalSetFileWriteTime(f, 1);
    tsPalSetFileWriteTime(upper, 2);
    EXPECT_EQ(TsFileModTime::getFileModifyTime(f), kT0);
    EXPECT_EQ(TsFileModTime::getFileModifyTime(upper), kT0 + 5);
}

TEST(FileModTime, ScopesNest) {
    TsString f = makeFile("c.dwg", kT0);
    auto outer = std::make_unique<TsFileModTimeCacheEnabler>();
    EXPECT_EQ(TsFileModTime::getFileModifyTime(f), kT0);
    {
        TsFileModTimeCacheEnabler inner;
        TsFileModTimeCacheEnabler copy(inner);  // copies keep the saved flag
        tsPalSetFileWriteTime(f, kT0 + 3);
        EXPECT_EQ(TsFileModTime::getFileModifyTime(f), kT0);
    }
    // The inner scope neither cleared the cache nor ended caching.
    EXPECT_TRUE(TsFileModTimeCacheEnabler::isFileModTimeCacheEnabled());
    EXPECT_EQ(TsFileModTime::getFileModifyTime(f), kT0);
    outer.reset();
    EXPECT_FALSE(TsFileModTimeCacheEnabler::isFileModTimeCacheEnabled());
    EXPECT_EQ(TsFileModTime::getFileModifyTime(f), kT0 + 3);
    // A new outermost scope starts empty.
    TsFileModTimeCacheEnabler again;
    EXPECT_EQ(TsFileModTime::getFileModifyTime(f), kT0 + 3);
}
