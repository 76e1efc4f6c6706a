// What the platform says of the machine and of where files are kept: SHA-1 texts, the machine's
// identity in the machine-wide settings, full paths of paths and of file-source records, and the
// translated forms of paths.

#include "host/ed/shell.h"
#include "host/pal/filesource.h"
#include "host/pal/fs.h"
#include "host/pal/machineid.h"
#include "host/pal/platform.h"
#include "host/pal/registry.h"
#include "host/pal/sha1.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <regex>

namespace PAL = Morvane::Tessaro::PAL;

namespace {

// Reads the identity straight from the registry store, not through the identity functions, so the
// tests see what was really written. The query's status is dropped: when no value is stored the
// text has to stay empty, and the comparisons with TsString() below rely on that.
TsString storedGuid() {
    TsString text;
    tsRegQueryString(TS_HKEY_LOCAL_MACHINE, kTsPalMachineIdentityKey, kTsPalMachineIdentityValue, text);
    return text;
}

}  // namespace

TEST(Sha1, FortyLowerCaseDigitsOfTheBytes) {
    EXPECT_EQ(PAL::sha1FromStringView(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(PAL::sha1FromStringView("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // The explicit length of 3 carries the zero byte into the digest. Made from the bare literal,
    // the view would end after "a" and the digest would be that of one byte.
    EXPECT_EQ(PAL::sha1FromStringView(std::string_view("a\0b", 3)), "4a3dec2d1f8245280855c42db0ee4239f917fdb8");
    EXPECT_EQ(tsPalSha1Hex("abc"), TsString(u"a9993e364706816aba3e25717850c26c9cd0d89d"));
}

TEST(MachineIdentity, TheSystemsMachineIdAsAGuidText) {
    const std::string folder = tsTestMakeFolder("machine");
    struct Case {
        const char* what;
        std::string bytes;
        // The 32 digits cut 8-4-4-4-12 and put in lower case, or an empty text where the content
        // is refused. The first row begins 3D1219C7 and comes out as 3d1219c7; the row called too
        // short has 31 digits, and the next one has 32 but ends in g.
        const char16_t* guid;
    } cases[] = {
        {"as machine-id(5) writes it", "3D1219C7c4c5404aaa1f6d2a48adfda4\n", u"3d1219c7-c4c5-404a-aa1f-6d2a48adfda4"},
        {"without a line end", "00112233445566778899aabbccddeeff", u"00112233-4455-6677-8899-aabbccddeeff"},
        {"too short", "3d1219c7c4c5404aaa1f6d2a48adfda\n", u""},
        {"not hexadecimal", "3d1219c7c4c5404aaa1f6d2a48adfdag\n", u""},
        {"not yet given", "00000000000000000000000000000000\n", u""},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        tsTestWriteFile(folder + "/machine-id", c.bytes);
        tsPalSetMachineIdFiles({folder + "/machine-id"});
        EXPECT_EQ(tsPalSystemMachineGuid(), TsString(c.guid)) << c.what;
    }
    // The first file that holds one.
    tsTestWriteFile(folder + "/second", "ffeeddccbbaa99887766554433221100\n");
    // The first file does not exist and the second still holds the empty content of the last row,
    // so the search has to pass over both a missing and an unusable file before it reaches the
    // third.
    tsPalSetMachineIdFiles({folder + "/none", folder + "/machine-id", folder + "/second"});
    EXPECT_EQ(tsPalSystemMachineGuid(), TsString(u"ffeeddcc-bbaa-9988-7766-554433221100"));
    // An empty list goes back to the system's own files, which the rest of this test reads.
    tsPalSetMachineIdFiles({});
    // The system's own, where the system has one.
    TsString system = tsPalSystemMachineGuid();
    if (!system.isEmpty()) {
        // The value differs from machine to machine, so just its form is checked, and a system
        // without an id skips the check.
        EXPECT_TRUE(std::regex_match(system.toUtf8(), std::regex("[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}")));
    }
}

TEST(MachineIdentity, StoredInTheMachineWideSettingsAtTheFirstStartAndKept) {
    const std::string folder = tsTestMakeFolder("machine");
    tsTestWriteFile(folder + "/machine-id", "0123456789abcdef0123456789abcdef\n");
    tsPalSetMachineIdFiles({folder + "/machine-id"});
    // The test needs a store in which nothing has put an identity yet. Otherwise the next check
    // could not show that startup() stored it.
    EXPECT_EQ(storedGuid(), TsString());
    tsHostShell().startup(TsHostRole::Shell);
    EXPECT_EQ(storedGuid(), TsString(u"01234567-89ab-cdef-0123-456789abcdef"));
    // A machine keeps the identity it was first given.
    tsTestWriteFile(folder + "/machine-id", "fedcba9876543210fedcba9876543210\n");
    // True means that an identity is present, not that one was written: the id file now begins
    // with fedcba98, yet the stored text still begins with 01234567.
    EXPECT_TRUE(tsPalEnsureMachineIdentity());
    EXPECT_EQ(storedGuid(), TsString(u"01234567-89ab-cdef-0123-456789abcdef"));
    // Without an id nothing is stored, and nothing is claimed.
    ASSERT_EQ(tsRegDeleteTree(TS_HKEY_LOCAL_MACHINE, kTsPalMachineIdentityKey), TsReg::Success);
    tsPalSetMachineIdFiles({folder + "/none"});
    EXPECT_FALSE(tsPalEnsureMachineIdentity());
    EXPECT_EQ(storedGuid(), TsString());
    // A store that refuses the write: no identity, and the next start tries again.
    tsPalSetMachineIdFiles({folder + "/machine-id"});
    // The id file is readable again, so the failure below comes from the write to the store and
    // not from the search for an id.
    tsRegInjectFault(TsRegOperation::SetValue, TsReg::IoFailed);
    EXPECT_FALSE(tsPalEnsureMachineIdentity());
    tsRegClearFaults();
    EXPECT_TRUE(tsPalEnsureMachineIdentity());
    // The second id is taken up now because the first was deleted with its key; an identity that
    // is still stored would have won over the file.
    EXPECT_EQ(storedGuid(), TsString(u"fedcba98-7654-3210-fedc-ba9876543210"));
    tsPalSetMachineIdFiles({});
}

TEST(FileSystemPaths, FullPathsOfPathsAndOfFileSourceRecords) {
    const std::string folder = tsTestMakeFolder("sources");
    // Both folders are registered with the same technology and provider. The subscription type
    // alone tells them apart, so a lookup that ignored it could return the wrong folder.
    const TsString dropbox(folder + "/Dropbox"), team(folder + "/Team");
    tsPalRegisterFileSource(dropbox, u"Dropbox", u"Personal", u"dbx");
    tsPalRegisterFileSource(team, u"Dropbox", u"Business", u"dbx");
    TsString full;
    // The test makes neither a nor b, so the ".." has to be resolved on the text and not by asking
    // the disk.
    EXPECT_TRUE(PAL::FileSystem::getFullPath(TsString(folder + "/a/../b/c.dwg"), full));
    EXPECT_EQ(full, TsString(folder + "/b/c.dwg"));
    EXPECT_TRUE(PAL::FileSystem::getFullPath(u"lib/c.dwg", full));
    // A relative path is completed from the working directory, which the test does not know; it
    // checks just the leading separator and the end.
    EXPECT_TRUE(full.startsWith(u"/") && full.endsWith(u"/lib/c.dwg"));
    // An empty path is refused, and the result of the call before is wiped from the output.
    EXPECT_FALSE(PAL::FileSystem::getFullPath(TsString(), full));
    EXPECT_TRUE(full.isEmpty());

    struct Case {
        // The first three fields pick a registered folder, with case counting, and relative is
        // resolved below it. In a/../../Doors.dwg the first ".." cancels a and the second leaves
        // the folder, so there is no path. Under Local, relative is itself the full path and needs
        // no registration.
        const char16_t *technology, *subscription, *provider, *relative;
        std::string full;  // empty: none
    } cases[] = {
        {u"Dropbox", u"Personal", u"dbx", u"Blocks/Doors.dwg", folder + "/Dropbox/Blocks/Doors.dwg"},
        {u"Dropbox", u"Business", u"dbx", u"Doors.dwg", folder + "/Team/Doors.dwg"},
        {u"Dropbox", u"Personal", u"dbx", u"Blocks\\Doors.dwg", folder + "/Dropbox/Blocks/Doors.dwg"},
        {u"Dropbox", u"Personal", u"dbx", u"", folder + "/Dropbox"},
        {u"Dropbox", u"Personal", u"dbx", u"Blocks/", folder + "/Dropbox/Blocks"},
        {u"dropbox", u"Personal", u"dbx", u"Doors.dwg", ""},    // another technology
        {u"OneDrive", u"Personal", u"od", u"Doors.dwg", ""},    // none registered
        {u"Dropbox", u"Personal", u"dbx", u"../Doors.dwg", ""},  // out of the folder
        {u"Dropbox", u"Personal", u"dbx", u"a/../../Doors.dwg", ""},
        {u"Dropbox", u"Personal", u"dbx", u"/etc/passwd", ""},
        {u"Local", u"", u"", u"/lib/./Doors.dwg", "/lib/Doors.dwg"},
    };
    for (const Case& c : cases) {
        TsPalFileSourceInfo source;
        source.storageTechnology = c.technology;
        source.subscriptionType = c.subscription;
        source.providerId = c.provider;
        source.relativePath = c.relative;
        // The old text shows that a refused record empties the output instead of leaving it as it
        // was.
        full = u"left over";
        EXPECT_EQ(PAL::FileSystem::getFullPath(source, full), !c.full.empty()) << TsString(c.relative).toUtf8();
        EXPECT_EQ(full, TsString(c.full)) << TsString(c.relative).toUtf8();
    }
    // Registered folders outlive the test body, so they are removed before another test registers
    // its own.
    tsPalClearFileSources();
}

TEST(FileSystemPaths, TranslatedPathsNameTheStorageNotTheMachine) {
    const std::string folder = tsTestMakeFolder("sources");
    tsPalRegisterFileSource(TsString(folder + "/OneDrive"), u"OneDrive", u"Personal", u"od");
    const TsString synced(folder + "/OneDrive/Lib/a.dwg"), local(folder + "/Local/a.dwg");
    // The form is technology, subscription, provider and the path below the registered folder,
    // parted by bars. The folder's own place on the disk does not appear in it.
    EXPECT_EQ(PAL::FileSystem::getTranslatedPath(synced), TsString(u"OneDrive|Personal|od|Lib/a.dwg"));
    EXPECT_EQ(PAL::FileSystem::getSecureTranslatedPath(synced), TsString(u"OneDrive|Personal|od|Lib/a.dwg"));
    // A path outside the registered folders has no storage to name and comes back unchanged.
    EXPECT_EQ(PAL::FileSystem::getTranslatedPath(local), local);
    // Text that is already translated passes through as it is, so converting twice gives the same
    // result as converting once.
    EXPECT_EQ(PAL::FileSystem::convertToSecureTranslatedPath(u"OneDrive|Personal|od|Lib/a.dwg"),
              TsString(u"OneDrive|Personal|od|Lib/a.dwg"));
    EXPECT_EQ(PAL::FileSystem::convertToSecureTranslatedPath(synced), TsString(u"OneDrive|Personal|od|Lib/a.dwg"));
    EXPECT_EQ(PAL::FileSystem::convertToSecureTranslatedPath(TsString()), TsString());
    tsPalClearFileSources();
}
