/*
 * Checks what the editor reports about the active viewport (plan view, kind of visual style, lock)
 * and whether a command is running. The fixture owns a database and makes it the working one. Its
 * helpers choose the space and viewport through system variables, then write the view and the lock
 * into the database, where the queries look them up. With no working database the queries have to
 * fall back to defined answers.
 */
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/viewport.h"
#include "host/ed/editor.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/ed/view.h"
#include "host/rx/command.h"
#include "host/rx/sysvar.h"

#include <gtest/gtest.h>

namespace {

class View : public ::testing::Test {
protected:
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        tsdbSetWorkingDatabase(&db);
    }
    // Runs before the fixture's members are destroyed, so the global pointer never refers to a
    // dead db.
    void TearDown() override { tsdbSetWorkingDatabase(nullptr); }
    // The layout's floating viewports 2 and 3, locked or not.
    void lockViewports(bool locked) {
        // The viewports are made on the first call only. Later calls just change the lock of
        // number 2, while number 3 is never locked.
        if (viewports.empty())
            for (int n : {2, 3}) {
                auto* vp = new TsDbViewport();
                vp->setNumber(n);
                TsDbObjectId id;
                TsDbObjectPointer<TsDbBlockTableRecord> paper(db.paperSpaceId(), TsDb::kForWrite);
                paper->appendTsDbEntity(id, vp);
                // Appended first and then closed, not deleted. It has to be closed before it can
                // be opened again for the lock.
                vp->close();
                viewports.push_back(id);
            }
        TsDbObjectPointer<TsDbViewport> two(viewports[0], TsDb::kForWrite);
        two->setLocked(locked);
    }
    std::vector<TsDbObjectId> viewports;
    // A tilemode of 1 means model space and 0 a layout. In a layout, cvport 1 is the paper itself
    // and higher numbers are floating viewports. A failed ASSERT leaves only this helper, not the
    // test that called it.
    void space(int tilemode, int cvport) {
        ASSERT_EQ(tsedSetVar(u"TILEMODE", TsVarValue::ofShort(tilemode)), 5100);
        ASSERT_EQ(tsedSetVar(u"CVPORT", TsVarValue::ofShort(cvport)), 5100);
    }
    void activeView(const TsGeVector3d& direction, const TsString& style) {
        TsDbObjectPointer<TsDbViewportTableRecord> vp(tsdbActiveViewportId(&db), TsDb::kForWrite);
        ASSERT_TRUE(vp);
        vp->setViewDirection(direction);
        vp->setVisualStyle(style);
    }
    TsDbDatabase db;
};

bool commandSawItself = false;
// A command function takes no arguments and returns nothing, so what it saw has to leave through
// the global.
void probe() { commandSawItself = tsedCommandActive(); }

}  // namespace

TEST_F(View, PlanViewVisualStyleAndLockFollowTheActiveViewport) {
    // Only the direction counts for a plan view, not its length: (0, 0, 5) is plan, (0, 0, -1) is
    // not, and a zero vector passes as plan. On a layout's paper the stored view is ignored, so
    // (1, 1, 1) with Realistic still reports plan and 2D. Style names compare without regard to
    // case.
    struct Case {
        const char* what;
        int tilemode, cvport;
        TsGeVector3d direction;
        const char16_t* style;
        bool locked;
        bool plan;
        int visualStyle;
        bool reportsLocked;
    } cases[] = {
        {"plan in model space", 1, 2, TsGeVector3d(0, 0, 1), u"2dWireframe", false, true, TsVSUtil::kIs2dType, false},
        {"a 3D view", 1, 2, TsGeVector3d(1, -1, 1), u"2dWireframe", false, false, TsVSUtil::kIs2dType, false},
        {"from below", 1, 2, TsGeVector3d(0, 0, -1), u"2dWireframe", false, false, TsVSUtil::kIs2dType, false},
        {"shaded", 1, 2, TsGeVector3d(0, 0, 5), u"Realistic", false, true, TsVSUtil::kIsNot2dType, false},
        {"no direction", 1, 2, TsGeVector3d(0, 0, 0), u"2DWIREFRAME", false, true, TsVSUtil::kIs2dType, false},
        {"locks do not apply to model space", 1, 2, TsGeVector3d(0, 0, 1), u"2dWireframe", true, true,
         TsVSUtil::kIs2dType, false},
        {"a layout's paper", 0, 1, TsGeVector3d(1, 1, 1), u"Realistic", true, true, TsVSUtil::kIs2dType, false},
        {"a locked floating viewport", 0, 2, TsGeVector3d(0, 0, 1), u"2dWireframe", true, true, TsVSUtil::kIs2dType,
         true},
        {"an unlocked floating viewport", 0, 3, TsGeVector3d(0, 0, 1), u"2dWireframe", false, true,
         TsVSUtil::kIs2dType, false},
    };
    for (const Case& c : cases) {
        space(c.tilemode, c.cvport);
        activeView(c.direction, c.style);
        lockViewports(c.locked);
        EXPECT_EQ(tsedIsPlanView(), c.plan) << c.what;
        EXPECT_EQ(TsVSUtil::isCvpVS2dType(), c.visualStyle) << c.what;
        EXPECT_EQ(tsedIsActiveViewportLocked(false, 0), c.reportsLocked) << c.what;
    }
    TsOutputCapture out;
    lockViewports(true);
    space(0, 2);
    // The first argument asks for a message to the user. The loop above passes false and checks
    // only the result.
    EXPECT_TRUE(tsedIsActiveViewportLocked(true, 0));
    EXPECT_NE(out.utf8().find("locked"), std::string::npos);
    tsdbSetWorkingDatabase(nullptr);
    EXPECT_FALSE(tsedIsPlanView());
    EXPECT_EQ(TsVSUtil::isCvpVS2dType(), TsVSUtil::kNoViewport);
    EXPECT_FALSE(tsedIsActiveViewportLocked(false, 0));
}

TEST_F(View, ACommandIsActiveWhileItRuns) {
    tsedRegCmds()->addCommand(u"TEST_VIEW", u"TPROBE", u"TPROBE", 0, &probe);
    EXPECT_FALSE(tsedCommandActive());
    tsedRunCommand(u"TPROBE");
    EXPECT_TRUE(commandSawItself);
    EXPECT_FALSE(tsedCommandActive());
    // The command table is global and would keep the probe after the test.
    tsedRegCmds()->removeGroup(u"TEST_VIEW");
}
