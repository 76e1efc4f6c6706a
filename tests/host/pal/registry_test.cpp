/*
 * Checks the settings store, which offers keys, typed values and handles in the manner of the
 * Windows registry and keeps them in one SQLite file. Tests create or open keys, work through the
 * handles and compare status codes and data; some reach the file by a second SQLite connection to
 * act as another process. The store is found through TESSARO_HOME, so a test that points it
 * elsewhere has to put it back. Injected faults are shared by the process too, and the fixture
 * clears them. It also requires that a test closes the handles it opened.
 */
#include "host/pal/env.h"
#include "host/pal/fs.h"
#include "host/pal/registry.h"
#include "host/rx/appservices.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Opens a key, failing the test when it cannot.
TsHKey openKey(TsHKey root, const TsString& path, unsigned access, bool wait = true) {
    TsHKey key = nullptr;
    // This has to be an EXPECT: the ASSERT macros return without a value, which does not compile
    // in a function that returns one. After a failure the caller goes on with whatever handle the
    // call left, null at first.
    EXPECT_EQ(tsRegOpenKeyEx(root, path, 0, access, &key, wait), TsReg::Success) << path;
    return key;
}

// Opens the key when it exists and makes it otherwise; disposition, if given, tells which of the
// two happened.
TsHKey createKey(TsHKey root, const TsString& path, unsigned* disposition = nullptr) {
    TsHKey key = nullptr;
    EXPECT_EQ(tsRegCreateKeyEx(root, path, 0, TsString(), 0, TsReg::AllAccess, nullptr, &key, disposition),
              TsReg::Success)
        << path;
    return key;
}

long setString(TsHKey key, const TsString& name, const TsString& text) {
    // The store takes sizes in bytes, and the text's closing zero is part of the data: "x" is
    // written as 4 bytes.
    return tsRegSetValueEx(key, name, 0, TsReg::TypeString, text.c_str(),
                           static_cast<unsigned>((text.length() + 1) * 2));
}

// Walks the indexes from 0 until a call does not succeed. An error ends the list in the same way
// as its end does, so an empty result does not prove that the key could be read.
std::vector<TsString> valueNames(TsHKey key) {
    std::vector<TsString> names;
    char16_t buf[256];
    for (unsigned i = 0;; ++i) {
        // The call takes the room in the buffer and gives back the length of the name, so it has
        // to be set again for each index.
        unsigned len = 256;
        if (tsRegEnumValue(key, i, buf, &len, nullptr, nullptr, nullptr, nullptr) != TsReg::Success) break;
        // The length is passed along, so the empty name of a key's default value becomes an entry
        // like the others.
        names.emplace_back(buf, len);
    }
    return names;
}

// SQLite as another program or process uses the store's file, reached through the host library,
// which carries it.
struct OtherConnection {
    using OpenFn = int (*)(const char*, sqlite3**, int, const char*);
    using ExecFn = int (*)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**);
    using CloseFn = int (*)(sqlite3*);
    // The three functions are looked up by name among the libraries already loaded, so the test
    // program does not link to SQLite itself. A name that is not exported gives a null pointer.
    OpenFn open = reinterpret_cast<OpenFn>(dlsym(RTLD_DEFAULT, "sqlite3_open_v2"));
    ExecFn exec = reinterpret_cast<ExecFn>(dlsym(RTLD_DEFAULT, "sqlite3_exec"));
    CloseFn close = reinterpret_cast<CloseFn>(dlsym(RTLD_DEFAULT, "sqlite3_close"));
    // To be checked before run(), which calls through the pointers without looking at them.
    bool found() const { return open && exec && close; }
    // Runs the statements on a connection of its own to the file: SQLITE_OK or the error.
    int run(const std::string& path, const char* sql, int flags = SQLITE_OPEN_READWRITE) const {
        sqlite3* db = nullptr;
        int rc = open(path.c_str(), &db, flags, nullptr);
        if (rc == SQLITE_OK) rc = exec(db, sql, nullptr, nullptr, nullptr);
        // SQLite usually hands out a connection even when opening fails, and that one has to be
        // closed too. Closing a null one does nothing.
        close(db);
        return rc;
    }
};

// Gives the registry tests a common ending. It does not empty the store, so keys one test writes
// can still be there for the next; the tests use key names of their own to stay apart.
class RegistryTest : public ::testing::Test {
protected:
    void TearDown() override {
        // A fault that has not struck yet would otherwise hit the first matching call of a later
        // test.
        tsRegClearFaults();
        // A test that forgets a handle fails here. That is why keys made just to exist are passed
        // to tsRegCloseKey at once.
        EXPECT_EQ(tsRegOpenKeyCount(), 0);
    }
};

}  // namespace

TEST_F(RegistryTest, KeysAreCreatedWithTheirParentsAndFoundIgnoringCase) {
    TsHKey key = nullptr;
    EXPECT_EQ(tsRegOpenKeyEx(TS_HKEY_CURRENT_USER, u"Software\\Acme\\Tool", 0, TsReg::Read, &key), TsReg::FileNotFound);
    EXPECT_EQ(key, nullptr);

    unsigned disposition = 0;
    // None of the three levels is there yet; one call makes them all.
    TsHKey created = createKey(TS_HKEY_CURRENT_USER, u"Software\\Acme\\Tool", &disposition);
    EXPECT_EQ(disposition, TsReg::CreatedNewKey);
    EXPECT_EQ(tsRegCloseKey(created), TsReg::Success);
    // The same path in another case finds the same key, so the disposition is that of an opened
    // key.
    created = createKey(TS_HKEY_CURRENT_USER, u"SOFTWARE\\acme\\TOOL", &disposition);
    EXPECT_EQ(disposition, TsReg::OpenedExistingKey);
    tsRegCloseKey(created);

    // The parents exist, each root has keys of its own, and a key opens relative to an open key.
    TsHKey parent = openKey(TS_HKEY_CURRENT_USER, u"software\\ACME", TsReg::Read);
    TsHKey child = openKey(parent, u"tool", TsReg::Read);
    // Parent and child are the two. The predefined roots are not counted.
    EXPECT_EQ(tsRegOpenKeyCount(), 2);
    tsRegCloseKey(child);
    tsRegCloseKey(parent);
    // The key was made under the current user's root, and the machine's root does not see it.
    EXPECT_EQ(tsRegOpenKeyEx(TS_HKEY_LOCAL_MACHINE, u"Software\\Acme", 0, TsReg::Read, &key), TsReg::FileNotFound);
    // A trailing separator is allowed; an empty name anywhere else is not.
    tsRegCloseKey(openKey(TS_HKEY_CURRENT_USER, u"Software\\Acme\\", TsReg::Read));
    // A doubled separator, a leading one and a separator alone each contain an empty name, and
    // creation refuses the whole path.
    for (const char16_t* bad : {u"Software\\\\Acme", u"\\Software", u"\\"}) {
        EXPECT_EQ(tsRegCreateKeyEx(TS_HKEY_CURRENT_USER, bad, 0, TsString(), 0, TsReg::Write, nullptr, &key, nullptr),
                  TsReg::BadPathName)
            << TsString(bad);
        EXPECT_EQ(key, nullptr);
    }
    // The roots are always open; closing them changes nothing, closing a stranger is refused.
    EXPECT_EQ(tsRegCloseKey(TS_HKEY_CURRENT_USER), TsReg::Success);
    // An empty path opens the root itself.
    tsRegCloseKey(openKey(TS_HKEY_CURRENT_USER, u"", TsReg::Read));
    EXPECT_EQ(tsRegCloseKey(nullptr), TsReg::InvalidHandle);
    // The address of a plain number stands in for a handle. It has to be refused without being
    // used as a key, since what lies there is not one.
    TsRegKey* stranger = reinterpret_cast<TsRegKey*>(&disposition);
    EXPECT_EQ(tsRegCloseKey(stranger), TsReg::InvalidHandle);
    EXPECT_EQ(tsRegGetValue(stranger, u"x", 0, nullptr, nullptr, nullptr), TsReg::InvalidHandle);
}

TEST_F(RegistryTest, ValuesKeepRawDataTypeAndFirstNameCase) {
    TsHKey key = createKey(TS_HKEY_CURRENT_USER, u"Software\\Values");
    ASSERT_EQ(setString(key, u"Path", u"C:\\blocks"), TsReg::Success);
    std::uint32_t number = 0x12345678;
    ASSERT_EQ(tsRegSetValueEx(key, u"Count", 0, TsReg::TypeDword, &number, 4), TsReg::Success);
    ASSERT_EQ(setString(key, u"", u"default"), TsReg::Success);
    // No data with a size of 0 is a legal value; it is listed, and it reads back as 0 bytes.
    ASSERT_EQ(tsRegSetValueEx(key, u"Empty", 0, TsReg::TypeString, nullptr, 0), TsReg::Success);
    // Rewriting under another case keeps the first name and the place in the enumeration.
    ASSERT_EQ(setString(key, u"PATH", u"/srv/blocks"), TsReg::Success);
    // Values are listed in the order they were first written, not by name; the default value shows
    // up under its empty name.
    EXPECT_EQ(valueNames(key), (std::vector<TsString>{u"Path", u"Count", u"", u"Empty"}));

    unsigned type = 0, bytes = 0;
    // The size alone, then a buffer one byte short, then the data.
    ASSERT_EQ(tsRegGetValue(key, u"path", 0, &type, nullptr, &bytes), TsReg::Success);
    EXPECT_EQ(type, TsReg::TypeString);
    // Eleven characters and the closing zero make 24 bytes.
    EXPECT_EQ(bytes, (TsString(u"/srv/blocks").length() + 1) * 2);
    // Filled with x, so the zero at the end of the comparison below has to come from the stored
    // data.
    std::u16string text(bytes / 2, u'x');
    unsigned shortSize = bytes - 1;
    // With 23 bytes of room nothing is reported as read, and the size is set to the 24 that are
    // needed, so a caller can grow its buffer and ask again.
    EXPECT_EQ(tsRegGetValue(key, u"path", 0, &type, text.data(), &shortSize), TsReg::MoreData);
    EXPECT_EQ(shortSize, bytes);
    ASSERT_EQ(tsRegGetValue(key, u"path", 0, &type, text.data(), &bytes), TsReg::Success);
    EXPECT_EQ(text, std::u16string(u"/srv/blocks") + u'\0');

    std::uint32_t read = 0;
    // The size goes in as the room available and comes out as the bytes read, so it is set again
    // before a read.
    bytes = 4;
    ASSERT_EQ(tsRegGetValue(key, u"COUNT", 0, &type, &read, &bytes), TsReg::Success);
    EXPECT_EQ(type, TsReg::TypeDword);
    EXPECT_EQ(read, 0x12345678u);
    bytes = 8;
    ASSERT_EQ(tsRegGetValue(key, u"Empty", 0, &type, &read, &bytes), TsReg::Success);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(tsRegGetValue(key, u"Missing", 0, &type, nullptr, &bytes), TsReg::FileNotFound);
    // A buffer without a size is refused, because the store could not know how much fits.
    EXPECT_EQ(tsRegGetValue(key, u"Count", 0, &type, &read, nullptr), TsReg::InvalidParameter);

    // Deleting ignores case as well. The second attempt finds nothing, and the remaining values
    // keep their order.
    EXPECT_EQ(tsRegDeleteValue(key, u"count"), TsReg::Success);
    EXPECT_EQ(tsRegDeleteValue(key, u"count"), TsReg::FileNotFound);
    EXPECT_EQ(valueNames(key), (std::vector<TsString>{u"Path", u"", u"Empty"}));
    tsRegCloseKey(key);

    TsString back;
    // The empty name asks for the key's default value.
    EXPECT_EQ(tsRegQueryString(TS_HKEY_CURRENT_USER, u"software\\values", u"", back), TsReg::Success);
    EXPECT_EQ(back, TsString(u"default"));
    // The key was not made beforehand; writing a string by path makes it.
    EXPECT_EQ(tsRegWriteString(TS_HKEY_LOCAL_MACHINE, u"Software\\Machine", u"Folder", u"/opt/x"), TsReg::Success);
    EXPECT_EQ(tsRegQueryString(TS_HKEY_LOCAL_MACHINE, u"Software\\Machine", u"folder", back), TsReg::Success);
    EXPECT_EQ(back, TsString(u"/opt/x"));
    // The same path under the other root stays empty.
    EXPECT_EQ(tsRegQueryString(TS_HKEY_CURRENT_USER, u"Software\\Machine", u"folder", back), TsReg::FileNotFound);
}

TEST_F(RegistryTest, EnumerationAnswersMoreDataAndNoMoreItems) {
    TsHKey key = createKey(TS_HKEY_CURRENT_USER, u"Software\\Enum");
    ASSERT_EQ(setString(key, u"Name", u"v"), TsReg::Success);
    char16_t buf[8] = {u'?'};
    unsigned len = 4;  // "Name" needs 5 units with its zero
    EXPECT_EQ(tsRegEnumValue(key, 0, buf, &len, nullptr, nullptr, nullptr, nullptr), TsReg::MoreData);
    // Room for the four letters and the zero is exactly enough.
    len = 5;
    unsigned type = 0, bytes = 0;
    ASSERT_EQ(tsRegEnumValue(key, 0, buf, &len, nullptr, &type, nullptr, &bytes), TsReg::Success);
    // The length given back leaves the zero out, while the room passed in has to include it.
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(std::u16string(buf), u"Name");
    EXPECT_EQ(type, TsReg::TypeString);
    // The data is "v" and its zero, two units of 2 bytes.
    EXPECT_EQ(bytes, 4u);
    len = 8;
    // One value sits at index 0, so index 1 is past the end. This answer is how a walk knows that
    // it is done.
    EXPECT_EQ(tsRegEnumValue(key, 1, buf, &len, nullptr, nullptr, nullptr, nullptr), TsReg::NoMoreItems);
    tsRegCloseKey(key);
}

TEST_F(RegistryTest, AccessRightsOfTheHandleAreEnforced) {
    // Closing the handle leaves the key in place. The two handles below open it with different
    // rights.
    tsRegCloseKey(createKey(TS_HKEY_CURRENT_USER, u"Software\\Rights"));
    TsHKey reader = openKey(TS_HKEY_CURRENT_USER, u"Software\\Rights", TsReg::Read);
    TsHKey writer = openKey(TS_HKEY_CURRENT_USER, u"Software\\Rights", TsReg::Write);
    EXPECT_EQ(setString(reader, u"v", u"x"), TsReg::AccessDenied);
    EXPECT_EQ(tsRegDeleteValue(reader, u"v"), TsReg::AccessDenied);
    EXPECT_EQ(setString(writer, u"v", u"x"), TsReg::Success);
    unsigned bytes = 0;
    // Write access does not include reading, not even asking for the size of a value.
    EXPECT_EQ(tsRegGetValue(writer, u"v", 0, nullptr, nullptr, &bytes), TsReg::AccessDenied);
    char16_t buf[8];
    unsigned len = 8;
    EXPECT_EQ(tsRegEnumValue(writer, 0, buf, &len, nullptr, nullptr, nullptr, nullptr), TsReg::AccessDenied);
    // The same question through the other handle succeeds, so the refusal came from the handle's
    // rights and not from the key.
    EXPECT_EQ(tsRegGetValue(reader, u"v", 0, nullptr, nullptr, &bytes), TsReg::Success);
    // A subkey is created below an open key only when it was opened for that.
    TsHKey sub = nullptr;
    EXPECT_EQ(tsRegCreateKeyEx(reader, u"Sub", 0, TsString(), 0, TsReg::Write, nullptr, &sub, nullptr),
              TsReg::AccessDenied);
    // The writer may make the subkey where the reader was refused. The new handle has to be closed
    // like the others.
    ASSERT_EQ(tsRegCreateKeyEx(writer, u"Sub", 0, TsString(), 0, TsReg::Write, nullptr, &sub, nullptr), TsReg::Success);
    tsRegCloseKey(sub);
    tsRegCloseKey(reader);
    tsRegCloseKey(writer);
}

TEST_F(RegistryTest, AKeyDeletedMeanwhileAnswersKeyDeletedAndKeepsNoValue) {
    // This handle stays open while the key above it is deleted, so the store has to notice that
    // its key is gone.
    TsHKey key = createKey(TS_HKEY_CURRENT_USER, u"Software\\Gone\\Inner");
    ASSERT_EQ(setString(key, u"v", u"x"), TsReg::Success);
    tsRegCloseKey(createKey(TS_HKEY_CURRENT_USER, u"Software\\GoneToo"));  // a sibling sharing the prefix
    // The character ] follows the backslash directly in character order. A deletion that took the
    // keys below Gone as a range of names and ended one too late would take this one along.
    ASSERT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, u"Software\\Gone]", u"v", u"kept"), TsReg::Success);

    // The tree is named in another case than it was made in.
    ASSERT_EQ(tsRegDeleteTree(TS_HKEY_CURRENT_USER, u"software\\gone"), TsReg::Success);
    unsigned bytes = 0;
    EXPECT_EQ(tsRegGetValue(key, u"v", 0, nullptr, nullptr, &bytes), TsReg::KeyDeleted);
    // The write is refused outright. If it were stored, it would turn up in the key that is made
    // again below.
    EXPECT_EQ(setString(key, u"w", u"y"), TsReg::KeyDeleted);
    char16_t buf[8];
    unsigned len = 8;
    EXPECT_EQ(tsRegEnumValue(key, 0, buf, &len, nullptr, nullptr, nullptr, nullptr), TsReg::KeyDeleted);
    // A handle to a deleted key is still a handle and still has to be closed, or the count in
    // TearDown would not be 0.
    EXPECT_EQ(tsRegCloseKey(key), TsReg::Success);

    TsHKey probe = nullptr;
    EXPECT_EQ(tsRegOpenKeyEx(TS_HKEY_CURRENT_USER, u"Software\\Gone", 0, TsReg::Read, &probe), TsReg::FileNotFound);
    tsRegCloseKey(openKey(TS_HKEY_CURRENT_USER, u"Software\\GoneToo", TsReg::Read));
    TsString kept;
    EXPECT_EQ(tsRegQueryString(TS_HKEY_CURRENT_USER, u"Software\\Gone]", u"v", kept), TsReg::Success);
    // Made again, the key holds none of what was written through the old handle.
    key = createKey(TS_HKEY_CURRENT_USER, u"Software\\Gone\\Inner");
    // Neither v from before the deletion nor w from after it has come back.
    EXPECT_TRUE(valueNames(key).empty());
    tsRegCloseKey(key);
    // Deleting a tree that does not exist is reported, not taken as done.
    EXPECT_EQ(tsRegDeleteTree(TS_HKEY_CURRENT_USER, u"Software\\NoSuch"), TsReg::FileNotFound);
}

TEST_F(RegistryTest, TheStoreIsOneFileBelowTheSettingsFolder) {
    TsString home = tsPalGetEnv(u"TESSARO_HOME");
    EXPECT_EQ(tsRegStorePath(), tsPalJoin(home, u"registry.sqlite"));
    ASSERT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, u"Software\\File", u"v", u"first home"), TsReg::Success);
    EXPECT_TRUE(tsPalIsFile(tsRegStorePath()));

    // Another settings folder is another store; the first one is found again unchanged.
    std::string other = tsTestMakeFolder("other-home") + "/nested";
    tsPalSetEnv(u"TESSARO_HOME", TsString(other));
    TsString text;
    EXPECT_EQ(tsRegQueryString(TS_HKEY_CURRENT_USER, u"Software\\File", u"v", text), TsReg::FileNotFound);
    // Just asking for a value was enough to make the new store's file.
    EXPECT_TRUE(tsPalIsFile(TsString(other + "/registry.sqlite")));
    // The store follows the variable from call to call, so setting it back is enough to reach the
    // first file.
    tsPalSetEnv(u"TESSARO_HOME", home);
    EXPECT_EQ(tsRegQueryString(TS_HKEY_CURRENT_USER, u"Software\\File", u"v", text), TsReg::Success);
    EXPECT_EQ(text, TsString(u"first home"));
}

TEST_F(RegistryTest, AFileThatIsNotAStoreIsReportedAndLeftAlone) {
    TsString home = tsPalGetEnv(u"TESSARO_HOME");
    std::string folder = tsTestMakeFolder("corrupt-home");
    const std::string junk(4096, 'x');
    tsTestWriteFile(folder + "/registry.sqlite", junk);
    tsPalSetEnv(u"TESSARO_HOME", TsString(folder));
    TsHKey key = nullptr;
    // The file is full of bytes that are no database. The store must neither replace it nor start
    // afresh, so the call fails and the handle stays null.
    EXPECT_EQ(tsRegCreateKeyEx(TS_HKEY_CURRENT_USER, u"Software\\X", 0, TsString(), 0, TsReg::Write, nullptr, &key,
                               nullptr),
              TsReg::BadDatabase);
    EXPECT_EQ(key, nullptr);
    TsString text;
    EXPECT_EQ(tsRegQueryString(TS_HKEY_CURRENT_USER, u"Software\\X", u"v", text), TsReg::BadDatabase);
    // The refused create and the refused query have not changed a byte.
    EXPECT_EQ(tsTestReadFile(folder + "/registry.sqlite"), junk);
    tsPalSetEnv(u"TESSARO_HOME", home);
    // The bad file does not spoil later calls; the home store takes writes as before.
    EXPECT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, u"Software\\X", u"v", u"ok"), TsReg::Success);
}

TEST_F(RegistryTest, AnotherProgramsDatabaseIsNeverAltered) {
    // SQLite is reached through the host library, which carries it.
    OtherConnection sqlite;
    ASSERT_TRUE(sqlite.found());
    // A failed ASSERT inside the lambda leaves just the lambda, not the test around it.
    auto makeDatabase = [&](const std::string& path, const char* sql) {
        ASSERT_EQ(sqlite.run(path, sql, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK) << sql;
    };
    const TsString home = tsPalGetEnv(u"TESSARO_HOME");
    struct Case {
        const char* what;
        // What the file holds before the store sees it. In the third case both of the store's
        // table names are there, but the extra table still marks the file as foreign.
        const char* sql;
    } foreign[] = {
        {"tables of its own", "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT)"},
        {"another application id", "PRAGMA application_id=1234"},
        {"the store's tables beside its own",
         "CREATE TABLE reg_keys(a); CREATE TABLE reg_values(b); CREATE TABLE notes(c)"},
    };
    int i = 0;
    for (const Case& c : foreign) {
        std::string folder = tsTestMakeFolder("foreign" + std::to_string(i++));
        const std::string path = folder + "/registry.sqlite";
        makeDatabase(path, c.sql);
        // Taken before the store is pointed at the folder, to be compared byte for byte once it
        // has refused.
        const std::string bytes = tsTestReadFile(path);
        tsPalSetEnv(u"TESSARO_HOME", TsString(folder));
        EXPECT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, u"Software\\X", u"v", u"x"), TsReg::BadDatabase) << c.what;
        TsString cause;
        EXPECT_EQ(tsRegStoreStatus(&cause), TsReg::BadDatabase) << c.what;
        // The code is the same as for a broken file, so the text of the cause is what tells the
        // two apart.
        EXPECT_NE(cause.toUtf8().find("another program"), std::string::npos) << cause.toUtf8();
        EXPECT_EQ(tsTestReadFile(path), bytes) << c.what;
        EXPECT_EQ(tsPalListFolder(TsString(folder)).size(), 1u) << c.what;  // no journal made beside it
    }
    // An empty file, and a store made before the store marked its files, are the store.
    std::string empty = tsTestMakeFolder("empty-store");
    tsTestWriteFile(empty + "/registry.sqlite", "");
    tsPalSetEnv(u"TESSARO_HOME", TsString(empty));
    EXPECT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, u"Software\\X", u"v", u"x"), TsReg::Success);
    std::string older = tsTestMakeFolder("older-store");
    // Builds the store's two tables by hand with one key and one value. The folded columns hold
    // the names in lower case, which is how they are looked up, and the name columns keep the case
    // as first written.
    makeDatabase(older + "/registry.sqlite",
                 "CREATE TABLE reg_keys(root INTEGER NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL,"
                 " PRIMARY KEY(root, folded));"
                 "CREATE TABLE reg_values(root INTEGER NOT NULL, key TEXT NOT NULL, folded TEXT NOT NULL,"
                 " name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(root, key, folded));"
                 "INSERT INTO reg_keys VALUES(1, 'software', 'Software');"
                 "INSERT INTO reg_values VALUES(1, 'software', 'v', 'v', 1, x'6f006c0064000000');");
    tsPalSetEnv(u"TESSARO_HOME", TsString(older));
    TsString text;
    // The row stored with root 1 is found under the current user. Its eight data bytes are the
    // UTF-16 text "old" with its zero, low byte first.
    EXPECT_EQ(tsRegQueryString(TS_HKEY_CURRENT_USER, u"Software", u"v", text), TsReg::Success);
    EXPECT_EQ(text, TsString(u"old"));
    EXPECT_EQ(tsRegStoreStatus(), TsReg::Success);
    tsPalSetEnv(u"TESSARO_HOME", home);
}

TEST_F(RegistryTest, AStoreThatCannotBeUsedSaysWhy) {
    const TsString home = tsPalGetEnv(u"TESSARO_HOME");
    std::string folder = tsTestMakeFolder("unusable");
    tsTestWriteFile(folder + "/file", "a file where the settings folder should be");
    struct Case {
        // The settings folder to try. The first lies below a regular file, so no folder can be
        // made there; the second exists but holds a file that is no database.
        std::string home;
        long code;
        const char* cause;
    } cases[] = {
        {folder + "/file/tessaro", TsReg::IoFailed, "cannot be made"},
        {folder + "/junk", TsReg::BadDatabase, "not a database"},
    };
    tsPalCreateFolders(TsString(folder + "/junk"));
    tsTestWriteFile(folder + "/junk/registry.sqlite", std::string(4096, 'x'));
    for (const Case& c : cases) {
        tsPalSetEnv(u"TESSARO_HOME", TsString(c.home));
        TsString cause;
        EXPECT_EQ(tsRegStoreStatus(&cause), c.code) << c.home;
        EXPECT_NE(cause.toUtf8().find(c.cause), std::string::npos) << cause.toUtf8();
        TsString text;
        // An ordinary query gives the same code as the status call, so a caller sees the trouble
        // without asking for the status.
        EXPECT_EQ(tsRegQueryString(TS_HKEY_CURRENT_USER, u"Software", u"v", text), c.code) << c.home;
    }
    tsPalSetEnv(u"TESSARO_HOME", home);
    // On success the cause is left as it was, so it has a meaning just after a failure.
    TsString cause = u"unchanged";
    EXPECT_EQ(tsRegStoreStatus(&cause), TsReg::Success);
    EXPECT_EQ(cause, TsString(u"unchanged"));
}

TEST_F(RegistryTest, ABatchTakesEffectWholeOrNotAtAll) {
    TsHKey key = createKey(TS_HKEY_CURRENT_USER, u"Software\\Batch");
    ASSERT_EQ(setString(key, u"kept", u"before"), TsReg::Success);
    // Reads through a path instead of the open handle, and turns a failed read into "(none)", so a
    // missing value compares like a text.
    auto read = [&](const char16_t* name) {
        TsString text;
        return tsRegQueryString(TS_HKEY_CURRENT_USER, u"Software\\Batch", name, text) == TsReg::Success
                   ? text.toUtf8()
                   : std::string("(none)");
    };
    // A write that fails inside: the batch's other writes are undone, the failure is its answer.
    ASSERT_EQ(tsRegBeginBatch(), TsReg::Success);
    EXPECT_EQ(setString(key, u"kept", u"during"), TsReg::Success);
    EXPECT_EQ(tsRegDeleteValue(key, u"nothing"), TsReg::FileNotFound);  // nothing to delete fails no batch
    EXPECT_EQ(setString(key, u"new", u"x"), TsReg::Success);
    EXPECT_EQ(read(u"kept"), "during");  // the batch sees its own writes
    // The fault strikes the next write, after two good writes have already been made in the batch.
    tsRegInjectFault(TsRegOperation::SetValue, TsReg::IoFailed);
    EXPECT_EQ(setString(key, u"third", u"x"), TsReg::IoFailed);
    // The caller asks to keep the batch, but one failed write decides against it, and its code is
    // given back. Checking this one answer is enough to learn of a failure inside.
    EXPECT_EQ(tsRegEndBatch(true), TsReg::IoFailed);
    EXPECT_EQ(read(u"kept"), "before");
    EXPECT_EQ(read(u"new"), "(none)");
    // The key itself was made before the batch, so it stays, with its one old value.
    EXPECT_EQ(valueNames(key), std::vector<TsString>{u"kept"});

    // Nested: the inner batch joins the outer; giving it up gives up both.
    ASSERT_EQ(tsRegBeginBatch(), TsReg::Success);
    ASSERT_EQ(tsRegBeginBatch(), TsReg::Success);
    EXPECT_EQ(setString(key, u"inner", u"x"), TsReg::Success);
    // Giving up is answered with RequestAborted even where it was asked for.
    EXPECT_EQ(tsRegEndBatch(false), TsReg::RequestAborted);
    // The outer batch wanted to keep its writes, but the inner one has already spoiled it. A
    // tsRegEndBatch is still due for each tsRegBeginBatch.
    EXPECT_EQ(tsRegEndBatch(true), TsReg::RequestAborted);
    EXPECT_EQ(read(u"inner"), "(none)");

    // All well: everything is kept, and a key made inside stays.
    ASSERT_EQ(tsRegBeginBatch(), TsReg::Success);
    ASSERT_EQ(tsRegBeginBatch(), TsReg::Success);
    EXPECT_EQ(setString(key, u"a", u"1"), TsReg::Success);
    EXPECT_EQ(tsRegDeleteValue(key, u"kept"), TsReg::Success);
    EXPECT_EQ(tsRegEndBatch(true), TsReg::Success);
    // Written after the inner batch ended but inside the outer one. The helper opens a key of its
    // own by path and still takes part in the batch.
    EXPECT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, u"Software\\Batch\\Sub", u"b", u"2"), TsReg::Success);
    EXPECT_EQ(tsRegEndBatch(true), TsReg::Success);
    EXPECT_EQ(read(u"a"), "1");
    EXPECT_EQ(read(u"kept"), "(none)");
    TsString text;
    EXPECT_EQ(tsRegQueryString(TS_HKEY_CURRENT_USER, u"Software\\Batch\\Sub", u"b", text), TsReg::Success);
    // The two ends matched the two begins, so a third has nothing to end.
    EXPECT_EQ(tsRegEndBatch(true), TsReg::InvalidParameter);  // none open
    tsRegCloseKey(key);
}

TEST_F(RegistryTest, EnumerationSeesTheKeyAsItIsAtEachIndex) {
    TsHKey key = createKey(TS_HKEY_CURRENT_USER, u"Software\\Walk");
    for (const char16_t* n : {u"a", u"b", u"c"}) ASSERT_EQ(setString(key, n, u"x"), TsReg::Success);
    char16_t buf[16];
    unsigned len = 16;
    ASSERT_EQ(tsRegEnumValue(key, 0, buf, &len, nullptr, nullptr, nullptr, nullptr), TsReg::Success);
    EXPECT_EQ(std::u16string(buf), u"a");
    // A change between two indexes is seen at the next one, as a walk by index sees it.
    ASSERT_EQ(tsRegDeleteValue(key, u"b"), TsReg::Success);
    // The call before left the length of "a" here, so the room has to be given again.
    len = 16;
    // With b gone, c has moved from index 2 to 1. A walk that deletes what it has just read must
    // therefore stay at the same index, or it skips the next value.
    ASSERT_EQ(tsRegEnumValue(key, 1, buf, &len, nullptr, nullptr, nullptr, nullptr), TsReg::Success);
    EXPECT_EQ(std::u16string(buf), u"c");
    // Also a change another process made.
    OtherConnection sqlite;
    ASSERT_TRUE(sqlite.found());
    // The row goes into the file directly, with key and name in lower case as the store looks them
    // up. The store gets no notice of it, so a list kept in memory would miss d at index 2.
    ASSERT_EQ(sqlite.run(tsRegStorePath().toUtf8(), "INSERT INTO reg_values VALUES(1, 'software\\walk', 'd', 'd', 1, x'7800')"),
              SQLITE_OK);
    len = 16;
    ASSERT_EQ(tsRegEnumValue(key, 2, buf, &len, nullptr, nullptr, nullptr, nullptr), TsReg::Success);
    EXPECT_EQ(std::u16string(buf), u"d");
    len = 16;
    EXPECT_EQ(tsRegEnumValue(key, 3, buf, &len, nullptr, nullptr, nullptr, nullptr), TsReg::NoMoreItems);
    // Many values in one walk.
    for (int i = 0; i < 500; ++i) ASSERT_EQ(setString(key, TsString::format(u"v%d", i), u"x"), TsReg::Success);
    // The 500 new values join a, c and d.
    EXPECT_EQ(valueNames(key).size(), 503u);
    tsRegCloseKey(key);
}

TEST_F(RegistryTest, AWriterThatDoesNotWaitIsToldTheStoreIsBusy) {
    ASSERT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, u"Software\\Busy", u"v", u"before"), TsReg::Success);
    // Another connection to the file holds the write lock, as a second process would.
    OtherConnection sqlite;
    ASSERT_TRUE(sqlite.found());
    // run() opens and closes a connection within one call, which would drop the lock. The
    // functions are used one by one here to hold it across the checks.
    auto open = sqlite.open;
    auto exec = sqlite.exec;
    auto close = sqlite.close;
    sqlite3* other = nullptr;
    ASSERT_EQ(open(tsRegStorePath().toUtf8().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, before anything is written.
    ASSERT_EQ(exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // The last argument asks not to wait. The choice belongs to the handle, so the write through
    // it answers Busy at once.
    TsHKey key = openKey(TS_HKEY_CURRENT_USER, u"Software\\Busy", TsReg::AllAccess, false);
    EXPECT_EQ(setString(key, u"v", u"during"), TsReg::Busy);
    // Readers are not held up by a writer.
    TsString text;
    EXPECT_EQ(tsRegQueryString(TS_HKEY_CURRENT_USER, u"Software\\Busy", u"v", text), TsReg::Success);
    EXPECT_EQ(text, TsString(u"before"));

    // Ending the transaction frees the lock, and the same handle can write without being opened
    // again.
    ASSERT_EQ(exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    close(other);
    EXPECT_EQ(setString(key, u"v", u"after"), TsReg::Success);
    tsRegCloseKey(key);
    EXPECT_EQ(tsRegQueryString(TS_HKEY_CURRENT_USER, u"Software\\Busy", u"v", text), TsReg::Success);
    EXPECT_EQ(text, TsString(u"after"));
}

TEST_F(RegistryTest, InjectedFaultsAnswerOnceAfterTheirSkips) {
    TsHKey key = createKey(TS_HKEY_CURRENT_USER, u"Software\\Faults");
    // The 1 lets one matching call through: writing a succeeds, the first try at b fails, and the
    // second succeeds because the fault is used up.
    tsRegInjectFault(TsRegOperation::SetValue, TsReg::IoFailed, 1);
    EXPECT_EQ(setString(key, u"a", u"1"), TsReg::Success);
    EXPECT_EQ(setString(key, u"b", u"2"), TsReg::IoFailed);
    EXPECT_EQ(setString(key, u"b", u"2"), TsReg::Success);
    // Without a count the very next open is struck, although the key exists and may be read.
    tsRegInjectFault(TsRegOperation::Open, TsReg::AccessDenied);
    TsHKey other = nullptr;
    EXPECT_EQ(tsRegOpenKeyEx(TS_HKEY_CURRENT_USER, u"Software\\Faults", 0, TsReg::Read, &other), TsReg::AccessDenied);
    EXPECT_EQ(other, nullptr);
    tsRegCloseKey(key);
}

TEST_F(RegistryTest, TheHostProfileIsTheProfilesDefaultValue) {
    TsHostApplicationServices* services = TsHostApplicationServices::current();
    // Profiles are the subkeys of this key, and the name of the current one is its default value.
    const TsString profiles = services->userProductRegistryKey() + u"\\Profiles";
    TsString name;
    // This needs a store in which no profile has been chosen yet.
    EXPECT_FALSE(services->currentProfile(name));

    services->ensureCurrentProfile();
    ASSERT_TRUE(services->currentProfile(name));
    EXPECT_EQ(name, TsString(kTsHostDefaultProfile));
    // The name alone is not enough; the profile's own key must exist too, and openKey fails the
    // test if it does not.
    tsRegCloseKey(openKey(TS_HKEY_CURRENT_USER, profiles + u"\\" + name, TsReg::Read));

    // A profile the user chose stays at the next start.
    ASSERT_TRUE(services->setCurrentProfile(u"Drafting"));
    // Run a second time, this keeps the profile that is set and does not go back to the default.
    services->ensureCurrentProfile();
    ASSERT_TRUE(services->currentProfile(name));
    EXPECT_EQ(name, TsString(u"Drafting"));
    tsRegCloseKey(openKey(TS_HKEY_CURRENT_USER, profiles + u"\\Drafting", TsReg::Read));
    // An empty name is refused.
    EXPECT_FALSE(services->setCurrentProfile(TsString()));
}
