// The command-string queue: text sent to execute runs as typed once the running command has
// returned, its leading cancels end the running command level by level; the quiescence query, the
// command version of the next command, clearing a partly typed line, and keywords of an input.

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/ed/cmdqueue.h"
#include "host/ed/editor.h"
#include "host/ed/fdlines.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/rx/command.h"
#include "host/rx/lisp.h"
#include "host/ui/taskdialog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}

TsString gSend;  // what TSENDS sends

void note(const std::string& e) { events().push_back(e); }

void queued() { note("queued v" + std::to_string(tsedGetCommandVersion())); }
void second() { note("second"); }
void sends() {
    note(std::string("sends quiescent=") + (tsCurDoc()->isQuiescent() ? "1" : "0"));
    tsDocManagerPtr()->sendStringToExecute(tsCurDoc(), gSend, true, false, false);
}
// Asks until its input is cancelled.
void asks(const char* who) {
    for (;;) {
        TsString s;
        if (tsedGetString(1, u"\nAnswer: ", s) != TsRt::Normal) {
            note(std::string(who) + " cancelled");
            return;
        }
        note(std::string(who) + " got " + s.toUtf8());
    }
}
void inner() {
    sends();
    asks("inner");
}
void outer() {
    tsedRunCommand(u"TINNER");
    asks("outer");
}
int lisp() {
    note(std::string("lisp quiescent=") + (tsedIsQuiescent() ? "1" : "0"));
    return 0;
}

class CommandQueue : public ::testing::Test {
protected:
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        TsEdCommandStack* stack = tsedRegCmds();
        stack->addCommand(u"TEST_Q", u"TQUEUED", u"TQUEUED", 0, &queued);
        stack->addCommand(u"TEST_Q", u"TSECOND", u"TSECOND", 0, &second);
        stack->addCommand(u"TEST_Q", u"TSENDS", u"TSENDS", 0, &sends);
        stack->addCommand(u"TEST_Q", u"TINNER", u"TINNER", 0, &inner);
        stack->addCommand(u"TEST_Q", u"TOUTER", u"TOUTER", 0, &outer);
        doc = tsDocManagerPtr()->newDocument();
        // LISP functions belong to the drawing that is current when they are defined.
        tsedDefun(u"c:tlisp", 1);
        tsedRegFunc(&lisp, 1);
        events().clear();
    }
    void TearDown() override {
        tsedRegCmds()->removeGroup(u"TEST_Q");
        TsEdCommandQueue::instance().clear();
        TsEdInput::instance().clear();
        TsEdInput::instance().setLineSource(nullptr);
        tsDocManagerPtr()->closeAll();
    }
    // Runs the command loop over the lines; what it printed.
    std::string run(const std::vector<std::string>& lines) {
        for (const std::string& l : lines) TsEdInput::instance().pushLine(TsString(l));
        TsOutputCapture out;
        tsHostShell().runCommandLoop();
        return out.utf8();
    }
    TsApDocument* doc = nullptr;
};

}  // namespace

TEST_F(CommandQueue, SentTextRunsAsTypedBeforeTheNextLineAndItsCancelsEndTheRunningCommandLevelByLevel) {
    struct Case {
        const char* what;
        TsString sent;
        std::vector<std::string> lines;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"quiescent", u"_.TQUEUED\n", {"TSENDS", "TSECOND"}, {"sends quiescent=0", "queued v1", "second"}},
        {"lines split as typed", u"TQUEUED;TQUEUED\n", {"TSENDS"}, {"sends quiescent=0", "queued v1", "queued v1"}},
        {"cancels with nothing running do nothing", u"\u0003\u0003_.TQUEUED\n", {"TSENDS", "TSECOND"},
         {"sends quiescent=0", "queued v1", "second"}},
        // Sent from inside a nested command: one cancel ends the inner level at its next request,
        // the other the outer level; the lines typed meanwhile wait for the command after.
        {"two levels", u"\u0003\u0003_.TQUEUED\n", {"TOUTER", "kept", "TSECOND"},
         {"sends quiescent=0", "inner cancelled", "outer cancelled", "queued v1", "second"}},
        // One cancel ends one level only: the outer command answers from the lines typed.
        {"one cancel", u"\u0003_.TQUEUED\n", {"TOUTER", "typed", "^C", "TSECOND"},
         {"sends quiescent=0", "inner cancelled", "outer got typed", "outer cancelled", "queued v1", "second"}},
    };
    for (const Case& c : cases) {
        events().clear();
        gSend = c.sent;
        run(c.lines);
        EXPECT_EQ(events(), c.expected) << c.what;
        EXPECT_FALSE(TsEdCommandQueue::instance().hasPending()) << c.what;
    }
    // The line a cancelled prompt did not take is the next command line.
    EXPECT_EQ(TsEdInput::instance().pending(), 0u);
}

TEST_F(CommandQueue, TextsWaitForTheirDocumentAndGoWithIt) {
    TsApDocument* other = tsDocManagerPtr()->newDocument();
    ASSERT_EQ(tsCurDoc(), other);
    // Not made current: the text waits while another document is current.
    TsEdCommandQueue::instance().send(doc, u"TQUEUED\n", false);
    run({"TSECOND"});
    EXPECT_EQ(events(), std::vector<std::string>{"second"});
    EXPECT_TRUE(TsEdCommandQueue::instance().hasPending());
    tsDocManagerPtr()->setCurDocument(doc);
    run({});
    EXPECT_EQ(events(), (std::vector<std::string>{"second", "queued v1"}));
    // Activated: the document is made current for it.
    events().clear();
    tsDocManagerPtr()->setCurDocument(other);
    tsDocManagerPtr()->sendStringToExecute(doc, u"TQUEUED\n", true);
    run({});
    EXPECT_EQ(events(), std::vector<std::string>{"queued v1"});
    EXPECT_EQ(tsCurDoc(), doc);
    // A closed document's text is dropped.
    events().clear();
    tsDocManagerPtr()->sendStringToExecute(other, u"TQUEUED\n", true);
    tsDocManagerPtr()->closeDocument(other);
    run({});
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(TsEdCommandQueue::instance().hasPending());
    EXPECT_EQ(tsDocManagerPtr()->sendStringToExecute(other, u"TQUEUED\n"), Tsro::eInvalidInput);
}

TEST_F(CommandQueue, QuiescenceAndTheVersionOfTheNextCommand) {
    EXPECT_TRUE(tsedIsQuiescent());
    EXPECT_TRUE(doc->isQuiescent());
    tsedRunCommand(u"TSENDS");  // inside a command
    EXPECT_TRUE(tsedEditor()->runLisp(u"c:tlisp"));
    EXPECT_EQ(events(), (std::vector<std::string>{"sends quiescent=0", "lisp quiescent=0"}));
    TsEdCommandQueue::instance().clear();
    events().clear();
    // The version is the next command's alone.
    EXPECT_EQ(tsedInitCommandVersion(3), TsRt::Normal);
    tsedRunCommand(u"TQUEUED");
    tsedRunCommand(u"TQUEUED");
    EXPECT_EQ(events(), (std::vector<std::string>{"queued v3", "queued v1"}));
    EXPECT_EQ(tsedGetCommandVersion(), 1);
}

TEST_F(CommandQueue, KeywordsOfOneInputRequest) {
    TsEdInput& input = TsEdInput::instance();
    input.pushLine(u"?;?;name");
    TsString text;
    EXPECT_EQ(tsedInitGet(1, u"?"), TsRt::Normal);
    EXPECT_EQ(tsedGetString(1, u"", text), TsRt::Keyword);
    EXPECT_EQ(text, TsString(u"?"));
    // Used up: the next request takes "?" as a text.
    EXPECT_EQ(tsedGetString(1, u"", text), TsRt::Normal);
    EXPECT_EQ(text, TsString(u"?"));
    tsedInitGet(0, u"?");
    EXPECT_EQ(tsedGetString(1, u"", text), TsRt::Normal);
    EXPECT_EQ(text, TsString(u"name"));
}

TEST_F(CommandQueue, ClearingTheInputDropsOnlyTheLineBeingTyped) {
    // A terminal: what was typed of an unfinished line goes, the lines ended before it stay.
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    {
        TsEdFdLineReader reader(slave);
        ASSERT_EQ(write(master, "ended\nLIN", 9), 9);
        usleep(20000);
        reader.dropPartialLine();
        ASSERT_EQ(write(master, "E2\n", 3), 3);
        std::string line;
        ASSERT_TRUE(reader.nextLine(line));
        EXPECT_EQ(line, "ended");
        ASSERT_TRUE(reader.nextLine(line));
        EXPECT_EQ(line, "E2");
    }
    close(master);
    close(slave);
    // A pipe (a script on standard input): an unfinished line is a line still arriving, and stays.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        TsEdFdLineReader reader(fds[0]);
        ASSERT_EQ(write(fds[1], "LIN", 3), 3);
        reader.dropPartialLine();
        ASSERT_EQ(write(fds[1], "E\n", 2), 2);
        std::string line;
        ASSERT_TRUE(reader.nextLine(line));
        EXPECT_EQ(line, "LINE");
    }
    close(fds[0]);
    close(fds[1]);
    // Lines entered and queued, and dialog answers, are never dropped.
    TsEdInput& input = TsEdInput::instance();
    int drops = 0;
    input.setPartialLineDropper([&] { ++drops; });
    input.pushLine(u"queued;answers");
    TsHostTaskDialogs::instance().pushAnswer(1001);
    tsedClearCurrentInput();
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(input.pending(), 2u);
    TsHostTaskDialogs::Answer answer;
    EXPECT_TRUE(TsHostTaskDialogs::instance().nextAnswer(answer));
    input.setPartialLineDropper(nullptr);
}
