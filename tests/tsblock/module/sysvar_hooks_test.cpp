// The palette's system variables as the module vets and follows them.

#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/pal/fs.h"
#include "host/rx/appservices.h"
#include "host/rx/sysvar.h"
#include "tests/support/host_commands.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/block_data_cache.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/module/block_service.h"
#include "tsblock/module/change_notifier.h"
#include "tsblock/module/sysvar_hooks.h"
#include "tsblock/recent/recent_registry_store.h"

#include <gtest/gtest.h>

namespace {

// Each test loads the module into the real host, assigns system variables through the host's
// variable dictionary, and checks what the module let through, changed or refused. Assignments go
// through set(), whose status and veto text tell the outcome, and are read back with text(). The
// vetting lasts only as long as the module is loaded, so some tests unload it, change a variable
// unwatched and load it again to see what the next start makes of it.
class SysvarHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tsTestLoadModule());
        folder = TsString(tsTestMakeFolder("hooks"));
    }
    void TearDown() override { tsTestUnloadModule(); }
    static TsRxVariable* var(const char16_t* name) { return TsRxVariablesDictionary::get()->getVariable(name); }
    // Reads the value as the host shows it, which may differ from storedValue(): an empty
    // BLOCKSYNCFOLDER is stored as empty but reads here as the default folder.
    static TsString text(const char16_t* name) {
        TsVarValue v;
        var(name)->getValue(v);
        return v.text;
    }
    static Tsro::ErrorStatus set(const char16_t* name, const TsString& value, TsString* veto = nullptr) {
        return var(name)->setValue(TsVarValue::ofString(value), veto);
    }
    TsString folder;
};

TEST_F(SysvarHooksTest, BlockNavigateTakesFoldersAndDrawingsAndRefusesTheRest) {
    // Both files must exist, so that notes.txt is refused for its kind and not for being absent.
    // The drawing holds only "x" and is still accepted, so its contents play no part in the check.
    ASSERT_TRUE(tsPalWriteFileAtomic(folder + u"/notes.txt", "x"));
    ASSERT_TRUE(tsPalWriteFileAtomic(folder + u"/parts.dwg", "x"));
    struct Case {
        TsString value;
        bool accepted;
        TsString stored;
        unsigned message;
    } cases[] = {
        {u"  \"" + folder + u"\"  ", true, folder, 0},
        {u".", true, u".", 0},
        {folder + u"/parts.dwg", true, folder + u"/parts.dwg", 0},
        {folder + u"/notes.txt", false, TsString(), 1585},
        {folder + u"/missing", false, TsString(), 30122},
    };
    for (const Case& c : cases) {
        // Every row starts from ".", the value a refused assignment must leave behind.
        SCOPED_TRACE(c.value.toUtf8());
        set(u"BLOCKNAVIGATE", u".");
        TsString veto;
        const Tsro::ErrorStatus es = set(u"BLOCKNAVIGATE", c.value, &veto);
        EXPECT_EQ(es == Tsro::eOk, c.accepted);
        if (c.accepted) EXPECT_EQ(text(u"BLOCKNAVIGATE"), c.stored);
        else {
            EXPECT_EQ(text(u"BLOCKNAVIGATE"), u".");
            EXPECT_EQ(veto, loadBlockResourceString(c.message));
            // Without this, the comparison above would also pass if both texts were empty.
            EXPECT_FALSE(veto.isEmpty());
        }
    }
}

TEST_F(SysvarHooksTest, BlockSyncFolderIsTrimmedFollowedAndDefaultedWhileEmpty) {
    const TsString sub = folder + u"/sync";
    ASSERT_TRUE(tsPalCreateFolders(sub));
    // Trailing separators of either kind are cut, but a root keeps one: "//" is stored as "/", not
    // as an empty text. "." and blanks are stored as empty, which stands for the default folder.
    struct Case {
        TsString value;
        bool accepted;
        TsString stored;  // as stored; empty shows the default folder
    } cases[] = {
        {sub + u"///", true, sub},
        {sub + u"\\\\", true, sub},
        {u"\"" + sub + u"\"", true, sub},
        {u"/", true, u"/"},
        {u"//", true, u"/"},
        {u".", true, TsString()},
        {u"   ", true, TsString()},
        {folder + u"/nowhere/", false, TsString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toUtf8());
        set(u"BLOCKSYNCFOLDER", TsString());
        TsString veto;
        EXPECT_EQ(set(u"BLOCKSYNCFOLDER", c.value, &veto) == Tsro::eOk, c.accepted);
        if (!c.accepted) {
            // The message must name the refused folder. Searching without the final slash matches
            // whether or not the value was trimmed first.
            EXPECT_NE(veto.find(folder + u"/nowhere"), TsString::npos) << veto.toUtf8();
            continue;
        }
        // One assignment is seen three ways: the raw stored text, the copy in BLOCKSRECENTFOLDER,
        // which stays empty when the value is empty, and the shown value, which falls back to the
        // default.
        EXPECT_EQ(var(u"BLOCKSYNCFOLDER")->storedValue().text, c.stored);
        EXPECT_EQ(text(u"BLOCKSRECENTFOLDER"), c.stored);
        EXPECT_EQ(text(u"BLOCKSYNCFOLDER"), c.stored.isEmpty() ? TsContentUtils::getBlockSyncFolderDefault() : c.stored);
    }
}

TEST_F(SysvarHooksTest, TheSyncFolderFollowsTheStoredCopyAtTheNextStartUnlessOnlyTheCaseDiffers) {
    const TsString sub = folder + u"/Sync";
    ASSERT_TRUE(tsPalCreateFolders(sub));
    ASSERT_EQ(set(u"BLOCKSYNCFOLDER", sub), Tsro::eOk);
    // With the hooks gone, the change to the copy below is not followed at once, so only the next
    // load can pick it up.
    ASSERT_TRUE(tsTestUnloadModule());
    // The stored copy is changed behind the module's back; the next start takes it.
    var(u"BLOCKSRECENTFOLDER")->setValue(TsVarValue::ofString(folder));
    ASSERT_TRUE(tsTestLoadModule());
    EXPECT_EQ(text(u"BLOCKSYNCFOLDER"), folder);
    ASSERT_TRUE(tsTestUnloadModule());
    var(u"BLOCKSRECENTFOLDER")->setValue(TsVarValue::ofString(folder.toUpper()));
    ASSERT_TRUE(tsTestLoadModule());
    // The copy now differs from the value only in letter case, so the spelling taken at the
    // previous start stays.
    EXPECT_EQ(text(u"BLOCKSYNCFOLDER"), folder);
}

TEST_F(SysvarHooksTest, LoweringTheRecentListLengthRewritesTheStoreAndTheCache) {
    std::vector<TsContentRecentBlock> list;
    for (int i = 0; i < 5; ++i) {
        const TsString path = folder + TsString::format(u"/lib%d.dwg", i);
        TsDbDatabase lib;
        TsDbDrawingBuilder(&lib).line(TsGePoint3d(), TsGePoint3d(1, 0, 0), TsDbDrawingBuilder(&lib).block(u"B"));
        ASSERT_EQ(lib.saveAs(path), Tsro::eOk);
        TsContentRecentBlock item(path, u"B");
        item.setInsertTime(1000 + i);
        list.push_back(item);
    }
    saveRecentBlockListToRegistry(list);
    // Cleared last, so that only the change of length below can raise it.
    getNotifierDirtyFlag(1) = false;
    ASSERT_EQ(var(u"BLOCKMRULIST")->setValue(TsVarValue::ofShort(2)), Tsro::eOk);
    std::vector<TsContentRecentBlock> stored;
    readRecentBlockListFromRegistry(stored);
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_TRUE(getNotifierDirtyFlag(1));
    // The capacity does not drop to the list length itself: for a length of 2 it is 52.
    EXPECT_EQ(tsBlockDataCacheInstance().capacity(), 52);
}

TEST_F(SysvarHooksTest, SetvarPrintsAVeto) {
    const std::string out = tsTestRunCommand(u"SETVAR", u"BLOCKNAVIGATE;" + folder + u"/missing");
    EXPECT_NE(out.find(loadBlockResourceString(30122).toUtf8()), std::string::npos) << out;
}

TEST_F(SysvarHooksTest, TheUnloadUnhooksAndASecondRegistrationDoesNothing) {
    EXPECT_TRUE(blockSysvarHooksRegistered());
    EXPECT_TRUE(registerBlockSysvarHooks());
    ASSERT_TRUE(tsTestUnloadModule());
    EXPECT_FALSE(blockSysvarHooksRegistered());
    EXPECT_EQ(TsRxVariablesDictionary::get()->overruleOf(u"BLOCKSYNCFOLDER"), nullptr);
    // Without the hooks nothing is vetted.
    EXPECT_EQ(set(u"BLOCKNAVIGATE", folder + u"/missing"), Tsro::eOk);
    // Leaves the module loaded, as SetUp() did, for TearDown() to unload.
    ASSERT_TRUE(tsTestLoadModule());
}

}  // namespace
