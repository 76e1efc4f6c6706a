// The shell serves the job engine between lines and waits for its jobs: at the end of the input, at
// QUIT, in JOBWAIT, and while it waits for standard input. Real consoles run the jobs.

#include "host/ed/fdlines.h"
#include "host/ed/input.h"
#include "host/ed/shell.h"
#include "host/kel/activity.h"
#include "host/rx/command.h"
#include "tests/support/kel_test_items.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/jobs/on_idle_polling.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>

namespace {

// Loads and unloads the module around each test and points its job context at the tscoreconsole
// program in the tests' binary folder.
class ShellWaits : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tsTestLoadModule());
        // The activity's name and the names HostDwg and Target must match those submitSaveAs puts
        // into its items.
        tsKelAddActivity({u"Test.SaveAs", u"SAVEAS", u"HostDwg", {u"Target"}});
        ctx = kelNativeClientContext();
        ctx->setConsolePath(TsString(tsTestBinDir() + "/tscoreconsole"));
        folder = tsTestMakeFolder("out");
    }
    void TearDown() override { tsTestUnloadModule(); }

    // The item is kept in items as well, so that allDone can ask it for its events after the shell
    // loop has returned.
    std::shared_ptr<TsTestWorkItem> submitSaveAs(const std::string& name) {
        auto item = std::make_shared<TsTestWorkItem>(
            u"Test.SaveAs", std::vector<TsKelWorkItemArgument>{{u"HostDwg", u"url", u"read", TsString(tsTestJobDrawing())},
                                                              {u"Target", u"value", u"", TsString(folder + "/" + name)}});
        items.push_back(item);
        ctx->submitWorkItem(item);
        return item;
    }
    void scriptLines(std::vector<TsString> lines) {
        // The queue is shared with the line source, which is still called after this method has
        // returned. An empty queue reports the end of the input.
        auto queue = std::make_shared<std::deque<TsString>>(lines.begin(), lines.end());
        TsEdInput::instance().setLineSource([queue](TsString& out) {
            if (queue->empty()) return false;
            out = queue->front();
            queue->pop_front();
            return true;
        });
    }
    bool allDone() const {
        for (const auto& i : items)
            if (i->count("success") != 1 || !i->completed()) return false;
        return ctx->jobCount() == 0;
    }

    TsKelNativeClientContext* ctx = nullptr;
    std::string folder;
    std::vector<std::shared_ptr<TsTestWorkItem>> items;
};

// The command is registered as a plain function and cannot capture the test, so it reaches allDone
// through these two globals.
bool gMarkSawAllDone = false;
std::function<bool()> gAllDone;
void markCommand() { gMarkSawAllDone = gAllDone(); }

}  // namespace

TEST_F(ShellWaits, AtTheEndOfInput) {
    submitSaveAs("end1.dwg");
    submitSaveAs("end2.dwg");
    scriptLines({});
    tsHostShell().runCommandLoop();
    EXPECT_TRUE(allDone());
}

TEST_F(ShellWaits, AtQuit) {
    submitSaveAs("quit.dwg");
    // A line is left after QUIT, so the loop ends because of the command and not because the input
    // ran out.
    scriptLines({u"QUIT", u"NEVER"});
    tsHostShell().runCommandLoop();
    EXPECT_TRUE(allDone());
}

TEST_F(ShellWaits, InJobwaitInsideAScript) {
    tsedRegCmds()->addCommand(u"TEST_GROUP", u"MARK", u"MARK", 0, &markCommand);
    gAllDone = [this] { return allDone(); };
    submitSaveAs("wait1.dwg");
    submitSaveAs("wait2.dwg");
    // MARK notes whether the jobs were done right after JOBWAIT. A check after the loop would
    // prove nothing, as the end of the input waits for them too.
    scriptLines({u"JOBWAIT", u"MARK"});
    tsHostShell().runCommandLoop();
    EXPECT_TRUE(gMarkSawAllDone);
    tsedRegCmds()->removeGroup(u"TEST_GROUP");
}

TEST_F(ShellWaits, WhileWaitingForStandardInputJobsAreServed) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // The input stays empty until the job's last callback, which comes only if the shell polls
    // while it waits for a line.
    auto item = submitSaveAs("stdin.dwg");
    item->hook = [&](TsTestWorkItem&, const TsTestJobEvent& e) {
        if (e.kind == "complete") {
            // The write end stays open until the loop is over, so the reader sees no end of input
            // and this line is what ends the loop.
            ASSERT_EQ(write(p[1], "QUIT\n", 5), 5);
        }
    };
    TsEdFdLineReader reader(p[0]);
    TsEdInput::instance().setLineSource(tsedFdLineSource(reader));
    tsHostShell().runCommandLoop();
    EXPECT_TRUE(allDone());
    close(p[0]);
    close(p[1]);
}
