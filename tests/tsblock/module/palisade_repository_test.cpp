/*
 * Checks the module's settings store on the host's registry, from single values up to the dialog
 * settings kept under the current profile. Until createPalisadeRegistryStores runs, the shared
 * current user instance refuses reads and writes; afterwards it and its local machine counterpart
 * work on their own registry roots. The first test therefore needs a process in which that call
 * has not been made yet. Tests that compare whole lists of names also count on a registry without
 * values left by other tests. Dialog settings go through the current user instance, and the
 * profile name it reads decides the key they live in.
 */
#include "host/pal/registry.h"
#include "host/rx/appservices.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/module/palisade_repository.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

const TsString kKey(u"Software\\TsBlockTest\\Store");

// Asks the host at each call, because a namespace constant would ask for the host services during
// static initialisation.
TsString profilesKey() { return TsHostApplicationServices::current()->userProductRegistryKey() + u"\\Profiles"; }

bool keyExists(TsHKey root, const TsString& path) {
    TsHKey key = nullptr;
    if (tsRegOpenKeyEx(root, path, 0, TsReg::Read, &key) != TsReg::Success) return false;
    tsRegCloseKey(key);
    return true;
}

class StoreTest : public ::testing::Test {
protected:
    // Faults are cleared first so that one left armed cannot reach the next test. The count then
    // catches a key that the store or a helper opened and did not close.
    void TearDown() override {
        tsRegClearFaults();
        EXPECT_EQ(tsRegOpenKeyCount(), 0);
    }
    TsPalisadeRegistryUtils store{TS_HKEY_CURRENT_USER};
};

}  // namespace

TEST_F(StoreTest, BeforeInitialiseAnEmptyStoreFailsAndTouchesNothing) {
    TsPalisadeRepository* user = TsPalisadeRepository::instance_currentUser();
    TsPalisadeRepository* machine = TsPalisadeRepository::instance_localMachine();
    ASSERT_NE(user, nullptr);
    ASSERT_NE(machine, nullptr);
    EXPECT_NE(user, machine);
    EXPECT_EQ(dynamic_cast<TsPalisadeRegistryUtils*>(user), nullptr);
    EXPECT_EQ(TsPalisadeRepository::instance_currentUser(), user);  // kept until initialise

    // Even with a profile and a value in the registry, nothing is read through the empty store.
    ASSERT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, profilesKey(), u"", u"P"), TsReg::Success);
    // The outputs start with recognisable values, because the empty store must leave them alone,
    // unlike the registry store, which clears numbers and name lists even when the key is missing.
    TsString text = u"untouched";
    std::uint32_t number = 7;
    std::vector<TsString> names{u"kept"};
    EXPECT_FALSE(user->readString(kKey, u"v", text));
    EXPECT_FALSE(user->readDword(kKey, u"v", number));
    EXPECT_FALSE(user->writeString(kKey, u"v", u"x"));
    EXPECT_FALSE(user->writeDword(kKey, u"v", 1));
    EXPECT_FALSE(user->enumValueNames(kKey, names));
    EXPECT_FALSE(user->deleteValue(kKey, u"v"));
    EXPECT_FALSE(TsPalisadeUIRegistryUtils::read(u"v", text));
    EXPECT_FALSE(TsPalisadeUIRegistryUtils::read(u"v", number));
    EXPECT_FALSE(TsPalisadeUIRegistryUtils::write(u"v", u"x"));
    EXPECT_EQ(text, TsString(u"untouched"));
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(names, std::vector<TsString>{u"kept"});
    // The profile name P is in the registry, but the path is built from what the user store can
    // read, so it stays empty.
    EXPECT_EQ(buildPalisadeProfileKeyPath(), TsString());
    EXPECT_FALSE(keyExists(TS_HKEY_CURRENT_USER, kKey));

    // Initialise replaces both with the registry stores.
    createPalisadeRegistryStores();
    auto* registry = dynamic_cast<TsPalisadeRegistryUtils*>(TsPalisadeRepository::instance_currentUser());
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->root(), TS_HKEY_CURRENT_USER);
    auto* local = dynamic_cast<TsPalisadeRegistryUtils*>(TsPalisadeRepository::instance_localMachine());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->root(), TS_HKEY_LOCAL_MACHINE);
}

TEST_F(StoreTest, StringsOfAnyLengthReadBackWhole) {
    // 259 units fit the first buffer with their zero, 260 and more need the second query.
    for (size_t length : {0u, 1u, 259u, 260u, 261u, 1000u, 40000u}) {
        TsString value(length, u'a');
        if (length > 2) value[length / 2] = u'\u00e9';
        ASSERT_TRUE(store.writeString(kKey, u"Long", value)) << length;
        TsString back = u"previous";
        // Written as "Long" and read as "long": value names ignore case. The old content of back
        // has to go even for length 0, where success means an empty text.
        ASSERT_TRUE(store.readString(kKey, u"long", back)) << length;
        EXPECT_EQ(back, value) << length;
    }
    // A second query that fails leaves the output emptied and reports false.
    tsRegInjectFault(TsRegOperation::GetValue, TsReg::IoFailed, 1);
    TsString back = u"previous";
    // The value still stored is the one of 40000 units, too long for the first buffer. The fault's
    // last argument lets one query pass, so the failure meets the second.
    EXPECT_FALSE(store.readString(kKey, u"Long", back));
    EXPECT_EQ(back, TsString());
    // The text ends at its first zero; a value of another type is read as raw units.
    TsHKey key = nullptr;
    ASSERT_EQ(tsRegOpenKeyEx(TS_HKEY_CURRENT_USER, kKey, 0, TsReg::Write, &key), TsReg::Success);
    const char16_t withZero[] = u"ab\0cd";
    ASSERT_EQ(tsRegSetValueEx(key, u"Zero", 0, TsReg::TypeString, withZero, sizeof withZero), TsReg::Success);
    // In little-endian memory the bytes are 41 00 42 00, the units for A and B. No zero follows
    // them, so the reader cannot rely on finding one in the data.
    const std::uint32_t raw = 0x00420041;  // "AB" in UTF-16
    ASSERT_EQ(tsRegSetValueEx(key, u"Raw", 0, TsReg::TypeDword, &raw, 4), TsReg::Success);
    tsRegCloseKey(key);
    ASSERT_TRUE(store.readString(kKey, u"Zero", back));
    EXPECT_EQ(back, TsString(u"ab"));
    ASSERT_TRUE(store.readString(kKey, u"Raw", back));
    EXPECT_EQ(back, TsString(u"AB"));
    EXPECT_FALSE(store.readString(kKey, u"Missing", back));
    EXPECT_FALSE(store.readString(u"Software\\NoSuchKey", u"v", back));
}

TEST_F(StoreTest, NumbersAreClearedFirstAndWrittenAsFourBytes) {
    ASSERT_TRUE(store.writeDword(kKey, u"Count", 0xDEADBEEF));
    std::uint32_t n = 0;
    ASSERT_TRUE(store.readDword(kKey, u"COUNT", n));
    EXPECT_EQ(n, 0xDEADBEEFu);
    unsigned type = 0, bytes = 0;
    TsHKey key = nullptr;
    ASSERT_EQ(tsRegOpenKeyEx(TS_HKEY_CURRENT_USER, kKey, 0, TsReg::AllAccess, &key), TsReg::Success);
    ASSERT_EQ(tsRegGetValue(key, u"Count", 0, &type, nullptr, &bytes), TsReg::Success);
    EXPECT_EQ(type, TsReg::TypeDword);
    EXPECT_EQ(bytes, 4u);
    // A two-byte value fills the low half only: the rest reads as zero, not as what was there.
    const std::uint16_t half = 0x1234;
    ASSERT_EQ(tsRegSetValueEx(key, u"Half", 0, TsReg::TypeDword, &half, 2), TsReg::Success);
    tsRegCloseKey(key);
    // All bits are set beforehand: if the number were not cleared, the two bytes read would give
    // 0xFFFF1234.
    n = 0xFFFFFFFF;
    ASSERT_TRUE(store.readDword(kKey, u"Half", n));
    EXPECT_EQ(n, 0x1234u);
    n = 0xFFFFFFFF;
    EXPECT_FALSE(store.readDword(u"Software\\NoSuchKey", u"v", n));
    // Cleared although the key could not be opened, so a caller must check the result before
    // taking the 0 for a stored number.
    EXPECT_EQ(n, 0u);
    // A value longer than four bytes does not fit.
    ASSERT_TRUE(store.writeString(kKey, u"Text", u"longer"));
    EXPECT_FALSE(store.readDword(kKey, u"Text", n));
}

TEST_F(StoreTest, TheEmptyValueNameOnlyCreatesTheKey) {
    // Each operation gets a key of its own, so that each has to create it without help from the
    // others.
    const TsString a = kKey + u"\\ByWrite", b = kKey + u"\\ByDword", c = kKey + u"\\ByDelete";
    EXPECT_TRUE(store.writeString(a, u"", u"ignored"));
    EXPECT_TRUE(store.writeDword(b, u"", 5));
    EXPECT_TRUE(store.deleteValue(c, u""));
    for (const TsString& path : {a, b, c}) {
        std::vector<TsString> names{u"stale"};
        EXPECT_TRUE(store.enumValueNames(path, names)) << path;
        EXPECT_TRUE(names.empty()) << path;
    }
    TsString text;
    EXPECT_FALSE(store.readString(a, u"", text));  // no default value was written
    ASSERT_TRUE(store.writeString(a, u"v", u"x"));
    EXPECT_TRUE(store.deleteValue(a, u"V"));
    // The first delete removed the value under its other spelling. A missing value now reports
    // false, although deleting the empty name above reported true.
    EXPECT_FALSE(store.deleteValue(a, u"v"));
}

TEST_F(StoreTest, EnumerationListsNamesAndFailsForAMissingKey) {
    for (const char16_t* name : {u"Recent1", u"Recent5", u"Other"}) ASSERT_TRUE(store.writeString(kKey, name, u"x"));
    std::vector<TsString> names{u"stale"};
    ASSERT_TRUE(store.enumValueNames(kKey, names));
    EXPECT_EQ(names, (std::vector<TsString>{u"Recent1", u"Recent5", u"Other"}));
    names = {u"stale"};
    EXPECT_FALSE(store.enumValueNames(u"Software\\NoSuchKey", names));
    EXPECT_TRUE(names.empty());
}

TEST_F(StoreTest, EnumerationEndsOnAnyAnswerButSuccess) {
    // A name of 1024 units does not fit the name buffer with its zero: the walk stops there
    // instead of asking for the same index forever.
    ASSERT_TRUE(store.writeString(kKey, u"First", u"x"));
    ASSERT_TRUE(store.writeString(kKey, TsString(1024, u'n'), u"x"));
    ASSERT_TRUE(store.writeString(kKey, u"Last", u"x"));
    std::vector<TsString> names;
    // False does not mean an empty list: the names read before the stop are kept, so a caller that
    // needs the complete list has to check the result.
    EXPECT_FALSE(store.enumValueNames(kKey, names));
    EXPECT_EQ(names, std::vector<TsString>{u"First"});

    // The key deleted while the names are read.
    const TsString other = kKey + u"\\Other";
    ASSERT_TRUE(store.writeString(other, u"a", u"x"));
    ASSERT_TRUE(store.writeString(other, u"b", u"x"));
    tsRegInjectFault(TsRegOperation::EnumValue, TsReg::KeyDeleted, 1);
    // One answer is let through, then the key is reported as deleted. The list still held First
    // from the call above, and only a may remain.
    EXPECT_FALSE(store.enumValueNames(other, names));
    EXPECT_EQ(names, std::vector<TsString>{u"a"});
}

TEST_F(StoreTest, NoKeyIsLeftOpenAfterAnyOperationFailuresIncluded) {
    ASSERT_TRUE(store.writeString(kKey, u"v", u"x"));
    TsString text;
    std::uint32_t n = 0;
    std::vector<TsString> names;
    // Seven operations against six faults give 42 runs beside the seven clean ones, including
    // pairs in which the operation may not reach the faulted call.
    const std::vector<std::function<bool()>> operations = {
        [&] { return store.readString(kKey, u"v", text); },
        [&] { return store.readDword(kKey, u"v", n); },
        [&] { return store.writeString(kKey, u"v", u"y"); },
        [&] { return store.writeDword(kKey, u"n", 1); },
        [&] { return store.enumValueNames(kKey, names); },
        [&] { return store.deleteValue(kKey, u"gone"); },
        [&] { return store.writeString(kKey, u"", u""); },
    };
    const TsRegOperation faults[] = {TsRegOperation::Open,     TsRegOperation::Create,    TsRegOperation::GetValue,
                                     TsRegOperation::SetValue, TsRegOperation::EnumValue, TsRegOperation::DeleteValue};
    for (size_t i = 0; i < operations.size(); ++i) {
        operations[i]();
        EXPECT_EQ(tsRegOpenKeyCount(), 0) << "operation " << i;
        for (TsRegOperation fault : faults) {
            tsRegInjectFault(fault, TsReg::IoFailed);
            operations[i]();
            // A fault that was not reached would otherwise stay armed for the next run.
            tsRegClearFaults();
            EXPECT_EQ(tsRegOpenKeyCount(), 0) << "operation " << i << " fault " << static_cast<int>(fault);
        }
    }
    // A failed open or create is a false result.
    tsRegInjectFault(TsRegOperation::Create, TsReg::AccessDenied);
    EXPECT_FALSE(store.writeString(kKey, u"v", u"z"));
    tsRegInjectFault(TsRegOperation::Open, TsReg::AccessDenied);
    text = u"before";
    EXPECT_FALSE(store.readString(kKey, u"v", text));
    // The open fails before the output is touched, whereas a failure between the two queries
    // empties it.
    EXPECT_EQ(text, TsString(u"before"));
}

TEST_F(StoreTest, TheTwoRootsAreSeparate) {
    TsPalisadeRegistryUtils machine(TS_HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.writeString(kKey, u"BlockOnBoardingFolder", u"/opt/blocks"));
    TsString text;
    EXPECT_FALSE(store.readString(kKey, u"BlockOnBoardingFolder", text));
    ASSERT_TRUE(machine.readString(kKey, u"BlockOnBoardingFolder", text));
    EXPECT_EQ(text, TsString(u"/opt/blocks"));
}

TEST_F(StoreTest, TheProfilePathFollowsTheProfilesDefaultValue) {
    createPalisadeRegistryStores();
    // Without a "\Profiles" default there is no path, nothing is created, and the dialog settings
    // are not written anywhere else (not into the root of the user's settings).
    EXPECT_EQ(buildPalisadeProfileKeyPath(), TsString());
    EXPECT_FALSE(keyExists(TS_HKEY_CURRENT_USER, profilesKey()));
    EXPECT_FALSE(TsPalisadeUIRegistryUtils::write(u"LastAccessedLibrary", u"/lib"));
    EXPECT_FALSE(TsPalisadeUIRegistryUtils::write(u"Count", 3u));
    std::vector<TsString> rootNames;
    // The empty path names the root itself. Had the writes above used the empty profile path as
    // their key, LastAccessedLibrary and Count would be listed here.
    EXPECT_TRUE(store.enumValueNames(u"", rootNames));
    EXPECT_TRUE(rootNames.empty());
    // An unnamed profile counts as none.
    ASSERT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, profilesKey(), u"", u""), TsReg::Success);
    EXPECT_EQ(buildPalisadeProfileKeyPath(), TsString());

    ASSERT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, profilesKey(), u"", u"Drafting"), TsReg::Success);
    const TsString expected = profilesKey() + u"\\Drafting\\Dialogs\\Palisade";
    EXPECT_EQ(buildPalisadeProfileKeyPath(), expected);
    // Building the path also creates the key, but only once the profile has a name.
    EXPECT_TRUE(keyExists(TS_HKEY_CURRENT_USER, expected));
    ASSERT_TRUE(TsPalisadeUIRegistryUtils::write(u"LastAccessedLibrary", u"/lib"));
    ASSERT_TRUE(TsPalisadeUIRegistryUtils::write(u"Count", 3u));
    TsString text;
    std::uint32_t n = 0;
    ASSERT_TRUE(TsPalisadeUIRegistryUtils::read(u"lastaccessedlibrary", text));
    EXPECT_EQ(text, TsString(u"/lib"));
    ASSERT_TRUE(TsPalisadeUIRegistryUtils::read(u"Count", n));
    EXPECT_EQ(n, 3u);
    // Read directly from the registry, to prove that the value sits under the expected key and not
    // just somewhere the helper finds it again.
    EXPECT_EQ(tsRegQueryString(TS_HKEY_CURRENT_USER, expected, u"LastAccessedLibrary", text), TsReg::Success);

    // The path is built anew each time: a profile switch moves the settings.
    ASSERT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, profilesKey(), u"", u"Other"), TsReg::Success);
    // The value written earlier belongs to Drafting; the new profile has none, so the read fails.
    EXPECT_FALSE(TsPalisadeUIRegistryUtils::read(u"LastAccessedLibrary", text));
    EXPECT_EQ(buildCurrentProfileKeyPath(u"BlockContent"), profilesKey() + u"\\Other\\BlockContent");
}

// Runs without the fixture, because loading the module has to bring up the stores here, and so
// makes its own count of open keys at the end.
TEST(StoreWiring, InitialiseMakesTheRegistryStoresOnTheHostProfile) {
    ASSERT_TRUE(tsTestLoadModule());
    ASSERT_NE(dynamic_cast<TsPalisadeRegistryUtils*>(TsPalisadeRepository::instance_currentUser()), nullptr);
    ASSERT_NE(dynamic_cast<TsPalisadeRegistryUtils*>(TsPalisadeRepository::instance_localMachine()), nullptr);
    // The host made its default profile at start, so the dialog settings have a home.
    EXPECT_EQ(buildPalisadeProfileKeyPath(), profilesKey() + u"\\" + kTsHostDefaultProfile + u"\\Dialogs\\Palisade");
    ASSERT_TRUE(TsPalisadeUIRegistryUtils::write(u"LastAccessedLibrary", u"/srv/lib"));
    ASSERT_TRUE(tsTestUnloadModule());
    // The stores stay after unload, until the process ends.
    TsString text;
    ASSERT_TRUE(TsPalisadeUIRegistryUtils::read(u"LastAccessedLibrary", text));
    EXPECT_EQ(text, TsString(u"/srv/lib"));
    EXPECT_EQ(tsRegOpenKeyCount(), 0);
}
