// The host's idle processing: handlers run once per pass in order, may come and go during a pass,
// and the shell makes a pass between command lines.

#include "host/ed/idle.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/rx/command.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gLog;

class Handler : public TsEdIdleHandler {
public:
    explicit Handler(std::string name) : m_name(std::move(name)) {}
    void onIdle() override {
        gLog.push_back(m_name);
        if (then) then();
    }
    std::function<void()> then;

private:
    std::string m_name;
};

void markCommand() { gLog.push_back("command"); }

}  // namespace

TEST(Idle, HandlersRunOncePerPassAndMayComeAndGoDuringIt) {
    gLog.clear();
    Handler a("a"), b("b"), c("c"), late("late");
    tsedAddIdleHandler(&a);
    tsedAddIdleHandler(&b);
    tsedAddIdleHandler(&a);  // once only
    tsedAddIdleHandler(nullptr);
    tsedAddIdleHandler(&c);
    EXPECT_EQ(tsedIdleHandlerCount(), 3u);

    // a removes b (not called this pass) and adds late (first called next pass); c removes itself.
    a.then = [&] {
        tsedRemoveIdleHandler(&b);
        tsedAddIdleHandler(&late);
        tsedRunIdle();  // a pass inside a pass does nothing
    };
    c.then = [&] { tsedRemoveIdleHandler(&c); };
    tsedRunIdle();
    EXPECT_EQ(gLog, (std::vector<std::string>{"a", "c"}));

    a.then = nullptr;
    gLog.clear();
    tsedRunIdle();
    EXPECT_EQ(gLog, (std::vector<std::string>{"a", "late"}));
    EXPECT_FALSE(tsedHasIdleHandler(&c));
    tsedRemoveIdleHandler(&a);
    tsedRemoveIdleHandler(&late);
    EXPECT_EQ(tsedIdleHandlerCount(), 0u);
}

TEST(Idle, TheShellIsIdleBetweenCommandLines) {
    tsHostShell().startup(TsHostRole::Shell);
    tsedRegCmds()->addCommand(u"TEST_IDLE", u"TMARK", u"TMARK", 0, &markCommand);
    gLog.clear();
    Handler idle("idle");
    tsedAddIdleHandler(&idle);
    std::vector<TsString> lines{u"TMARK", u"TMARK"};
    size_t next = 0;
    TsEdInput::instance().setLineSource([&](TsString& line) {
        if (next == lines.size()) return false;
        line = lines[next++];
        return true;
    });
    TsOutputCapture out;
    tsHostShell().runCommandLoop();
    EXPECT_EQ(gLog, (std::vector<std::string>{"idle", "command", "idle", "command", "idle"}));
    tsedRemoveIdleHandler(&idle);
    tsedRegCmds()->removeGroup(u"TEST_IDLE");
    TsEdInput::instance().clear();
}
