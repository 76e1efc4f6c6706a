#include "host/pal/platform.h"
#include "host/pal/registry.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace PAL = Morvane::Tessaro::PAL;

TEST(Platform, TargetsThisHostUnlessATestSaysOtherwise) {
    EXPECT_EQ(PAL::Platform::getTargetOS(), 3);
    PAL::Platform::setTargetOS(1);
    EXPECT_EQ(PAL::Platform::getTargetOS(), 1);
    PAL::Platform::setTargetOS(-1);
    EXPECT_EQ(PAL::Platform::getTargetOS(), 3);

    int major = -1, minor = -1;
    ASSERT_TRUE(PAL::Platform::getOsVersion(major, minor));
    EXPECT_GE(major, 1);
    PAL::Platform::setOsVersion(6, 1);
    ASSERT_TRUE(PAL::Platform::getOsVersion(major, minor));
    EXPECT_EQ(major, 6);
    EXPECT_EQ(minor, 1);
    PAL::Platform::setOsVersion(-1, -1);
}

TEST(Platform, FileSystemQuestions) {
    EXPECT_TRUE(PAL::FileSystem::exists(TsString(TsTestProcessFolder::path())));
    EXPECT_FALSE(PAL::FileSystem::exists(TsString(TsTestProcessFolder::path() + "/none")));
    EXPECT_FALSE(PAL::FileSystem::exists(TsString()));
    EXPECT_EQ(PAL::FileSystem::path_separator(), u'/');
}

TEST(Platform, MachineProductValuesAreFoundInTheFirstKeyThatHasThem) {
    std::vector<TsString> keys = PAL::Settings::getHKLMBaseProductGlobalRootKeys();
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys.front(), PAL::Settings::Roots::productGlobalRootName());
    TsHKey key = nullptr;
    ASSERT_EQ(tsRegCreateKeyEx(TS_HKEY_LOCAL_MACHINE, keys[1], 0, TsString(), 0, TsReg::AllAccess, nullptr, &key, nullptr),
              TsReg::Success);
    const std::u16string value = u"/opt/onboarding";
    ASSERT_EQ(tsRegSetValueEx(key, u"BlockOnBoardingFolder", 0, TsReg::TypeString, value.c_str(),
                              static_cast<unsigned>((value.size() + 1) * 2)),
              TsReg::Success);
    tsRegCloseKey(key);
    TsString out = u"unchanged";
    EXPECT_FALSE(PAL::Settings::readLocalMachineProductValue(keys[0], u"BlockOnBoardingFolder", out));
    EXPECT_EQ(out, TsString(u"unchanged"));
    EXPECT_TRUE(PAL::Settings::readLocalMachineProductValue(keys[1], u"BlockOnBoardingFolder", out));
    EXPECT_EQ(out, TsString(value));
}
