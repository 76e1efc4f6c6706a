// The block service's slots as other modules reach them, and the host dialog bridge.

#include "host/ap/docman.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/blockref.h"
#include "host/rx/appservices.h"
#include "host/rx/dynlinker.h"
#include "host/rx/service.h"
#include "host/rx/sysvar.h"
#include "tests/support/host_commands.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/module/block_service.h"
#include "tsblock/module/host_dialogs.h"
#include "tsblock/suggest/block_service_access.h"

#include <gtest/gtest.h>

namespace {

// Loads the module for each test and fetches the service from it. The pointer is meant for use
// only until TearDown unloads the module.
class BlockServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tsTestLoadModule());
        service = getBlockCMXService();
        ASSERT_NE(service, nullptr);
    }
    // The managed module is unloaded here as well, in case a test stopped before it could do so
    // itself.
    void TearDown() override {
        tsrxDynamicLinker()->unloadModule(u"tsmgd.dll");
        tsTestUnloadModule();
        tsDocManagerPtr()->closeAll();
    }
    BlockCMXService* service = nullptr;
};

TEST_F(BlockServiceTest, SlotsGiveTheirFunctionsAnswerToANullTask) {
    EXPECT_FALSE(service->searchSimilarBlockInLibrary(nullptr));
    EXPECT_FALSE(service->createBlockSVG(nullptr));
    EXPECT_FALSE(service->createBlockThumbnail(nullptr));
    EXPECT_FALSE(service->abortBlockThumbnailCreation(nullptr));
    // This call gives no answer, so the test asks only that it returns.
    service->ensureLocalServerStarted(1);
}

TEST_F(BlockServiceTest, RecentWrittenBlocksComeFromTheManagedModuleOnlyWhileItIsLoaded) {
    EXPECT_TRUE(service->getRecentWBlockList().empty());
    ASSERT_TRUE(tsrxDynamicLinker()->loadModule(TsString::fromUtf8(tsTestBinDir() + "/testmodules/tsmgd.dll"), false));
    // The arrays disagree in length: the records are those all four arrays hold.
    const std::vector<TsRecentWBlockRecord> records = service->getRecentWBlockList();
    // The four arrays are read side by side, and an entry missing from any of them ends the list.
    // Only the first record is complete.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].hostFile, u"/lib/doors.dwg");
    EXPECT_EQ(records[0].blockName, u"Door");
    EXPECT_EQ(records[0].snapshotPath, u"/snap/door.png");
    // The value 5 is binary 101, and the command's output below shows it as Annotative 1, Dynamic
    // 0 and Serialized 1.
    EXPECT_EQ(records[0].flags, 5u);
    const std::string out = tsTestRunCommand(u"GetRecentWBlockListTest");
    EXPECT_NE(out.find(" 0:\n   Host File: /lib/doors.dwg\n   Block Name: Door\n   Snapshot Path: /snap/door.png\n"
                       "   Annotative: 1\n   Dynamic: 0\n   Serialized: 1\n"),
              std::string::npos)
        << out;
    // Once the module is gone the address it gave is not called again.
    ASSERT_TRUE(tsrxDynamicLinker()->unloadModule(u"tsmgd.dll"));
    // The same service object now answers with an empty list, so it must look for the module on
    // each call and not keep the old address.
    EXPECT_TRUE(service->getRecentWBlockList().empty());
}

TEST_F(BlockServiceTest, SignedInFollowsTheOnlineUserId) {
    // Signed in means that this variable is not empty; the service follows a change at once,
    // without being loaded again.
    tsedSetVar(u"ONLINEUSERID", TsVarValue::ofString(TsString()));
    EXPECT_FALSE(service->isLoggedIn());
    tsedSetVar(u"ONLINEUSERID", TsVarValue::ofString(u"someone"));
    EXPECT_TRUE(service->isLoggedIn());
}

TEST_F(BlockServiceTest, AnEmptyEntryParsesToEmptyFields) {
    // The cast gives both entries of the list one type, since a bare nullptr beside a text would
    // not compile here.
    for (const char16_t* text : {static_cast<const char16_t*>(nullptr), u""}) {
        const TsRecentBlockEntryInfo info = service->parseRecentBlockEntry(text);
        EXPECT_TRUE(info.filePath.isEmpty());
        EXPECT_TRUE(info.blockName.isEmpty());
    }
    // The path ends at the question mark, and the fields follow as name=value pairs joined by
    // ampersands. InsertTime is read as a number.
    const TsRecentBlockEntryInfo info =
        service->parseRecentBlockEntry(u"/lib/a.dwg?BlockName=Door&InsertTime=600&IsPinned=False");
    EXPECT_EQ(info.filePath, u"/lib/a.dwg");
    EXPECT_EQ(info.blockName, u"Door");
    EXPECT_EQ(info.insertTime, 600);
}

TEST_F(BlockServiceTest, InsertAndLoadThroughTheService) {
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    TsDbDatabase* db = doc->database();
    const std::string folder = tsTestMakeFolder("service");
    TsDbDatabase lib;
    TsDbDrawingBuilder b(&lib);
    // The line is drawn into the block Door and not into the drawing's own space, so the library
    // file has a definition to load.
    b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), b.block(u"Door"));
    const TsString path(folder + "/lib.dwg");
    ASSERT_EQ(lib.saveAs(path), Tsro::eOk);
    // Zero means success. The definition is in the target drawing from here on, before the insert
    // asks for the same name.
    EXPECT_EQ(service->loadBlockDefFromFile(db, u"Door", path), 0u);
    TsDbObjectId ref;
    // The values 1, 2 and 0 after the path are the insertion point, which is read back from the
    // new reference below.
    EXPECT_FALSE(service->insertBlock(ref, db, u"Door", path, 1, 2, 0, 1, 1, 1, 0, false).isNull());
    TsDbObjectPointer<TsDbBlockReference> r(ref, TsDb::kForRead);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->position().isEqualTo(TsGePoint3d(1, 2, 0)));
}

// ---- the dialog bridge ----

struct Counted : ITsHostHlinkDialog {
    // Counts the objects that exist now, so a test can see both a leak and an early release.
    static int alive;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    // The 7 differs from the -1 of a bridge without an object, so it shows that a call has reached
    // this one.
    int CreateObject() override { return 7; }
    int SetHlinkInObjects(const _HLINK*, const TsDbObjectIdArray*) override { return 1; }
    void* GetRawPointer() override { return this; }
};
int Counted::alive = 0;

TEST(HostDialogBridgeTest, HyperlinkBridgeCopiesShareOneObjectReleasedOnce) {
    TsHostHlinkDialogImp::setCreatorCallback(nullptr);
    {
        // Without a creator the bridge holds no object and answers each call itself, with -1 or a
        // null pointer.
        TsHostHlinkDialogImp none;
        EXPECT_EQ(none.CreateObject(), -1);
        EXPECT_EQ(none.SetHlinkInObjects(nullptr, nullptr), -1);
        EXPECT_EQ(none.GetRawPointer(), nullptr);
    }
    // The creator makes a new object for each bridge built from nothing, while a copied bridge
    // shares the one its source holds.
    TsHostHlinkDialogImp::setCreatorCallback([]() -> ITsHostHlinkDialog* { return new Counted(); });
    {
        auto* first = new TsHostHlinkDialogImp();
        TsHostHlinkDialogImp copy(*first);
        TsHostHlinkDialogImp assigned;
        // The first bridge and the one to be assigned have one object each, and the copy adds
        // none, which makes 2.
        EXPECT_EQ(Counted::alive, 2);
        assigned = copy;
        // The assignment drops the last hold on the second object, which is released at once. All
        // three bridges now share the remaining one.
        EXPECT_EQ(Counted::alive, 1);
        EXPECT_EQ(copy.GetRawPointer(), first->GetRawPointer());
        // The holder takes over the bridge made with new and deletes it at the end of the block,
        // so the test must not delete it.
        TsHostHlinkDialog holder(first);
        EXPECT_EQ(holder.CreateObject(), 7);
    }
    // The shared object goes with the last of its bridges, and exactly once: a second release
    // would take the count below zero.
    EXPECT_EQ(Counted::alive, 0);
    // The creator is a static setting, so it is removed for the tests that follow.
    TsHostHlinkDialogImp::setCreatorCallback(nullptr);
}

// Uses no fixture, so the module is not loaded for this test and the parameter objects have to
// work without it.
TEST(HostDialogBridgeTest, ParametersStartEmptyAndKeepWhatIsSet) {
    TsApHostBlockDialogParams params;
    EXPECT_TRUE(params.xrefBtrId().isNull());
    EXPECT_EQ(params.cachedHlink(), nullptr);
    EXPECT_FALSE(params.openBEdit());
    // Compared with a fresh block data object, so the test does not fix the default itself.
    EXPECT_EQ(params.blockData().postProcess, CBlockData().postProcess);
    const std::int64_t name[2] = {11, 22};
    params.setSsName(name);
    EXPECT_EQ(params.ssName()[0], 11);
    EXPECT_EQ(params.ssName()[1], 22);
    EXPECT_EQ(TsApHostDialogBlockWrite::instance(), TsApHostDialogBlockWrite::instance());
    // The replace parameters' class comes from the dialog module; until then the parent stands in.
    TsApHostBlockReplaceDialogParams replace;
    ASSERT_NE(replace.isA(), nullptr);
    EXPECT_TRUE(replace.isKindOf(TsApHostDialogParams::desc()));
    EXPECT_TRUE(replace.replaceBlockName().isEmpty());
    EXPECT_FALSE(replace.isPurge());
}

TEST_F(BlockServiceTest, TheDialogModuleRegistersItsServiceAndClass) {
    TsApHostBlockDialogParams params;
    // The console copy shows no dialogs: the dialog answers cancel without a question.
    TsHostApplicationServices::current()->setRole(TsHostRole::Console);
    // The call itself succeeds even though nothing was shown; the cancel is found only in the
    // parameters' return code.
    EXPECT_EQ(TsApHostDialogBlockDefine::instance()->showDialog(&params), Tsro::eOk);
    // The role belongs to the whole host, so it is set back before the checks.
    TsHostApplicationServices::current()->setRole(TsHostRole::Shell);
    EXPECT_EQ(params.returnCode(), TsApHostDialogParams::kCancel);
    EXPECT_TRUE(tsrxServiceIsRegistered(u"TsroBlockDialogs"));
    TsApHostBlockReplaceDialogParams replace;
    // With the module loaded the class answers with its own name, where the parent's description
    // stood in before.
    EXPECT_EQ(replace.isA()->name(), u"TsApHostBlockReplaceDialogParams");
    EXPECT_EQ(params.isA()->name(), u"TsApHostBlockDialogParams");
}

}  // namespace
