/*
 * Tests replacing a file in one step, reading with a size bound, telling file versions apart and
 * carrying names that are not UTF-8. A writer goes through open, write and commit, and until the
 * commit succeeds the target must keep its old bytes. The AtomicFile tests run once with unnamed
 * temporary files and once without, set by a switch that outlives the test and is put back at
 * teardown. Injected faults are shared state too and are cleared at the same point.
 */
#include "host/pal/fs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The success flag is dropped: a failed read shows only as content that differs from what the
// caller expects.
std::string readAll(const std::string& path) {
    std::string bytes;
    tsPalReadFile(TsString(path), bytes);
    return bytes;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. A failing stat
// gives 0, and stat follows links, so a link reports the mode of its target.
unsigned modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The parameter says whether unnamed temporary files are enabled.
class AtomicFile : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The switch comes before the first write, so that the setup already uses the chosen kind
        // of temporary file.
        tsPalSetUnnamedTempFilesEnabled(GetParam());
        folder = tsTestMakeFolder("atomic");
        target = folder + "/drawing.dxf";
        ASSERT_TRUE(tsPalWriteFileAtomic(TsString(target), "old content"));
    }
    void TearDown() override {
        // A fault left over from a test that stopped early would otherwise hit a write of the next
        // one.
        tsPalClearWriteFaults();
        tsPalSetUnnamedTempFilesEnabled(true);
    }
    // Lists the whole folder, so a temporary file left beside the target shows up as an extra
    // name.
    std::vector<TsString> entries() const { return tsPalListFolder(TsString(folder)); }
    std::string folder, target;
};

}  // namespace

TEST_P(AtomicFile, AFaultAtAnyStageKeepsTheOldFileAndLeavesNothingBehind) {
    struct Case {
        TsPalWriteStage stage;
        TsPalWriteError error;
        std::int64_t afterBytes;
    } cases[] = {
        {TsPalWriteStage::Open, TsPalWriteError::Open, 0},
        {TsPalWriteStage::Write, TsPalWriteError::Write, 0},
        {TsPalWriteStage::Write, TsPalWriteError::Write, 3u << 20},  // a full disk half way
        {TsPalWriteStage::Sync, TsPalWriteError::Sync, 0},
        {TsPalWriteStage::Rename, TsPalWriteError::Rename, 0},
    };
    // At 5 MiB, this is larger than the 3 MiB after which the third case fails, so that fault
    // strikes with part of the data already written.
    const std::string big(5u << 20, 'x');
    for (const Case& c : cases) {
        tsPalInjectWriteFault(c.stage, ENOSPC, 1, c.afterBytes);
        TsPalAtomicFile f;
        // The chain stops at the first step that fails, so the error read below belongs to that
        // step.
        bool ok = f.open(TsString(target)) && f.write(big) && f.commit();
        EXPECT_FALSE(ok);
        EXPECT_EQ(f.error(), c.error) << static_cast<int>(c.stage);
        EXPECT_EQ(f.systemError(), ENOSPC);
        EXPECT_NE(f.errorText().toUtf8().find("No space left on device"), std::string::npos) << f.errorText();
        EXPECT_EQ(readAll(target), "old content");
        // f is still in scope, so the temporary file must be gone as soon as the step fails, not
        // only when the destructor runs.
        EXPECT_EQ(entries(), std::vector<TsString>{TsString(u"drawing.dxf")});
    }
    // The faults were used up: the next write goes through.
    EXPECT_TRUE(tsPalWriteFileAtomic(TsString(target), big));
    EXPECT_EQ(readAll(target), big);
}

TEST_P(AtomicFile, KeepsTheModeAndWritesThroughALink) {
    // 0640 is neither the 0644 a fresh file gets under umask 022 nor a private 0600, so a mode
    // that was not carried over would be noticed.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(tsPalWriteFileAtomic(TsString(target), "new"));
    EXPECT_EQ(modeOf(target), 0640u);

    std::string link = folder + "/link.dxf";
    // The link text is relative and is resolved from the folder of the link.
    ASSERT_EQ(symlink("drawing.dxf", link.c_str()), 0);
    ASSERT_TRUE(tsPalWriteFileAtomic(TsString(link), "through the link"));
    EXPECT_TRUE(tsPalIsSymlink(TsString(link)));
    EXPECT_EQ(readAll(target), "through the link");
    EXPECT_EQ(modeOf(target), 0640u);

    // The umask belongs to the whole process, so it is fixed only around this write and then
    // restored. A new file gets 0666 without the bits of 022, which is 0644.
    mode_t mask = umask(022);
    ASSERT_TRUE(tsPalWriteFileAtomic(TsString(folder + "/fresh.json"), "{}"));
    umask(mask);
    EXPECT_EQ(modeOf(folder + "/fresh.json"), 0644u);
}

TEST_P(AtomicFile, ALinkAskedToBeReplacedBecomesTheFileAndItsTargetStays) {
    // Dangling, looping and live links alike: the new file takes the link's place.
    std::string live = folder + "/live.png", dangling = folder + "/dangling.png", loop = folder + "/loop.png";
    ASSERT_EQ(symlink("drawing.dxf", live.c_str()), 0);
    ASSERT_EQ(symlink("missing/none.png", dangling.c_str()), 0);
    ASSERT_EQ(symlink("loop.png", loop.c_str()), 0);
    for (const std::string& link : {live, dangling, loop}) {
        TsString error;
        // With Replace the link is not followed. The looping link could not be opened otherwise:
        // the default policy answers InvalidPath, as the next test shows.
        ASSERT_TRUE(tsPalWriteFileAtomic(TsString(link), "picture", &error, TsPalLinkPolicy::Replace)) << error;
        EXPECT_FALSE(tsPalIsSymlink(TsString(link))) << link;
        EXPECT_EQ(readAll(link), "picture");
    }
    EXPECT_EQ(readAll(target), "old content");
    // The folder named by the dangling link must not be created on the way.
    EXPECT_FALSE(tsPalExists(TsString(folder + "/missing")));

    // A plain file is written as with the default policy: its mode stays.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(tsPalWriteFileAtomic(TsString(target), "new", nullptr, TsPalLinkPolicy::Replace));
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(readAll(target), "new");
}

TEST_P(AtomicFile, RefusesWhatIsNotAWritableRegularFile) {
    // The mode decides, also for root.
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    // One object serves all the attempts, so a refused open must leave it usable and each new
    // failure must replace the earlier error.
    TsPalAtomicFile f;
    EXPECT_FALSE(f.open(TsString(target)));
    EXPECT_EQ(f.error(), TsPalWriteError::ReadOnly);
    EXPECT_EQ(readAll(target), "old content");

    std::string fifo = folder + "/pipe.dxf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(f.open(TsString(fifo)));
    EXPECT_EQ(f.error(), TsPalWriteError::NotAFile);
    EXPECT_FALSE(f.open(TsString(folder)));
    EXPECT_EQ(f.error(), TsPalWriteError::NotAFile);
    EXPECT_FALSE(f.open(TsString(folder + "/missing/x.dxf")));
    EXPECT_EQ(f.error(), TsPalWriteError::Open);

    std::string loop = folder + "/loop";
    ASSERT_EQ(symlink("loop", loop.c_str()), 0);
    // The link names itself, so there is no final path to write to.
    EXPECT_FALSE(f.open(TsString(loop)));
    EXPECT_EQ(f.error(), TsPalWriteError::InvalidPath);
}

TEST_P(AtomicFile, AWriterKilledBeforeItsCommitLeavesTheOldFile) {
    // The child writes 3 MiB without a commit. It leaves through _exit, so neither destructors nor
    // the exit handlers of the test program run in the copy.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TsPalAtomicFile f;
        if (!f.open(TsString(target)) || !f.write(std::string(3u << 20, 'y'))) _exit(3);
        _exit(0);  // like kill -9: no destructor runs
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 0 means that the bytes were really written; after a 3 the checks below would prove
    // nothing.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readAll(target), "old content");
    // An unnamed file disappears with the process that held it. A named one can outlive a killed
    // writer, so the folder is not checked in the other run.
    if (GetParam()) {
        EXPECT_EQ(entries(), std::vector<TsString>{TsString(u"drawing.dxf")});
    }
}

// Bool() yields false and true, so every TEST_P above runs in both ways.
INSTANTIATE_TEST_SUITE_P(UnnamedOrExclusiveTemporary, AtomicFile, ::testing::Bool());

TEST(ReadFile, ReadsOnlyRegularFilesAndNeverPastItsBound) {
    std::string folder = tsTestMakeFolder("reads");
    std::string file = folder + "/a.json";
    ASSERT_TRUE(tsPalWriteFileAtomic(TsString(file), "0123456789"));
    std::string bytes;
    // Starts at -1 so that the 0 expected below must have been stored by the successful read.
    int err = -1;
    // The bound is inclusive: ten bytes pass with 10, while 9 gives EFBIG and an empty result
    // instead of the first nine bytes.
    EXPECT_TRUE(tsPalReadFile(TsString(file), bytes, 10, &err));
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(tsPalReadFile(TsString(file), bytes, 9, &err));
    EXPECT_EQ(err, EFBIG);
    EXPECT_TRUE(bytes.empty());

    std::string fifo = folder + "/p.dxf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(tsPalReadFile(TsString(fifo), bytes, 100, &err));  // no writer: it must not wait
    EXPECT_EQ(err, EINVAL);
    std::string zero = folder + "/zero.dxf";
    // The link is followed to a device that never ends and reports size 0, so a check of the size
    // alone would let it through.
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    EXPECT_FALSE(tsPalReadFile(TsString(zero), bytes, 100, &err));
    EXPECT_EQ(err, EINVAL);
    EXPECT_FALSE(tsPalReadFile(TsString(folder), bytes, 100, &err));
    EXPECT_EQ(err, EINVAL);
    EXPECT_FALSE(tsPalReadFile(TsString(folder + "/none"), bytes, 100, &err));
    EXPECT_EQ(err, ENOENT);
}

TEST(FileVersion, ARewriteIsANewVersionEvenWithTheSameTime) {
    std::string folder = tsTestMakeFolder("versions");
    TsString path(folder + "/v.dxf");
    ASSERT_TRUE(tsPalWriteFileAtomic(path, "one"));
    // Nanoseconds since 1970: 1.7e18 still fits in 64 signed bits, which end near 9.2e18. The LL
    // suffixes keep the product from being computed in a narrower type.
    const std::int64_t t = 1700000000LL * 1000000000LL;
    ASSERT_TRUE(tsPalSetFileWriteTime(path, t));
    TsPalFileVersion first = tsPalFileVersion(path);
    EXPECT_TRUE(first.exists && first.isRegular);
    EXPECT_EQ(first.writeTime, t);
    EXPECT_EQ(first, tsPalFileVersion(path));

    // "two" is as long as "one" and the time is set back to t, so only something beyond size and
    // write time can tell the versions apart. The atomic write puts a different file at the path,
    // hence sameFile() is false.
    ASSERT_TRUE(tsPalWriteFileAtomic(path, "two"));
    ASSERT_TRUE(tsPalSetFileWriteTime(path, t));
    TsPalFileVersion second = tsPalFileVersion(path);
    EXPECT_EQ(second.writeTime, first.writeTime);
    EXPECT_EQ(second.size, first.size);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second.sameFile(first));
    EXPECT_FALSE(tsPalFileVersion(TsString(folder + "/none")).exists);
}

TEST(NativePaths, NamesThatAreNotUtf8RoundTripByteForByte) {
    std::string folder = tsTestMakeFolder("names");
    const std::string latin1 = "caf\xe9.dxf";  // "café" in Latin-1: not UTF-8
    // The file is made with the plain system call, so the name on disk does not depend on the
    // conversion under test.
    int fd = open((folder + "/" + latin1).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    std::vector<TsString> names = tsPalListFolder(TsString(folder));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(tsPalNativePath(names[0]), latin1);
    EXPECT_TRUE(tsPalIsFile(tsPalJoin(TsString(folder), names[0])));
    // The byte E9 becomes the lone low surrogate 0xDC00 + 0xE9 = 0xDCE9. Valid UTF-8 never decodes
    // to an unpaired surrogate, so the way back to the byte is unambiguous.
    EXPECT_EQ(names[0].str(), std::u16string(u"caf\xDCE9.dxf"));

    // Proper UTF-8, astral characters included, is text as usual.
    const std::string utf8 = "T\xC3\xBCr \xF0\x9F\x9A\xAA.dxf";
    EXPECT_EQ(tsPalPathFromNative(utf8), TsString(utf8));
    EXPECT_EQ(tsPalNativePath(tsPalPathFromNative(utf8)), utf8);
}
