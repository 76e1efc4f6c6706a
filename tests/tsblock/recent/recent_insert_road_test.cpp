// The insertion road tells the real recent list: a direct insertion of a library block enters it,
// and one that fails after copying its block takes back what it added, through the insert guard's
// transaction.

#include "tests/tsblock/recent/recent_fixture.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/insert/insert_data.h"

namespace {

using List = TsContentRecentBlockList;

class RecentInsertRoad : public RecentTest {
protected:
    TsBlockInsertData model(const TsString& source, const TsString& name) {
        TsBlockInsertData m;
        m.name = name;
        m.sourcePath = source;
        m.redefineOption = kRedefineInsertKeep;
        m.insertWillStart();
        m.bPointOnScreen = false;
        m.blockExisted = false;
        m.insertSucceeded = true;
        return m;
    }
};

}  // namespace

TEST_F(RecentInsertRoad, ADirectInsertionEntersAndAFailedOneIsTakenBack) {
    ASSERT_TRUE(TsContentUtils::recentListSeam().startAddingTransaction);  // connected by the initialise
    TsString lib = library("furniture.dwg", {"Chair", "Desk"});
    TsBlockInsertData chair = model(lib, u"Chair");
    chair.point[0] = 30;
    ASSERT_TRUE(chair.insertBlockDirectly());
    EXPECT_EQ(registry(), std::vector<std::string>{"@/furniture.dwg|Chair"});
    EXPECT_FALSE(List::isRecentBlockListTransactionOpen());

    // The explosion's lock is refused after the block was copied in: the insertion is undone, and
    // the entry it added with it.
    TsBlockInsertData desk = model(lib, u"Desk");
    desk.postProcess = kBlockPostExplode;
    tsDocManagerPtr()->injectLockFault(Tsro::eLockViolation, 2);
    EXPECT_FALSE(desk.insertBlockDirectly());
    EXPECT_TRUE(blockId(u"Desk").isNull());
    EXPECT_EQ(registry(), std::vector<std::string>{"@/furniture.dwg|Chair"});
    // It was the guard's revert that took it back.
    TsContentUtils::RecentListSeam withoutRevert = TsContentUtils::recentListSeam();
    withoutRevert.revertItemsAddedInTransaction = nullptr;
    TsContentUtils::setRecentListSeam(withoutRevert);
    tsDocManagerPtr()->injectLockFault(Tsro::eLockViolation, 2);
    EXPECT_FALSE(desk.insertBlockDirectly());
    EXPECT_EQ(registry(), (std::vector<std::string>{"@/furniture.dwg|Desk", "@/furniture.dwg|Chair"}));
    connectRecentListSeam();

    // Unloaded, the module leaves the seam empty.
    ASSERT_TRUE(tsTestUnloadModule());
    EXPECT_FALSE(TsContentUtils::recentListSeam().startAddingTransaction);
    ASSERT_TRUE(tsTestLoadModule());
}
