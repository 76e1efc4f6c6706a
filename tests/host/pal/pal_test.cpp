/*
 * Checks path splitting and joining, file writes that replace the content whole, file write times,
 * and the private folder that holds a user's temporary files. The file tests work in folders made
 * by the test support and read the results back from the disk. The temporary root is worked out
 * from TMPDIR when it is asked for, so its tests point TMPDIR at a prepared folder, ask again and
 * then put the old value back. That variable and the injected write faults belong to the whole
 * process; a test that left them changed would disturb the ones after it.
 */
#include "host/pal/env.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

TEST(Paths, SplitWithEitherSeparator) {
    struct Case {
        const char16_t* path;
        const char16_t* name;
        // The separators before the name are dropped from the parent, so dir//x gives dir, but
        // /top keeps the one that is the root itself. A path that ends in a separator has an empty
        // name.
        const char16_t* parent;
    } cases[] = {
        {u"C:\\Blocks\\Door.dwg", u"Door.dwg", u"C:\\Blocks"},
        {u"/srv/lib/chairs.dwg", u"chairs.dwg", u"/srv/lib"},
        {u"a/b\\c.dwg", u"c.dwg", u"a/b"},
        {u"plain.dwg", u"plain.dwg", u""},
        {u"/top", u"top", u"/"},
        {u"dir//x", u"x", u"dir"},
        {u"dir/", u"", u"dir"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tsPalFileName(c.path), TsString(c.name)) << TsString(c.path);
        EXPECT_EQ(tsPalParentFolder(c.path), TsString(c.parent)) << TsString(c.path);
    }
    EXPECT_EQ(tsPalJoin(u"a", u"b"), TsString(u"a/b"));
    // A separator is put in just when the first part does not end in one.
    EXPECT_EQ(tsPalJoin(u"a/", u"b"), TsString(u"a/b"));
}

TEST(Files, AtomicWriteReplacesWholeContentOrNothing) {
    std::string folder = tsTestMakeFolder("files");
    TsString path(folder + "/x.txt");
    // The first content is longer than the second, so a write over the old bytes without cutting
    // the file would leave a tail and fail the comparison.
    ASSERT_TRUE(tsPalWriteFileAtomic(path, "first version, long"));
    ASSERT_TRUE(tsPalWriteFileAtomic(path, "second"));
    std::string bytes;
    ASSERT_TRUE(tsPalReadFile(path, bytes));
    EXPECT_EQ(bytes, "second");
    // A disk that fills up half way: the old content, whole.
    tsPalInjectWriteFault(TsPalWriteStage::Write, ENOSPC, 1, 4);
    EXPECT_FALSE(tsPalWriteFileAtomic(path, "third, and longer than the second"));
    tsPalClearWriteFaults();
    ASSERT_TRUE(tsPalReadFile(path, bytes));
    EXPECT_EQ(bytes, "second");
    // A missing parent folder is not made by the write; the call fails.
    EXPECT_FALSE(tsPalWriteFileAtomic(TsString(folder + "/missing/x.txt"), "x"));
    EXPECT_EQ(tsPalListFolder(TsString(folder)), std::vector<TsString>{TsString(u"x.txt")});  // no temporary left
    // The search ignores case but answers with the name as the disk has it: X.TXT finds x.txt.
    EXPECT_EQ(tsPalFindInFolderNoCase(TsString(folder), u"X.TXT"), TsString(folder + "/x.txt"));
}

TEST(Files, WriteTimeKeepsSubsecondResolution) {
    std::string folder = tsTestMakeFolder("times");
    TsString path(folder + "/t.txt");
    ASSERT_TRUE(tsPalWriteFileAtomic(path, "x"));
    // The time counts nanoseconds: 1700000000 whole seconds and 123456789 beyond them. Getting the
    // same number back needs a file system that keeps nanoseconds.
    const std::int64_t t = 1700000000LL * 1000000000LL + 123456789LL;
    ASSERT_TRUE(tsPalSetFileWriteTime(path, t));
    EXPECT_EQ(tsPalFileWriteTime(path), t);
    // A missing file answers 0, not an error.
    EXPECT_EQ(tsPalFileWriteTime(TsString(folder + "/none")), 0);
}

TEST(TempRoot, IsPrivateAndRefusesAForeignLink) {
    TsString root = tsPalTempRoot();
    ASSERT_FALSE(root.isEmpty());
    struct stat st;
    // lstat does not follow links, so a root that was a link to a folder would fail the next
    // check.
    ASSERT_EQ(lstat(root.toUtf8().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    TsString made = tsPalMakeTempFolder(u"job");
    EXPECT_TRUE(tsPalIsInsideTempRoot(made));
    // The root does not count as being inside itself.
    EXPECT_FALSE(tsPalIsInsideTempRoot(root));
    EXPECT_FALSE(tsPalIsInsideTempRoot(u"/etc"));

    // A root that is a link somewhere else is not used.
    std::string base = tsTestMakeFolder("linkedtmp");
    std::string elsewhere = tsTestMakeFolder("elsewhere");
    // This is the name the root takes below TMPDIR, so the link sits exactly where the root would
    // be made.
    std::string rootPath = base + "/tessaro-" + std::to_string(getuid());
    ASSERT_EQ(symlink(elsewhere.c_str(), rootPath.c_str()), 0);
    std::string saved = tsPalGetEnv(u"TMPDIR").toUtf8();
    tsPalSetEnv(u"TMPDIR", TsString(base));
    EXPECT_EQ(tsPalTempRoot(), TsString());
    tsPalSetEnv(u"TMPDIR", TsString(saved));
    // The old root comes back with the old TMPDIR; the refusal in between is not remembered.
    EXPECT_EQ(tsPalTempRoot(), root);
}

TEST(TempRoot, AFolderOfAnotherOwnerIsNotUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    std::string base = tsTestMakeFolder("foreigntmp");
    std::string rootPath = base + "/tessaro-" + std::to_string(getuid());
    ASSERT_EQ(mkdir(rootPath.c_str(), 0700), 0);
    // A group of -1 leaves the group alone; just the owner changes, to a user id that is not the
    // caller's.
    ASSERT_EQ(chown(rootPath.c_str(), getuid() + 4242, static_cast<gid_t>(-1)), 0);
    std::string saved = tsPalGetEnv(u"TMPDIR").toUtf8();
    tsPalSetEnv(u"TMPDIR", TsString(base));
    EXPECT_EQ(tsPalTempRoot(), TsString());
    EXPECT_EQ(tsPalMakeTempFolder(u"job"), TsString());
    tsPalSetEnv(u"TMPDIR", TsString(saved));
    // Its own folder with a mode too open is made private again.
    std::string open = tsTestMakeFolder("opentmp");
    std::string own = open + "/tessaro-" + std::to_string(getuid());
    ASSERT_EQ(mkdir(own.c_str(), 0777), 0);
    // mkdir's mode is reduced by the process's umask, so chmod sets the open mode exactly.
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    tsPalSetEnv(u"TMPDIR", TsString(open));
    EXPECT_EQ(tsPalTempRoot(), TsString(own));
    struct stat st;
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    // Asking for the root above is what narrowed the mode from 0777 to 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    tsPalSetEnv(u"TMPDIR", TsString(saved));
}

TEST(TempRoot, TemporaryFilesAreTheCallersAloneAndStay) {
    TsString a = tsPalCreateTempFile(u"drag", u".dwg"), b = tsPalCreateTempFile(u"drag", u".dwg");
    ASSERT_FALSE(a.isEmpty());
    // The same prefix and suffix still give two different files.
    EXPECT_NE(a, b);
    EXPECT_TRUE(tsPalIsInsideTempRoot(a));
    EXPECT_TRUE(tsPalFileName(a).startsWith(u"drag"));
    EXPECT_TRUE(a.endsWith(u".dwg"));
    struct stat st;
    ASSERT_EQ(lstat(a.toUtf8().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file already exists and is empty, so the name is taken from the moment it is returned.
    EXPECT_EQ(st.st_size, 0);
    // A name part that would leave the root is refused; so is a root that cannot be made safe.
    EXPECT_EQ(tsPalCreateTempFile(u"../x", u".dwg"), TsString());
    EXPECT_EQ(tsPalCreateTempFile(u"x", u"/.dwg"), TsString());
    std::string base = tsTestMakeFolder("linkedtmp2");
    ASSERT_EQ(symlink(tsTestMakeFolder("elsewhere2").c_str(), (base + "/tessaro-" + std::to_string(getuid())).c_str()), 0);
    std::string saved = tsPalGetEnv(u"TMPDIR").toUtf8();
    tsPalSetEnv(u"TMPDIR", TsString(base));
    EXPECT_EQ(tsPalCreateTempFile(u"drag", u".dwg"), TsString());
    tsPalSetEnv(u"TMPDIR", TsString(saved));
    // Neither the later calls nor the change of root removed the files.
    EXPECT_TRUE(tsPalIsFile(a) && tsPalIsFile(b));
}
