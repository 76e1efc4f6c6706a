// The platform's target operating system and the piece-by-piece file reader.

#include "host/pal/env.h"
#include "host/pal/filereader.h"
#include "host/pal/platform.h"
#include "host/pal/registry.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

using Morvane::Tessaro::PAL::Platform;

TEST(Platform, TargetOperatingSystemIsThisHostsUnlessSetOtherwise) {
    struct Row {
        const char* env;
        int expected;
    };
    // Blanks around a number are allowed. An empty text, a word, a number with a tail such as 1x
    // and one too large for an int count as not set, which gives 3.
    const Row rows[] = {{nullptr, 3}, {"1", 1}, {" 2 ", 2}, {"3", 3}, {"", 3}, {"windows", 3}, {"1x", 3}, {"99999999999", 3}};
    for (const Row& r : rows) {
        // Unset and empty are separate rows, so the variable is really removed for the null one.
        if (r.env) tsPalSetEnv(u"TESSARO_TARGET_OS", TsString(r.env));
        else tsPalUnsetEnv(u"TESSARO_TARGET_OS");
        // Drops the remembered value so that the next question reads the environment this row has
        // just set.
        Platform::resetTargetOS();
        EXPECT_EQ(Platform::getTargetOS(), r.expected) << (r.env ? r.env : "(unset)");
        // Read once: a later change of the environment is not seen.
        tsPalSetEnv(u"TESSARO_TARGET_OS", u"7");
        EXPECT_EQ(Platform::getTargetOS(), r.expected);
    }
    Platform::setTargetOS(5);
    EXPECT_EQ(Platform::getTargetOS(), 5);
    Platform::resetTargetOS();
    tsPalUnsetEnv(u"TESSARO_TARGET_OS");
    // The reset takes back the 5 set above, and with the variable gone the answer is this host
    // again.
    EXPECT_EQ(Platform::getTargetOS(), Platform::kThisHost);
}

TEST(FileReader, ReadsRegularFilesInPiecesWithinTheBound) {
    std::string folder = tsTestMakeFolder("reader");
    tsTestWriteFile(folder + "/ten.txt", "0123456789");
    TsPalFileReader r;
    // The bound is inclusive: ten bytes open with a bound of 10, and a bound of 9 is refused
    // below.
    ASSERT_TRUE(r.open(TsString(folder + "/ten.txt"), 10));
    // read() puts a new piece in place of the last one, so the loop gathers them. With at most 4
    // bytes a piece, ten bytes need three reads or more.
    std::string piece, all;
    while (r.read(piece, 4)) all += piece;
    EXPECT_EQ(all, "0123456789");
    // read() also answers false when nothing is open, so the end of the file is told by false
    // together with an error of 0.
    EXPECT_EQ(r.error(), 0);
    EXPECT_EQ(r.bytesRead(), 10u);

    // The size is checked when the file is opened, before a byte is read.
    EXPECT_FALSE(r.open(TsString(folder + "/ten.txt"), 9));
    EXPECT_EQ(r.error(), EFBIG);
    EXPECT_FALSE(r.open(TsString(folder), 100));
    EXPECT_EQ(r.error(), EINVAL);
    // Opening a pipe for reading normally blocks until a writer comes, so a plain open would hang
    // the test here.
    ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(r.open(TsString(folder + "/pipe"), 100));  // refused without waiting for a writer
    EXPECT_EQ(r.error(), EINVAL);
    EXPECT_FALSE(r.open(TsString(folder + "/none"), 100));
    EXPECT_EQ(r.error(), ENOENT);
    // The failed opens did not leave the first file behind to be read again.
    EXPECT_FALSE(r.read(piece));  // nothing open
}

TEST(Platform, TheSystemsVersionCanBeSetByTests) {
    // Values that no real version has, so the checks show that the call filled them in.
    int major = -1, minor = -1;
    ASSERT_TRUE(Platform::getOsVersion(major, minor));
    EXPECT_GE(major, 1);
    Platform::setOsVersion(6, 1);
    ASSERT_TRUE(Platform::getOsVersion(major, minor));
    EXPECT_EQ(major, 6);
    EXPECT_EQ(minor, 1);
    Platform::setOsVersion(-1, -1);
}

TEST(Platform, FileSystemQuestions) {
    EXPECT_TRUE(Morvane::Tessaro::PAL::FileSystem::exists(TsString(TsTestProcessFolder::path())));
    EXPECT_FALSE(Morvane::Tessaro::PAL::FileSystem::exists(TsString(TsTestProcessFolder::path() + "/none")));
    EXPECT_FALSE(Morvane::Tessaro::PAL::FileSystem::exists(TsString()));
    EXPECT_EQ(Morvane::Tessaro::PAL::FileSystem::path_separator(), u'/');
}

TEST(Platform, MachineProductValuesAreFoundInTheFirstKeyThatHasThem) {
    std::vector<TsString> keys = Morvane::Tessaro::PAL::Settings::getHKLMBaseProductGlobalRootKeys();
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys.front(), Morvane::Tessaro::PAL::Settings::Roots::productGlobalRootName());
    TsHKey key = nullptr;
    // The value goes into the second key alone, so the two reads below must give different
    // answers.
    ASSERT_EQ(tsRegCreateKeyEx(TS_HKEY_LOCAL_MACHINE, keys[1], 0, TsString(), 0, TsReg::AllAccess, nullptr, &key, nullptr),
              TsReg::Success);
    const std::u16string value = u"/opt/onboarding";
    // The size is in bytes and counts the closing zero: 15 characters and the zero make 32.
    ASSERT_EQ(tsRegSetValueEx(key, u"BlockOnBoardingFolder", 0, TsReg::TypeString, value.c_str(),
                              static_cast<unsigned>((value.size() + 1) * 2)),
              TsReg::Success);
    tsRegCloseKey(key);
    TsString out = u"unchanged";
    // Each call looks in the one key it is given, so a caller has to walk the list itself, front
    // to back. A miss leaves the output untouched, and a default put there beforehand survives.
    EXPECT_FALSE(Morvane::Tessaro::PAL::Settings::readLocalMachineProductValue(keys[0], u"BlockOnBoardingFolder", out));
    EXPECT_EQ(out, TsString(u"unchanged"));
    EXPECT_TRUE(Morvane::Tessaro::PAL::Settings::readLocalMachineProductValue(keys[1], u"BlockOnBoardingFolder", out));
    EXPECT_EQ(out, TsString(value));
}
