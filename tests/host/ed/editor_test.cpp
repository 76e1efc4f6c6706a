/*
 * Runs commands and LISP functions through the editor and checks which reactor callbacks arrive,
 * in what order and at what nesting depth. The fixture registers four small commands and hooks a
 * recorder into the editor; a test then queues answers, runs something and compares the recorded
 * strings with the expected ones. Answers have to be queued before the call, because the prompts
 * read them from the shared input singleton. The last test types system variables as commands,
 * which set or refuse a value without raising a callback.
 */
#include "host/base/resultcodes.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/rx/command.h"
#include "host/rx/lisp.h"
#include "host/rx/sysvar.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records every callback with the nesting depth the editor reports during it.
class Recorder : public TsEditorReactor {
public:
    std::vector<std::string> events;
    void note(const char* what, const TsString& name) {
        // An entry reads "start TINNER @1". Callbacks that get no name pass an empty one, which
        // leaves two blanks before the "@", as in "lisp-ended  @0".
        events.push_back(std::string(what) + " " + name.toUtf8() + " @" + std::to_string(tsedGetCommandNestedDepth()));
    }
    void commandWillStart(const TsString& n) override { note("start", n); }
    void commandEnded(const TsString& n) override { note("ended", n); }
    void commandCancelled(const TsString& n) override { note("cancelled", n); }
    void commandFailed(const TsString& n) override { note("failed", n); }
    void lispWillStart(const TsString& e) override { note("lisp-start", e); }
    void lispEnded() override { note("lisp-ended", u""); }
    void lispCancelled() override { note("lisp-cancelled", u""); }
};

void inner() {}
void outer() { tsedRunCommand(u"TINNER"); }
void asks() {
    TsString s;
    // The return code is dropped, yet a ^C answer still ends the caller as cancelled, so the
    // editor does not depend on this function to report it.
    tsedGetString(0, u"\nAnswer: ", s);
}
void throws() { throw std::runtime_error("broken"); }
int lispAsks() {
    asks();
    return 0;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        TsEdCommandStack* stack = tsedRegCmds();
        stack->addCommand(u"TEST_ED", u"TINNER", u"TINNER", 0, &inner);
        stack->addCommand(u"TEST_ED", u"TOUTER", u"TOUTER", 0, &outer);
        stack->addCommand(u"TEST_ED", u"TASKS", u"TASKS", 0, &asks);
        stack->addCommand(u"TEST_ED", u"TTHROWS", u"TTHROWS", 0, &throws);
        tsedEditor()->addReactor(&recorder);
    }
    void TearDown() override {
        // The recorder is a fixture member and has to be unhooked before it is destroyed, or the
        // editor would keep a pointer to it.
        tsedEditor()->removeReactor(&recorder);
        tsedRegCmds()->removeGroup(u"TEST_ED");
        TsEdInput::instance().clear();
    }
    Recorder recorder;
    TsOutputCapture out;
};

}  // namespace

TEST_F(EditorTest, NestedCommandsReportTheirDepthOutermostZero) {
    // The nested depth is 0 both with nothing running and in the outermost command;
    // commandDepth(), checked at the end, tells the two apart with -1.
    EXPECT_EQ(tsedGetCommandNestedDepth(), 0);
    EXPECT_EQ(tsedRunCommand(u"TOUTER"), TsRt::Normal);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start TOUTER @0", "start TINNER @1", "ended TINNER @1",
                                                         "ended TOUTER @0"}));
    EXPECT_EQ(tsedEditor()->commandDepth(), -1);
}

TEST_F(EditorTest, CancelledAndFailedCommandsEndSo) {
    TsEdInput::instance().pushAnswer(u"^C");
    EXPECT_EQ(tsedRunCommand(u"TASKS"), TsRt::Cancel);
    // The exception does not leave tsedRunCommand: it becomes an Error result, a "failed" callback
    // and a printed line with the exception's text.
    EXPECT_EQ(tsedRunCommand(u"TTHROWS"), TsRt::Error);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start TASKS @0", "cancelled TASKS @0", "start TTHROWS @0",
                                                         "failed TTHROWS @0"}));
    EXPECT_NE(out.utf8().find("TTHROWS failed: broken"), std::string::npos);
}

TEST_F(EditorTest, LispCallsStartAndEndOrAreCancelled) {
    EXPECT_EQ(tsedDefun(u"c:ask", 7), 1);
    // The code 7 joins the function to the name defined above, so both calls must use the same
    // number.
    ASSERT_EQ(tsedRegFunc(&lispAsks, 7), 1);
    TsEdInput::instance().pushAnswer(u"fine");
    EXPECT_TRUE(tsedEditor()->runLisp(u"c:ask"));
    TsEdInput::instance().pushAnswer(u"^C");
    // A cancelled call still returns true; false means that no such function was found, and then
    // no callback comes.
    EXPECT_TRUE(tsedEditor()->runLisp(u"c:ask"));
    EXPECT_FALSE(tsedEditor()->runLisp(u"c:none"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"lisp-start c:ask @0", "lisp-ended  @0",
                                                         "lisp-start c:ask @0", "lisp-cancelled  @0"}));
    // The command line evaluates "(name)" through the editor.
    recorder.events.clear();
    TsEdInput::instance().pushAnswer(u"x");
    tsHostShell().runLine(u"(c:ask)");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"lisp-start c:ask @0", "lisp-ended  @0"}));
    // Taken back here because TearDown removes only the command group.
    tsedUndef(u"c:ask", 7);
}

TEST_F(EditorTest, ASystemVariableTypedAsACommandAsksForItsValue) {
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    struct Case {
        const char16_t* typed;
        TsString answer;
        int rc;
        const char16_t* variable;
        TsVarValue expected;
    };
    // The order of the rows matters: the first sets 2, and the next three expect that 2 to survive
    // an empty answer, a text that is no number and a cancel.
    const Case cases[] = {
        {u"blockredefinemode", u"2", TsRt::Normal, u"BLOCKREDEFINEMODE", TsVarValue::ofShort(2)},
        {u"BLOCKREDEFINEMODE", u"", TsRt::Normal, u"BLOCKREDEFINEMODE", TsVarValue::ofShort(2)},
        {u"BLOCKREDEFINEMODE", u"two", TsRt::Error, u"BLOCKREDEFINEMODE", TsVarValue::ofShort(2)},
        {u"BLOCKREDEFINEMODE", u"^C", TsRt::Cancel, u"BLOCKREDEFINEMODE", TsVarValue::ofShort(2)},
        {u"_CANNOSCALE", u"1:50", TsRt::Normal, u"CANNOSCALE", TsVarValue::ofString(u"1:50")},
        {u"LASTPOINT", u"1,2", TsRt::Normal, u"LASTPOINT", TsVarValue::ofPoint(1, 2, 0)},
        {u"BLOCKEDITOR", u"1", TsRt::Error, u"BLOCKEDITOR", TsVarValue::ofShort(0)},  // read-only
    };
    for (const Case& c : cases) {
        TsEdInput::instance().pushAnswer(c.answer);
        TsOutputCapture out;
        EXPECT_EQ(tsedRunCommand(c.typed), c.rc) << TsString(c.typed).toUtf8() << out.utf8();
        TsVarValue v;
        ASSERT_EQ(vars->getVariable(c.variable)->getValue(v), Tsro::eOk);
        EXPECT_EQ(v, c.expected) << TsString(c.typed).toUtf8();
        // The answer is gone even when the value was refused, so none is left for the next row's
        // prompt.
        EXPECT_EQ(TsEdInput::instance().pending(), 0u);
    }
    EXPECT_TRUE(recorder.events.empty());
    // TearDown restores no variables, so the scale changed by the table is put back here.
    tsedSetVar(u"CANNOSCALE", TsVarValue::ofString(u"1:1"));
}
