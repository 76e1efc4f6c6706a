// Block libraries: the path record from a local path and from its four texts, the library's JSON,
// the owning list with its copies, and the list in the settings store (its text, its order, a save
// that fails half way).

#include "host/base/resultcodes.h"
#include "host/pal/filesource.h"
#include "host/pal/fs.h"
#include "host/pal/registry.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/metadata/block_library.h"
#include "tsblock/metadata/library_json.h"
#include "tsblock/metadata/library_utils.h"
#include "tsblock/module/palisade_repository.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Every test works on the same two places, the registry key of the library list and a folder on
// disk, so what a test finds depends on the set-up leaving both ready. The helpers split the work:
// localLibrary makes the records, stored reads the key without going through the list class, and
// relativePaths shows a list in its own order.
class BlockLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        createPalisadeRegistryStores();
        key = blockLibrariesKeyPath();
        // A fatal failure in SetUp makes the framework skip the test body, so no test goes on to
        // write or delete values under an empty key.
        ASSERT_FALSE(key.isEmpty());
        folder = tsTestMakeFolder("libraries");
    }
    // The framework calls this after a failed assertion too, so an injected fault or a registered
    // folder that a test left behind cannot reach the next test.
    void TearDown() override {
        tsRegClearFaults();
        tsPalClearFileSources();
    }
    static TsPalisadeRepository* store() { return TsPalisadeRepository::instance_currentUser(); }
    // The stored values by name.
    std::map<std::string, std::string> stored() {
        // Names are sorted by the map, so this view shows what is stored but not the order in
        // which the store enumerates it. Tests of the order have to go through load.
        std::map<std::string, std::string> out;
        std::vector<TsString> names;
        store()->enumValueNames(key, names);
        for (const TsString& n : names) {
            TsString v;
            store()->readString(key, n, v);
            out[n.toUtf8()] = v.toUtf8();
        }
        return out;
    }
    // The caller owns the returned library: it either goes into a TsBlockLibraryList, which then
    // owns it, or into a unique_ptr. With "Local" as the technology the relative text is the whole
    // path.
    static TsBlockLibrary* localLibrary(const TsString& path, const TsString& backend = TsString()) {
        auto* library = new TsBlockLibrary();
        library->setPath(TsBlockTranslatedPath(path, u"Local", u"NULL", TsString(), true));
        library->setBackendId(backend);
        return library;
    }
    // Gives a test one stored value in the escaped form that load understands, so it can be
    // written under a name and in an order that save would not choose.
    static TsString registryText(const TsString& path) {
        std::unique_ptr<TsBlockLibrary> library(localLibrary(path));
        return jsonToRegistryText(library->toJson());
    }
    // The list's own order is kept, unlike in stored, which makes this the form to compare after
    // load or a copy.
    static std::vector<std::string> relativePaths(const TsBlockLibraryList& list) {
        std::vector<std::string> out;
        for (const TsBlockLibrary* l : list) out.push_back(l->getRelativePath().toUtf8());
        return out;
    }
    TsString key;
    std::string folder;
};

}  // namespace

TEST_F(BlockLibraries, PathRecordFromALocalPathFollowsTheFileSourceTable) {
    const TsString dropbox(folder + "/Dropbox"), icloud(folder + "/iCloud"), nas(folder + "/Nas");
    // The three folders differ in what is expected of them: a path below the first is cut to
    // "Lib", one below the third to "a.dwg", while one below the second is treated as a plain
    // local path although its folder is registered.
    tsPalRegisterFileSource(dropbox, u"Dropbox", u"Basic", u"dbx");
    tsPalRegisterFileSource(icloud, u"iCLOUD", u"Plus", u"ic");
    tsPalRegisterFileSource(nas, u"Local Network", u"NULL", TsString());
    // Only "Lib" and "plain.dwg" are created. The files below iCloud and Nas do not exist, and are
    // expected to be recorded as no folder.
    tsPalCreateFolders(TsString(folder + "/Dropbox/Lib"));
    tsTestWriteFile(folder + "/plain.dwg", "x");
    struct Case {
        std::string path;
        bool isFolder;
        std::string relative;
        const char16_t *technology, *subscription, *identifier, *provider;
    } cases[] = {
        {folder + "/Dropbox/Lib", true, "Lib", u"Dropbox", u"Basic", u"dbx", u"dropbox_personal"},
        {folder + "/iCloud/a.dwg", false, folder + "/iCloud/a.dwg", u"Local", u"NULL", u"", u"local"},
        {folder + "/plain.dwg", false, folder + "/plain.dwg", u"Local", u"NULL", u"", u"local"},
        {folder + "/Nas/a.dwg", false, "a.dwg", u"Local Network", u"NULL", u"", u"network_drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TsBlockTranslatedPath p;
        p.setFromFullPath(TsString(c.path));
        EXPECT_EQ(p.fullPath, TsString(c.path));
        EXPECT_EQ(p.isFolder, c.isFolder);
        EXPECT_EQ(p.relativePath, TsString(c.relative));
        EXPECT_EQ(p.technologyUtilized, TsString(c.technology));
        EXPECT_EQ(p.subscriptionType, TsString(c.subscription));
        EXPECT_EQ(p.providerIdentifier, TsString(c.identifier));
        EXPECT_EQ(p.provider, TsString(c.provider));
    }
    // From the four texts the full path comes back through the table, wherever the folder lies now.
    TsBlockTranslatedPath moved(u"Lib", u"Dropbox", u"basic", u"dbx", true);
    EXPECT_EQ(moved.fullPath, TsString(u""));  // "basic" names no registered folder
    // The provider is found for "basic" although the folder was not, so the two lookups treat case
    // differently: the folder needs the registered spelling, the provider does not.
    EXPECT_EQ(moved.provider, TsString(u"dropbox_personal"));
    TsBlockTranslatedPath back(u"Lib", u"Dropbox", u"Basic", u"dbx", true);
    EXPECT_EQ(back.fullPath, TsString(folder + "/Dropbox/Lib"));
    // A subscription that the provider lookup does not know gives an empty provider, not "local"
    // or the nearest match.
    EXPECT_EQ(TsBlockTranslatedPath(u"Lib", u"Dropbox", u"Personal", u"dbx", true).provider, TsString());
}

TEST_F(BlockLibraries, LibraryJsonKeepsEveryStoredFieldAndSkipsWhatIsMissingOrMistyped) {
    TsBlockLibrary library;
    library.setPath(TsBlockTranslatedPath(TsString(folder + "/T\u00fcr \"Lib\""), u"Local", u"NULL", TsString(), true));
    library.setBackendId(u"b-7");
    // This is 2^53 + 1, the first whole number a double cannot hold. Passed through a double it
    // would come back as 9007199254740992, so the time has to stay a 64-bit integer all the way.
    library.setLastAccessTime(9007199254740993LL);
    const Json::Value json = library.toJson();
    EXPECT_EQ(json.getMemberNames().size(), 7u) << "the full path and the provider are derived, not stored";
    std::unique_ptr<TsBlockLibrary> back(TsBlockLibrary::createFromJson(json));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getRelativePath(), library.getRelativePath());
    EXPECT_EQ(back->getFullPath(), library.getRelativePath());
    EXPECT_EQ(back->getProvider(), TsString(u"local"));
    EXPECT_TRUE(back->getIsFolder());
    EXPECT_EQ(back->getBackendId(), TsString(u"b-7"));
    EXPECT_EQ(back->getLastAccessTime(), 9007199254740993LL);

    // A null value gives no library at all, while the other unusable texts below give an empty
    // one. Load relies on such a difference to skip a stored "null".
    EXPECT_EQ(TsBlockLibrary::createFromJson(Json::Value()), nullptr);
    // Nothing is converted: the number 7 does not become the path "7", the text "true" does not
    // set the flag and the text "12" does not become a time. Each mistyped member leaves its field
    // at the default.
    for (const char* text : {"{}", "[1]", "5", R"({"RelativePath":7,"IsFolder":"true","AccessTime":"12",
                              "BackendId":{"a":1},"TechnologyUtilized":null})"}) {
        std::unique_ptr<TsBlockLibrary> empty(TsBlockLibrary::createFromJson(parseJsonFromTsString(TsString(text))));
        ASSERT_TRUE(empty) << text;
        EXPECT_TRUE(empty->getRelativePath().isEmpty()) << text;
        EXPECT_TRUE(empty->getTechnologyUtilized().isEmpty()) << text;
        EXPECT_TRUE(empty->getBackendId().isEmpty()) << text;
        EXPECT_FALSE(empty->getIsFolder()) << text;
        EXPECT_EQ(empty->getLastAccessTime(), 0) << text;
    }
}

TEST_F(BlockLibraries, RegistryTextReadsBackWhateverThePathHolds) {
    // Stored text -> what it reads as: "&amp;" and "&quot;" in one pass, so the ampersand of an
    // escaped "&quot;" stays an ampersand.
    const std::pair<const char16_t*, const char16_t*> reads[] = {
        {u"a&quot;b", u"a\"b"},       {u"&amp;quot;", u"&quot;"}, {u"&amp;amp;", u"&amp;"},
        {u"a&b &c;", u"a&b &c;"},     {u"&quot", u"&quot"},       {u"&&quot;&", u"&\"&"},
        {u"", u""},
    };
    // For "&amp;quot;" one pass turns "&amp;" into an ampersand and moves on, leaving "&quot;".
    // Replacing one entity over the whole text and then the other could turn that into a quote. An
    // entity without its semicolon is left as it stands.
    for (const auto& [text, expected] : reads) {
        TsString t(text);
        unescapeRegistryText(t);
        EXPECT_EQ(t, TsString(expected)) << TsString(text).toUtf8();
    }
    // JSON escaping comes first and gives "a&\"b" with its outer quotes; then the ampersand
    // becomes "&amp;" and each quote "&quot;", while the backslash stays. If quotes were replaced
    // before ampersands, the new "&quot;" would be escaped a second time.
    EXPECT_EQ(jsonToRegistryText(Json::Value("a&\"b")), TsString(u"&quot;a&amp;\\&quot;b&quot;"));

    TsBlockLibraryList list;
    // Some of these names already contain the text of an entity. It belongs to the path and must
    // return unchanged, which works only if save escapes ampersands as well as quotes.
    for (const char* name : {"/a\"b", "/x&amp;y", "/q&quot;r", "/&amp;quot;", "/T\xC3\xBCr & Co"})
        list.push_back(localLibrary(TsString(folder + name)));
    ASSERT_TRUE(list.save());
    for (const auto& [name, text] : stored()) {
        EXPECT_EQ(text.find('"'), std::string::npos) << name;
        tsTestSaveFuzzSeed("block_library", text);
    }
    TsBlockLibraryList back;
    ASSERT_TRUE(back.load());
    EXPECT_EQ(relativePaths(back), relativePaths(list));
}

TEST_F(BlockLibraries, SaveReplacesTheStoredValuesAndLoadKeepsTheStoresOrder) {
    TsBlockLibraryList five;
    for (int i = 1; i <= 5; ++i) five.push_back(localLibrary(TsString::format(u"/lib%d", i)));
    ASSERT_TRUE(five.save());
    // A value that save did not write. The count of three further down shows that it goes together
    // with Library4 and Library5: save takes the whole key for the list, so nothing else can be
    // kept there.
    ASSERT_TRUE(store()->writeString(key, u"Other", u"x"));
    TsBlockLibraryList three;
    for (int i = 1; i <= 3; ++i) three.push_back(localLibrary(TsString::format(u"/new%d", i)));
    ASSERT_TRUE(three.save());
    std::map<std::string, std::string> values = stored();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_TRUE(values.count("Library1") && values.count("Library2") && values.count("Library3"));

    // Enumeration order, not the numbers of the names; values that are no library are skipped.
    store()->deleteValue(key, u"Library1");
    store()->deleteValue(key, u"Library2");
    store()->deleteValue(key, u"Library3");
    // Library2 is written before Library1, with two unusable values around them, so sorting by
    // name or by number would give "/first" first and fail.
    store()->writeString(key, u"Library2", registryText(u"/second"));
    // Unescaped, this is a JSON object cut after its first colon, so it fails in the parser;
    // "Null" parses but yields no library. Neither makes load as a whole fail.
    store()->writeString(key, u"Broken", u"{&quot;RelativePath&quot;:");
    store()->writeString(key, u"Null", u"null");
    store()->writeString(key, u"Library1", registryText(u"/first"));
    TsBlockLibraryList list;
    // Load replaces the contents and does not append, so this entry must be gone afterwards.
    list.push_back(localLibrary(u"/dropped by load"));
    ASSERT_TRUE(list.load());
    EXPECT_EQ(relativePaths(list), (std::vector<std::string>{"/second", "/first"}));
    EXPECT_EQ(TsBlockLibraryUtils::getLibraryList(), (TsArray<TsString>{u"/second", u"/first"}));

    store()->writeString(key, u"Library1", TsString());
    tsRegDeleteTree(tsRegCurrentUser(), key);
    // A missing key counts as an empty list and not as an error, and the two entries loaded before
    // are dropped.
    EXPECT_TRUE(list.load());
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(TsBlockLibraryUtils::getLibraryList().empty());
}

TEST_F(BlockLibraries, ASaveThatFailsKeepsTheStoredList) {
    TsBlockLibraryList before;
    for (const char16_t* p : {u"/a", u"/b", u"/c"}) before.push_back(localLibrary(p));
    ASSERT_TRUE(before.save());
    const std::map<std::string, std::string> kept = stored();
    struct Case {
        TsRegOperation operation;
        // How many operations of that kind succeed before one fails. With 1, the first new value
        // is already written when the second write fails, so save has to put the old one back.
        int skip;
        const char* what;
    } cases[] = {
        {TsRegOperation::SetValue, 0, "the first write"},
        {TsRegOperation::SetValue, 1, "the second write"},
        {TsRegOperation::EnumValue, 0, "the enumeration"},
        {TsRegOperation::DeleteValue, 0, "a removal"},
    };
    for (const Case& c : cases) {
        TsBlockLibraryList shorter;
        // Two entries against three stored ones leave a value to remove, so the case that fails a
        // removal really reaches one.
        for (const char16_t* p : {u"/x", u"/y"}) shorter.push_back(localLibrary(p));
        tsRegInjectFault(c.operation, TsReg::IoFailed, c.skip);
        EXPECT_FALSE(shorter.save()) << c.what;
        // Cleared before the comparison because stored enumerates the values itself and could run
        // into the same fault.
        tsRegClearFaults();
        // The list was saved once, before the loop, so each case also starts from what the
        // previous failed save left behind.
        EXPECT_EQ(stored(), kept) << c.what;
    }
}

TEST_F(BlockLibraries, CopiesOwnTheirLibrariesAndResetCanLeaveThemAlive) {
    // Run under the address sanitizer: a library deleted twice or never fails the test.
    TsBlockLibraryList list;
    list.push_back(localLibrary(u"/a", u"1"));
    list.push_back(localLibrary(u"/b", u"2"));
    {
        TsBlockLibraryList copy(list);
        ASSERT_EQ(copy.size(), 2u);
        // Different pointers show that the libraries themselves were copied, so either list can
        // delete its own.
        EXPECT_NE(copy.front(), list.front());
        EXPECT_EQ(copy.front()->getBackendId(), TsString(u"1"));
        TsBlockLibraryList assigned;
        assigned.push_back(localLibrary(u"/c"));
        assigned = copy;
        // An assignment that empties its target before copying would destroy its own source here
        // and end with an empty list.
        assigned = assigned;
        EXPECT_EQ(relativePaths(assigned), (std::vector<std::string>{"/a", "/b"}));
    }
    // Both copies have been destroyed by now. Had they shared libraries with this list, these
    // reads would touch freed memory.
    EXPECT_EQ(relativePaths(list), (std::vector<std::string>{"/a", "/b"}));
    std::vector<std::unique_ptr<TsBlockLibrary>> kept;
    // The pointers are taken over before reset(false), which empties the list without deleting
    // anything. With reset(true) they would be deleted here and again by the unique_ptrs.
    for (TsBlockLibrary* l : list) kept.emplace_back(l);
    list.reset(false);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(kept[0]->getRelativePath(), TsString(u"/a"));
    EXPECT_EQ(kept[1]->getRelativePath(), TsString(u"/b"));
    list.push_back(localLibrary(u"/d"));
    list.reset(true);
    EXPECT_TRUE(list.empty());
}

TEST_F(BlockLibraries, LastAccessedLibraryAndSupportedDrawingFiles) {
    EXPECT_EQ(TsBlockLibraryUtils::getLastAccessedLibrary(), TsString());
    ASSERT_TRUE(TsBlockLibraryUtils::setLastAccessedLibrary(u"/lib/T\u00fcr"));
    EXPECT_EQ(TsBlockLibraryUtils::getLastAccessedLibrary(), TsString(u"/lib/T\u00fcr"));
    TsString direct;
    // Read by name from the profile key, so that the place of the value is fixed too and not only
    // that the setter and getter agree.
    ASSERT_TRUE(store()->readString(buildPalisadeProfileKeyPath(), u"LastAccessedLibrary", direct));
    EXPECT_EQ(direct, TsString(u"/lib/T\u00fcr"));

    // Only the last part of the path counts, and it needs a name before the extension: "/lib/.dwg"
    // has none, while "/lib/a..dwg" has "a.". A folder called "lib.dwg" does not help the file "a"
    // in it.
    const std::pair<const char16_t*, bool> files[] = {
        {u"/lib/a.dwg", true},   {u"/lib/A.DWG", true},  {u"C:\\lib\\b.Dwt", true}, {u"t\u00fcr.dwg", true},
        {u"/lib/.dwg", false},   {u"/lib/a.dxf", false}, {u"/lib/a", false},         {u"/lib/a.dwg.bak", false},
        {u"/lib/..", false},     {u".", false},          {u"", false},               {u"/lib.dwg/a", false},
        {u"/lib/a.dwgx", false}, {u"/lib/a..dwg", true},
    };
    // None of these files is created here, so the answer has to come from the text of the path.
    for (const auto& [path, supported] : files)
        EXPECT_EQ(TsBlockLibraryUtils::isSupportedDrawingFile(path), supported) << TsString(path).toUtf8();
}
