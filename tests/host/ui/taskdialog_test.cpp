// Task dialogs: loading by id, answers from the queue or an answers source, the link
// notification, and the rule that nothing is shown without a user or while a script or LISP runs.

#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/rx/appservices.h"
#include "host/rx/lisp.h"
#include "host/ui/help.h"
#include "host/ui/taskdialog.h"

#include <gtest/gtest.h>

namespace {

// Starts the host before each test and puts back the shared state afterwards: script flag, user
// interface, queued answers and records. The role is not among them, so a test that changes it has
// to restore it.
class TaskDialogTest : public ::testing::Test {
protected:
    void SetUp() override { tsHostShell().startup(TsHostRole::Shell); }
    void TearDown() override {
        TsHostApplicationServices* app = TsHostApplicationServices::current();
        app->setScriptActive(false);
        app->setUserInterface(true);
        TsHostTaskDialogs::instance().clearAnswers();
        TsHostTaskDialogs::instance().clearRecords();
    }
    TsHostTaskDialogs& dialogs = TsHostTaskDialogs::instance();
};

}  // namespace

TEST_F(TaskDialogTest, LoadsByIdFromTheDialogFileOnly) {
    MvHostTaskDialog d;
    // The pairs fill named places in the dialog's text, so the count arrives as "3 objects".
    EXPECT_TRUE(d.load(kMvHostTaskDialogSource, u"TsBlock.ObjectsOnLockedLayer", {{u"ObjectsOnLockedLayers", u"3"}}));
    EXPECT_NE(d.text().find(u"3 objects"), TsString::npos) << d.text();
    EXPECT_EQ(d.buttonCount(), 1);

    MvHostTaskDialog unknown;
    EXPECT_FALSE(unknown.load(kMvHostTaskDialogSource, u"TsBlock.NoSuchDialog"));
    MvHostTaskDialog elsewhere;
    // The source is what makes this load fail: the same id loads from kMvHostTaskDialogSource in
    // the link test below.
    EXPECT_FALSE(elsewhere.load(u"/Other;component/TaskDialogs.xaml", u"TsBlock.FileNotFound"));
    // A dialog that is not loaded counts as cancelled, and is recorded as asked for.
    dialogs.pushAnswer(1001);
    EXPECT_EQ(unknown.show(), MvHostTaskDialogButton::Cancel);
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_FALSE(dialogs.records()[0].loaded);
    EXPECT_FALSE(dialogs.records()[0].shown);
    EXPECT_EQ(dialogs.pendingAnswers(), 1u);  // the answer waits for a dialog that shows
}

TEST_F(TaskDialogTest, AnswersComeInOrderAndAreRecorded) {
    dialogs.pushAnswer(1003);
    dialogs.pushAnswer(1001);
    // This answer is still used up by the third dialog, which returns 2 as if dismissed; the
    // fourth finds the queue empty and returns 2 as well.
    dialogs.pushAnswer(1009);  // no such button: dismissed
    std::vector<int> results;
    TsOutputCapture out;
    for (int i = 0; i < 4; ++i) {
        MvHostTaskDialog d;
        ASSERT_TRUE(d.load(kMvHostTaskDialogSource, u"TsAuthEnviron.InsertDupNameBlock",
                           {{u"BlockName", u"Door"}, {u"Number", u"2"}, {u"NewName", u"Door (1)"}}));
        d.setCommonButtons(8);
        results.push_back(d.show());
    }
    EXPECT_EQ(results, (std::vector<int>{1003, 1001, 2, 2}));  // the last found no answer
    ASSERT_EQ(dialogs.records().size(), 4u);
    EXPECT_TRUE(dialogs.records()[0].shown);
    // The record keeps the pairs in the order they were given to load, so index 2 is NewName.
    EXPECT_EQ(dialogs.records()[0].pairs[2], MvHostTaskDialogKeyValue(u"NewName", u"Door (1)"));
    EXPECT_NE(out.text().find(u"1003: Insert it as Door (1)"), TsString::npos) << out.text();
}

TEST_F(TaskDialogTest, NothingIsShownWithoutAUserOrWhileAScriptOrLispRuns) {
    TsHostApplicationServices* app = TsHostApplicationServices::current();
    // Queues one usable answer and reports both the result and whether the dialog was shown. The
    // queue is cleared first because a suppressed dialog leaves its answer behind, which would
    // otherwise pile up between calls.
    auto showOnce = [&] {
        dialogs.clearAnswers();
        dialogs.pushAnswer(1001);
        MvHostTaskDialog d;
        d.load(kMvHostTaskDialogSource, u"TsBlock.GeographicData", {{u"GeoLocationCoordinate", u"\nX = 1"}});
        int r = d.show();
        return std::make_pair(r, dialogs.records().back().shown);
    };
    EXPECT_EQ(showOnce(), std::make_pair(1001, true));
    app->setScriptActive(true);
    // The queued 1001 is not taken: a suppressed dialog returns 2, the same as a dismissed one,
    // and its record says it was not shown.
    EXPECT_EQ(showOnce(), std::make_pair(2, false));
    app->setScriptActive(false);
    app->setUserInterface(false);
    EXPECT_EQ(showOnce(), std::make_pair(2, false));
    app->setUserInterface(true);
    app->setRole(TsHostRole::Console);
    EXPECT_EQ(showOnce(), std::make_pair(2, false));
    // TearDown does not reset the role, and the LISP case below needs everything else to allow
    // dialogs, so that the running function is the only reason for the refusal.
    app->setRole(TsHostRole::Shell);

    // While a LISP function runs.
    static std::pair<int, bool> inLisp;
    static std::function<std::pair<int, bool>()> body;
    body = showOnce;
    ASSERT_EQ(tsedDefun(u"c:dlgtest", 1), 1);
    // Code 1 ties this function to the name defined above, so invoking c:dlgtest runs it.
    ASSERT_EQ(tsedRegFunc([]() { inLisp = body(); return 0; }, 1), 1);
    ASSERT_TRUE(tsedInvokeFunction(u"c:dlgtest"));
    EXPECT_EQ(inLisp, std::make_pair(2, false));
}

TEST_F(TaskDialogTest, LinkClicksReachTheCallbackOfADialogWithALink) {
    std::vector<unsigned> seen;
    auto run = [&](const char16_t* id) {
        // The click is queued ahead of the button, so the dialog reports it to the callback first
        // and then closes with 1001.
        dialogs.pushLinkClick();
        dialogs.pushAnswer(1001);
        MvHostTaskDialog d;
        d.load(kMvHostTaskDialogSource, id);
        d.setCallback([&](MvHostTaskDialog&, unsigned code, std::uintptr_t, std::intptr_t) {
            seen.push_back(code);
            // Asking for help from inside the callback leaves a help record, which shows that the
            // click was handled while the dialog was open.
            if (code == MvHostTaskDialog::kHyperlinkClicked) tsedHelp(TsString(), u"TOPIC");
            return false;
        });
        return d.show();
    };
    EXPECT_EQ(run(u"TsBlock.MismatchGeoCS"), 1001);
    EXPECT_EQ(seen, (std::vector<unsigned>{MvHostTaskDialog::kCreated, MvHostTaskDialog::kHyperlinkClicked}));
    ASSERT_EQ(tsHostHelpRecords().size(), 1u);
    EXPECT_EQ(tsHostHelpRecords()[0].topic, TsString(u"TOPIC"));
    seen.clear();
    // The unused click does not block the queue: the dialog still takes 1001 and the callback
    // hears only of its creation.
    EXPECT_EQ(run(u"TsBlock.FileNotFound"), 1001);  // no link: the click goes nowhere
    EXPECT_EQ(seen, (std::vector<unsigned>{MvHostTaskDialog::kCreated}));
}

TEST_F(TaskDialogTest, AnswersFileLines) {
    struct Row {
        const char16_t* line;
        bool understood;
        size_t queued;
    };
    // Blanks around a line and the case of a word do not matter. Empty lines and comments are
    // understood but queue nothing, while a number with trailing letters or a minus sign is
    // rejected whole.
    const Row rows[] = {
        {u"1002", true, 1}, {u"  1001 ", true, 1}, {u"link", true, 1}, {u"CANCEL", true, 1}, {u"", true, 0},
        {u"# a comment", true, 0}, {u"yes", false, 0}, {u"10x", false, 0}, {u"-1", false, 0},
    };
    for (const Row& row : rows) {
        dialogs.clearAnswers();
        EXPECT_EQ(dialogs.pushAnswerLine(row.line), row.understood) << TsString(row.line);
        EXPECT_EQ(dialogs.pendingAnswers(), row.queued) << TsString(row.line);
    }
    // A source is read as dialogs ask; lines it cannot use are reported and skipped.
    std::vector<TsString> lines{u"what", u"1002"};
    size_t next = 0;
    // With the queue empty, both dialogs below have to turn to the source for their answers.
    dialogs.clearAnswers();
    dialogs.setAnswerSource([&](TsString& out) {
        if (next == lines.size()) return false;
        out = lines[next++];
        return true;
    });
    TsOutputCapture out;
    MvHostTaskDialog d;
    d.load(kMvHostTaskDialogSource, u"TsBlock.CustomPropMightLost");
    // One show() reads two lines: "what" is reported and passed over, then 1002 answers the
    // dialog.
    EXPECT_EQ(d.show(), 1002);
    EXPECT_NE(out.text().find(u"not understood: what"), TsString::npos);
    MvHostTaskDialog again;
    again.load(kMvHostTaskDialogSource, u"TsBlock.CustomPropMightLost");
    // Once the source returns false, the dialog ends as dismissed instead of waiting for an
    // answer.
    EXPECT_EQ(again.show(), 2);  // the source has ended
}
