// Content utilities: the state of the running command and insertion, redefinition, file names,
// modification times, the machine's identity and the usage trace.

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/ed/paste.h"
#include "host/pal/filesource.h"
#include "host/pal/fs.h"
#include "host/pal/machineid.h"
#include "host/pal/registry.h"
#include "host/rx/appservices.h"
#include "host/rx/sysvar.h"
#include "host/rx/usagetrace.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/module/palisade_repository.h"

#include <gtest/gtest.h>

namespace {

using Cmd = TsContentUtils::CommandState;

// Drives the static helpers of TsContentUtils by setting the process-wide state they read and
// checking their answers. That state is set through the class's own setters, the host's paste
// path, system variables, the open documents, the registry and the usage tracer. Several tests
// walk a table of inputs with expected results. SetUp starts the host and makes a folder for the
// files the test body writes; TearDown empties the command state, redefined name, time source and
// paste path again.
class ContentUtilsState : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        m_folder = tsTestMakeFolder("state");
    }
    // Runs even when an ASSERT ends the test body early. Dropping the time source matters most:
    // ModificationTimesOfBlocks installs a lambda that holds a local id by reference, and that
    // local is gone once the body returns.
    void TearDown() override {
        TsContentUtils::setCommandState(Cmd());
        TsContentUtils::setRedefiningBlockName(TsString());
        TsContentUtils::setBlockModifyTimeSource(nullptr);
        tsedSetInsertPasteSourceFilePath(TsString());
    }
    std::string m_folder;
};

// The flag is a pointer to member, so a row can raise any one flag of the state by name; left
// null, the state differs from a default one in its name alone.
Cmd command(const char16_t* name, bool Cmd::*flag = nullptr) {
    Cmd c;
    c.activeCommandName = name;
    if (flag) c.*flag = true;
    return c;
}

}  // namespace

TEST_F(ContentUtilsState, WhetherABlockChangeComesFromACommandThatEditsBlocks) {
    struct Row {
        const char* what;
        Cmd state;
        const char16_t* pasteSource;
        const char16_t* redefining;
        bool expected;
    };
    // BEDIT carries no flag and counts as editing, while executetool carries none either and is
    // told apart by its name. A paste path makes a paste even with no command running. A
    // redefinition outweighs both: the INSERT flag alone gives false, but gives true once Door is
    // being redefined, even with a paste path set.
    const Row rows[] = {
        {"no command", Cmd(), u"", u"", true},
        {"an editing command", command(u"BEDIT"), u"", u"", true},
        {"rename", command(u"RENAME", &Cmd::rename), u"", u"", true},
        {"block", command(u"BLOCK", &Cmd::block), u"", u"", true},
        {"block close", command(u"BCLOSE", &Cmd::blockClose), u"", u"", true},
        {"insert", command(u"INSERT", &Cmd::insert), u"", u"", false},
        {"paste", command(u"PASTECLIP", &Cmd::paste), u"", u"", false},
        {"a paste the host reports", Cmd(), u"/tmp/clip.dwg", u"", false},
        {"copy", command(u"COPY", &Cmd::copy), u"", u"", false},
        {"a tool", command(u"executetool"), u"", u"", false},
        {"dropped geometry", command(u"DROPGEOM", &Cmd::dropGeom), u"", u"", false},
        {"block replace", command(u"BREPLACE", &Cmd::blockReplace), u"", u"", false},
        {"save", command(u"QSAVE", &Cmd::saving), u"", u"", false},
        {"a redefinition during a paste", command(u"PASTECLIP", &Cmd::paste), u"", u"Door", true},
        {"a redefinition during an insert", command(u"INSERT", &Cmd::insert), u"/tmp/clip.dwg", u"Door", true},
    };
    for (const Row& r : rows) {
        TsContentUtils::setCommandState(r.state);
        tsedSetInsertPasteSourceFilePath(r.pasteSource);
        TsContentUtils::setRedefiningBlockName(r.redefining);
        EXPECT_EQ(TsContentUtils::isInCommandModifyBlock(), r.expected) << r.what;
    }
}

TEST_F(ContentUtilsState, CommandQueriesFollowTheState) {
    TsContentUtils::setCommandState(command(u"bsearch"));
    EXPECT_TRUE(TsContentUtils::isBConvertCmd());
    EXPECT_FALSE(TsContentUtils::isExecuteToolCmd());
    TsContentUtils::setCommandState(command(u"DetectConvert"));
    EXPECT_TRUE(TsContentUtils::isBConvertCmd());
    TsContentUtils::setCommandState(command(u"WBLOCK", &Cmd::wblock));
    EXPECT_TRUE(TsContentUtils::isInWBlock());
    EXPECT_EQ(TsContentUtils::getActiveCommandName(), TsString(u"WBLOCK"));
    EXPECT_FALSE(TsContentUtils::isPaste());
    // The command is still WBLOCK and its paste flag is still down, so the path alone turns the
    // answer.
    tsedSetInsertPasteSourceFilePath(u"/tmp/clip.dwg");
    EXPECT_TRUE(TsContentUtils::isPaste());
    TsContentUtils::setCommandState(Cmd());
    EXPECT_TRUE(TsContentUtils::getActiveCommandName().isEmpty());
    EXPECT_FALSE(TsContentUtils::isInWBlock());

    TsContentUtils::setIsInsertingBlockDirectly(true);
    TsContentUtils::setisDragInsertingDrawingDirectly(true);
    EXPECT_TRUE(TsContentUtils::isInsertingBlockDirectly());
    EXPECT_TRUE(TsContentUtils::isDragInsertingDrawingDirectly());
    TsContentUtils::setIsInsertingBlockDirectly(false);
    EXPECT_FALSE(TsContentUtils::isInsertingBlockDirectly());
}

TEST_F(ContentUtilsState, WhetherABlockOfAFileMayRedefineTheDrawingsBlock) {
    // Asked before any document opens, because the answer depends on the blocks of the current
    // drawing: with none there is nothing to redefine.
    EXPECT_FALSE(TsContentUtils::isBlockCanBeRedefined(u"/x/Door.dwg", u""));  // no drawing open
    TsString own = tsTestWriteBlockFile(m_folder + "/Host.dwg", {"Door", "a.b", "Window"});
    ASSERT_NE(tsDocManagerPtr()->openDocument(own), nullptr);
    // The spelling differs from the open drawing's path in case alone. Door exists in the drawing,
    // so its row can give false only if the two paths compare equal without regard to case.
    TsString ownInOtherCase = own;
    ownInOtherCase.replace(u"Host.dwg", u"HOST.DWG");
    struct Row {
        TsString path;
        const char16_t* block;
        bool expected;
    };
    // An empty block name means the name comes from the path, with the folder cut at either kind
    // of slash. A given name takes its place, so Chair.dwg with window passes through the
    // drawing's Window, matched without regard to case.
    const Row rows[] = {
        {u"C:\\x\\Door.dwg", u"", true},    // the file's name names the block
        {u"/lib/a.dwg.b.dwg", u"", true},   // every ".dwg" goes: a.b
        {u"/lib/Chair.dwg", u"", false},
        {u"/lib/Chair.dwg", u"window", true},
        {u"/lib/Chair.dwg", u"Table", false},
        {own, u"Door", false},              // the drawing's own file
        {ownInOtherCase, u"Door", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TsContentUtils::isBlockCanBeRedefined(r.path.c_str(), r.block), r.expected) << r.path << " " << TsString(r.block);
    ASSERT_EQ(tsedSetVar(u"TRACEMODE", TsVarValue::ofShort(2)), TsRt::Normal);
    EXPECT_FALSE(TsContentUtils::isBlockCanBeRedefined(u"C:\\x\\Door.dwg", u""));
    tsedSetVar(u"TRACEMODE", TsVarValue::ofShort(0));

    // A drawing never saved has no file of its own to compare with.
    tsDocManagerPtr()->newDocument();
    tsTestAddBlocks(tsdbWorkingDatabase(), {"Door"});
    EXPECT_TRUE(TsContentUtils::isBlockCanBeRedefined(u"Drawing1.dwg", u"Door"));
    EXPECT_TRUE(TsContentUtils::getCurDocFileName().isEmpty());
}

TEST_F(ContentUtilsState, RedefineModeAndFileNames) {
    EXPECT_EQ(TsContentUtils::get_BLOCKREDEFINEMODE_sysvar_value(), TsContentUtils::kRedefineModeAskInDialog);
    tsedSetVar(u"BLOCKREDEFINEMODE", TsVarValue::ofShort(0));
    EXPECT_EQ(TsContentUtils::get_BLOCKREDEFINEMODE_sysvar_value(), TsContentUtils::kRedefineModeKeepExisting);
    // With the variable gone the answer is not the 0 set above but the same as at the start: a
    // missing variable means asking in the dialog.
    TsRxVariablesDictionary::get()->removeVariable(u"BLOCKREDEFINEMODE");
    EXPECT_EQ(TsContentUtils::get_BLOCKREDEFINEMODE_sysvar_value(), TsContentUtils::kRedefineModeAskInDialog);

    struct Row {
        const char16_t* path;
        const char16_t* withExt;
        const char16_t* withoutExt;
    };
    // The last slash of either kind ends the folder, so C:/a\b.dwg gives b.dwg and then b. Just
    // the last extension is cut, so a.b.dwg becomes a.b. A path that ends in a slash gives an
    // empty name.
    const Row rows[] = {
        {u"C:/a\\b.dwg", u"b.dwg", u"b"}, {u"b.dwg", u"b.dwg", u"b"},       {u"/x/a.b.dwg", u"a.b.dwg", u"a.b"},
        {u"/x/", u"", u""},               {u"noext", u"noext", u"noext"}, {u"", u"", u""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(TsContentUtils::getFileNameWithExt(r.path), TsString(r.withExt)) << TsString(r.path);
        EXPECT_EQ(TsContentUtils::getFileNameWithoutExt(r.path), TsString(r.withoutExt)) << TsString(r.path);
    }
    EXPECT_TRUE(TsContentUtils::isReservedBlock(u"*Model_Space"));
    EXPECT_FALSE(TsContentUtils::isReservedBlock(u"Door"));
}

TEST_F(ContentUtilsState, ModificationTimesOfBlocks) {
    // Block times are seconds since 1970, and so is the file time they fall back to.
    const std::int64_t t1 = kTestT0 + 7 * kTestSecond;
    // This file is not opened as a document. Queries by its path then fall back to the file time,
    // and the block name is not checked: NoSuchBlock gets the same seconds as A.
    TsString closed = tsTestWriteBlockFile(m_folder + "/closed.dwg", {"A"}, t1);
    EXPECT_EQ(TsContentUtils::getBlockModifyTime(TsString(), TsString()), 0);
    EXPECT_EQ(TsContentUtils::getBlockModifyTime(closed, u"A"), t1 / kTestSecond);
    EXPECT_EQ(TsContentUtils::getBlockModifyTime(closed, u"NoSuchBlock"), t1 / kTestSecond);
    EXPECT_EQ(TsContentUtils::getBlockModifyTime(TsString(), u"A"), 0);  // no current document

    const std::int64_t t2 = kTestT0 + 9 * kTestSecond;
    TsString open = tsTestWriteBlockFile(m_folder + "/open.dwg", {"A", "B"}, t2);
    TsApDocument* doc = tsDocManagerPtr()->openDocument(open);
    ASSERT_NE(doc, nullptr);
    TsDbObjectId a = findBlockIdByName(u"A", doc->database(), true);
    // The tracking reactors' record wins over the file's time.
    TsContentUtils::setBlockModifyTimeSource([&](TsDbObjectId id, std::int64_t& time) {
        // Declining an id sends the query on to the file's time, which is how B ends up with t2.
        if (id != a) return false;
        time = 1234;
        return true;
    });
    EXPECT_EQ(TsContentUtils::getBlockModifyTime(a), 1234);
    EXPECT_EQ(TsContentUtils::getBlockModifyTime(open, u"A"), 1234);
    EXPECT_EQ(TsContentUtils::getBlockModifyTime(open, u"B"), t2 / kTestSecond);
    // An empty path means the current document, and the name is matched without regard to case: a
    // finds A. A name that document lacks gives 0 and not the file's time.
    EXPECT_EQ(TsContentUtils::getBlockModifyTime(TsString(), u"a"), 1234);  // the current document
    EXPECT_EQ(TsContentUtils::getBlockModifyTime(TsString(), u"Gone"), 0);
    EXPECT_EQ(TsContentUtils::getBlockModifyTime(TsDbObjectId()), 0);
}

TEST_F(ContentUtilsState, ClientIdIsTheMachinesIdentityTheHostStoredAtItsStart) {
    createPalisadeRegistryStores();
    const TsString guid = tsPalSystemMachineGuid();
    if (guid.isEmpty()) GTEST_SKIP() << "this system names no machine id";
    EXPECT_EQ(TsContentUtils::GetClientId(), guid);
}

TEST_F(ContentUtilsState, ClientIdIsReadOnceItReads) {
    createPalisadeRegistryStores();
    const TsString key(u"SOFTWARE\\Microsoft\\Cryptography");
    // The key has to go first: with the stored id in place the first query would succeed, and the
    // value written below would not be seen.
    ASSERT_EQ(tsRegDeleteTree(TS_HKEY_LOCAL_MACHINE, key), TsReg::Success);  // what the host's start stored
    EXPECT_TRUE(TsContentUtils::GetClientId().isEmpty());  // nothing stored: read again next time
    ASSERT_EQ(tsRegWriteString(TS_HKEY_LOCAL_MACHINE, key, u"MachineGuid", u"4f1c-77"), TsReg::Success);
    EXPECT_EQ(TsContentUtils::GetClientId(), TsString(u"4f1c-77"));
    // An empty answer is not kept, but a non-empty one is, so this later change to the registry
    // stays unseen.
    ASSERT_EQ(tsRegWriteString(TS_HKEY_LOCAL_MACHINE, key, u"MachineGuid", u"changed"), TsReg::Success);
    EXPECT_EQ(TsContentUtils::GetClientId(), TsString(u"4f1c-77"));
}

TEST_F(ContentUtilsState, UsageTraceRecords) {
    TsUsqUtil* tracer = tsusqUtil();
    tracer->clear();
    TsContentUtils::logBlockIntAttribute(u"InsertCount", 4);
    TsContentUtils::logBlockStringAttribute(u"Source", u"palette");
    TsContentUtils::logBlockLibraryIntAttribute(u"Libraries", 2);
    TsContentUtils::logBlockLibraryStringAttribute(u"Provider", u"Local");
    TsContentUtils::logBlockLibraryBoolAttribute(u"Synced", true);
    const std::vector<TsUsageRecord>& r = tracer->records();
    // Has to stop the test on a mismatch, since the checks below index the records up to 4.
    ASSERT_EQ(r.size(), 5u);
    const char16_t* wayPoints[] = {u"WayPoint.Block", u"WayPoint.Block", u"WayPoint.BlockLibrary",
                                   u"WayPoint.BlockLibrary", u"WayPoint.BlockLibrary"};
    const char16_t* states[] = {u"State.Block", u"State.Block", u"State.BlockLibrary", u"State.BlockLibrary",
                                u"State.BlockLibrary"};
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].wayPoint, TsString(wayPoints[i]));
        EXPECT_EQ(r[i].state, TsString(states[i]));
        EXPECT_TRUE(r[i].submitted);
        ASSERT_EQ(r[i].attributes.size(), 1u);
    }
    // Numbers and flags travel in the numeric field with the text left empty, true as 1; a text
    // attribute leaves the number at 0.
    EXPECT_EQ(r[0].attributes[0], (TsUsageAttribute{u"InsertCount", TsUsageAttribute::Kind::Integer, 4, TsString()}));
    EXPECT_EQ(r[1].attributes[0], (TsUsageAttribute{u"Source", TsUsageAttribute::Kind::Text, 0, u"palette"}));
    EXPECT_EQ(r[4].attributes[0], (TsUsageAttribute{u"Synced", TsUsageAttribute::Kind::Bool, 1, TsString()}));
}

TEST_F(ContentUtilsState, TheBlockSyncFolder) {
    const TsString byDefault = TsContentUtils::getBlockSyncFolderDefault();
    TsString home;
    ASSERT_TRUE(TsHostApplicationServices::current()->defaultBlockSyncFolder(home));
    EXPECT_EQ(byDefault, home);
    // Marks this folder as belonging to a file source, which makes paths below it count as not
    // local in the last row.
    tsPalRegisterFileSource(TsString(m_folder + "/OneDrive"), u"OneDrive", u"Personal", u"od");
    struct Row {
        TsString folder;
        bool local;
        bool customized;
    };
    // Customized means local and different from the default. The default is local but not
    // customized, mine is both, and a folder inside the file source is neither.
    const Row rows[] = {
        {TsString(), false, false},
        {byDefault, true, false},
        // The default in other letters is another folder where the file system tells case apart.
        {byDefault.toUpper(), true, true},
        {TsString(m_folder + "/mine"), true, true},
        {TsString(m_folder + "/OneDrive/blocks"), false, false},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(tsedSetVar(u"BLOCKSYNCFOLDER", TsVarValue::ofString(r.folder)), TsRt::Normal);
        EXPECT_EQ(TsContentUtils::isLocalPath(r.folder), r.local) << r.folder;
        EXPECT_EQ(TsContentUtils::isBlockSyncFolderCustomizedToLocal(), r.customized) << r.folder;
    }
    tsPalClearFileSources();
}
