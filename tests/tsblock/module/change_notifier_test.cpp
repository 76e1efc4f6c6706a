/*
 * Checks how change flags, one per integer kind, become calls to registered listeners, and which
 * editor, external-reference and document events start that delivery. A test sets flags through
 * getNotifierDirtyFlag, calls notify or fires a trigger, and compares the log its listeners wrote.
 * Flags and the listener list are shared by the whole process, so the fixture takes out its two
 * listeners and then drains what is pending. The last test works through the loaded module
 * instead, and compares the host's reactor counts before, during and after it.
 */
#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/ed/editor.h"
#include "host/ed/print.h"
#include "host/rx/command.h"
#include "host/rx/event.h"
#include "host/rx/lisp.h"
#include "host/rx/sysvar.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/module/change_notifier.h"
#include "tsblock/module/recent_listeners.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Writes what it hears into a shared log, and may act while it is told.
class Listener : public TsPalisadeDataChangeReactor {
public:
    Listener(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    std::function<void(int)> onData;
    void docSwitched(bool noDocument) override { m_log.push_back(m_name + " switch " + (noDocument ? "1" : "0")); }
    void dataChanged(int kind) override {
        // The flag is read back inside the call. A notifier that cleared a kind after telling its
        // listeners would add " still-set" here and break the log comparisons, so those also check
        // that clearing comes first.
        m_log.push_back(m_name + " kind " + std::to_string(kind) +
                        (getNotifierDirtyFlag(kind) ? " still-set" : ""));
        // The entry is logged before the action runs, so a call shows in the log even when the
        // action changes the listener list. Calling an empty std::function would throw, hence the
        // test.
        if (onData) onData(kind);
    }

private:
    // A reference, so that several listeners write into one sequence and the order between them
    // can be compared. The log must outlive the listener.
    std::vector<std::string>& m_log;
    std::string m_name;
};

// Counts calls only, because the recent-list callback carries no data to compare.
class RecentListener : public TsContentRecentBlockListReactor {
public:
    int calls = 0;
    void recentBlockListChanged() override { ++calls; }
};

// Body for the commands the tests register. It does nothing, so whatever is heard comes from the
// start and end of the command.
void noop() {}

class NotifierTest : public ::testing::Test {
protected:
    // The listeners leave before the final notify. Their onData may hold references to locals of
    // the finished test, and the drain would otherwise run it.
    void TearDown() override {
        TsPalisadeDataChangeNotifier::removeReactor(&a);
        TsPalisadeDataChangeNotifier::removeReactor(&b);
        // Nothing stays pending for the next test of the process.
        TsPalisadeDataChangeNotifier::notify();
    }
    // Declared before the listeners, so it is constructed before they bind to it and destroyed
    // after them.
    std::vector<std::string> log;
    Listener a{log, "a"};
    Listener b{log, "b"};
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(NotifierTest, KindsAreWalkedInAscendingOrderEachClearedFirst) {
    TsPalisadeDataChangeNotifier::addReactor(&a);
    TsPalisadeDataChangeNotifier::addReactor(&b);
    getNotifierDirtyFlag(5) = true;
    getNotifierDirtyFlag(1) = true;
    getNotifierDirtyFlag(3);  // made, not set
    // A kind is a plain signed key: a negative one is accepted and sorts before 0.
    getNotifierDirtyFlag(-2) = true;
    TsPalisadeDataChangeNotifier::notify();
    // Kinds form the outer loop and listeners the inner one: both hear -2 before either hears 1.
    // Kind 3 has an entry but its flag is false, so it is passed over.
    EXPECT_EQ(log, (Log{"a kind -2", "b kind -2", "a kind 1", "b kind 1", "a kind 5", "b kind 5"}));
    EXPECT_FALSE(getNotifierDirtyFlag(1));

    log.clear();
    TsPalisadeDataChangeNotifier::notify();  // nothing new: nobody is called
    EXPECT_TRUE(log.empty());
}

TEST_F(NotifierTest, AKindSetByAListenerIsHeardInTheSameWalkOnlyWhenItComesLater) {
    // Sets one kind behind the walk, one ahead of it and the current one, all while kind 1 is
    // being delivered.
    a.onData = [](int kind) {
        if (kind == 1) {
            getNotifierDirtyFlag(7) = true;  // later, and new to the map
            getNotifierDirtyFlag(0) = true;  // earlier: waits for the next walk
            getNotifierDirtyFlag(1) = true;  // the kind itself: waits too
        }
    };
    TsPalisadeDataChangeNotifier::addReactor(&a);
    getNotifierDirtyFlag(1) = true;
    TsPalisadeDataChangeNotifier::notify();
    // Kind 7 was inserted during the walk and is still reached, so the walk has to tolerate a map
    // that grows under it. Kinds 0 and 1 stay set.
    EXPECT_EQ(log, (Log{"a kind 1", "a kind 7"}));
    log.clear();
    // With the action still in place, kind 1 of the second walk would set 7 again, and 7 would be
    // heard after it.
    a.onData = nullptr;
    TsPalisadeDataChangeNotifier::notify();
    EXPECT_EQ(log, (Log{"a kind 0", "a kind 1"}));
}

TEST_F(NotifierTest, DuplicatesNullsAndRemoval) {
    TsPalisadeDataChangeNotifier::addReactor(&a);
    TsPalisadeDataChangeNotifier::addReactor(nullptr);
    TsPalisadeDataChangeNotifier::addReactor(&b);
    TsPalisadeDataChangeNotifier::addReactor(&a);
    // The list now holds four entries: a, null, b, a. The visit skips the null one, which leaves
    // 3.
    int visited = 0;
    TsPalisadeDataChangeNotifier::forEachReactor([&](TsPalisadeDataChangeReactor*) { ++visited; });
    EXPECT_EQ(visited, 3);
    TsPalisadeDataChangeNotifier::notifyDocSwitch(true);
    // Listeners are told in the order they were added, and one added twice is told twice.
    EXPECT_EQ(log, (Log{"a switch 1", "b switch 1", "a switch 1"}));

    // Removal takes every entry of the listener; null removes nothing.
    TsPalisadeDataChangeNotifier::removeReactor(&a);
    TsPalisadeDataChangeNotifier::removeReactor(nullptr);
    // Of the four entries both for a are gone. The null entry and b remain, so reactorCount counts
    // nulls although forEachReactor skips them.
    EXPECT_EQ(TsPalisadeDataChangeNotifier::reactorCount(), 2);
    log.clear();
    getNotifierDirtyFlag(1) = true;
    TsPalisadeDataChangeNotifier::notify();
    EXPECT_EQ(log, (Log{"b kind 1"}));
    TsPalisadeDataChangeNotifier::removeReactor(&b);
    EXPECT_EQ(TsPalisadeDataChangeNotifier::reactorCount(), 1);  // the null entry
}

TEST_F(NotifierTest, AListenerMayRemoveItselfOrAnotherWhileBeingTold) {
    // Allocated on the heap so that it can really be destroyed in the middle of a walk. A walk
    // over a copied list would then call a dead object.
    auto* doomed = new Listener(log, "doomed");
    a.onData = [&](int) {
        // a leaves the list during its own call. It is therefore not told of kind 2, and the
        // delete below runs once.
        TsPalisadeDataChangeNotifier::removeReactor(&a);
        TsPalisadeDataChangeNotifier::removeReactor(doomed);
        delete doomed;  // the walk must not reach it any more
        doomed = nullptr;
    };
    TsPalisadeDataChangeNotifier::addReactor(&a);
    TsPalisadeDataChangeNotifier::addReactor(doomed);
    TsPalisadeDataChangeNotifier::addReactor(&b);
    getNotifierDirtyFlag(1) = true;
    getNotifierDirtyFlag(2) = true;
    TsPalisadeDataChangeNotifier::notify();
    // b still hears kind 1 although two entries before it vanished during that round, so removal
    // must not make the walk skip a listener. Kind 2 then reaches b alone.
    EXPECT_EQ(log, (Log{"a kind 1", "b kind 1", "b kind 2"}));
}

TEST_F(NotifierTest, CommandsOfTheBlockEditorSetBothKindsAndCommandEndsNotify) {
    tsTestStartHost();
    TsPalisadeDataChangeNotifyTrigger trigger;
    // The editor gets the address of a local object, so the trigger has to be taken out again
    // before the test returns.
    tsedEditor()->addReactor(&trigger);
    TsPalisadeDataChangeNotifier::addReactor(&a);
    // Pairs a command name with the log expected after it ran. The names vary in case to show that
    // case is ignored, and BEDITX and BEDITOR show that a mere prefix does not match.
    struct Case {
        const char16_t* command;
        Log heard;
    } cases[] = {
        {u"BEDIT", {"a kind 0", "a kind 1"}},
        {u"-bedit", {"a kind 0", "a kind 1"}},
        {u"BSaveAs", {"a kind 0", "a kind 1"}},
        {u"bclose", {"a kind 0", "a kind 1"}},
        {u"REFEDIT", {"a kind 0", "a kind 1"}},
        {u"RefClose", {"a kind 0", "a kind 1"}},
        {u"BEDITX", {}},
        {u"BEDITOR", {}},
        {u"LINE", {}},
    };
    for (const Case& c : cases) {
        // Each name is registered with an empty body first, so that running it sends real start
        // and end events through the editor.
        ASSERT_EQ(tsedRegCmds()->addCommand(u"TEST_NOTIFY", c.command, c.command, 0, &noop), Tsro::eOk);
        log.clear();
        EXPECT_EQ(tsedRunCommand(TsString(u"_") + c.command), TsRt::Normal) << TsString(c.command);
        EXPECT_EQ(log, c.heard) << TsString(c.command);
    }
    // Starting such a command only sets the flags; the end delivers them.
    log.clear();
    // Calls the trigger directly, which separates the start of a command from its end. Running the
    // command would do both.
    trigger.commandWillStart(u"bedit");
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(getNotifierDirtyFlag(0));
    // A grip stretch ends without notifying; the next command that ends delivers what waits.
    trigger.commandEnded(u"grip_stretch");
    // The exception for the grip stretch ignores case too. The flags set by the start above are
    // still waiting after both calls.
    trigger.commandEnded(u"GRIP_STRETCH");
    EXPECT_TRUE(log.empty());
    // Even an end with an empty command name delivers, since only the grip stretch is held back.
    trigger.commandEnded(TsString());
    EXPECT_EQ(log, (Log{"a kind 0", "a kind 1"}));
    // The end of a LISP call notifies too.
    log.clear();
    getNotifierDirtyFlag(1) = true;
    tsedDefun(u"c:test", 3);
    tsedEditor()->runLisp(u"c:test");
    EXPECT_EQ(log, (Log{"a kind 1"}));
    tsedUndef(u"c:test", 3);
    tsedEditor()->removeReactor(&trigger);
    tsedRegCmds()->removeGroup(u"TEST_NOTIFY");
}

TEST_F(NotifierTest, OnlyBindingExternalReferencesNotifies) {
    TsPalisadeXRefNotifyTrigger trigger;
    // The event service is looked up by name in the system registry and cast to its class, because
    // it hands out the external-reference events.
    TsRxEvent* events = TsRxEvent::cast(tsrxSysRegistry()->at(u"TsRxEvent"));
    events->addReactor(&trigger);
    TsPalisadeDataChangeNotifier::addReactor(&a);
    // The range is swept so that codes around the two binding ones are shown to be ignored as
    // well.
    for (int code = -1; code <= 9; ++code) {
        log.clear();
        // Set anew in each round, because a binding round clears it.
        getNotifierDirtyFlag(1) = true;
        events->fireXrefSubCommandStart(nullptr, code);
        bool binds = code == TsXrefSubCommand::Bind || code == TsXrefSubCommand::BindSymbols;
        EXPECT_EQ(log, binds ? Log{"a kind 1"} : Log{}) << code;
        // The flag is the counterpart of the log: delivery clears it, and a round that does not
        // bind leaves it pending.
        EXPECT_EQ(getNotifierDirtyFlag(1), !binds) << code;
    }
    events->removeReactor(&trigger);
}

TEST_F(NotifierTest, DocumentSwitchesArePassedOnAtOnceWithTheRefresh) {
    tsTestStartHost();
    // Static, so that the lambda can change it without a capture. The assignment below resets it
    // when the test runs more than once in a process.
    static int refreshes = 0;
    refreshes = 0;
    setPalisadeDocSwitchRefresh([] { ++refreshes; });
    TsPalisadeDocSwitchNotifyTrigger trigger;
    TsPalisadeDataChangeNotifier::addReactor(&a);
    TsApDocumentManager* docs = tsDocManagerPtr();

    // No document and none open: nothing, no refresh.
    trigger.documentBecameCurrent(nullptr);
    trigger.documentDestroyed(u"x.dwg");
    EXPECT_EQ(log, (Log{"a switch 1"}));  // the destroyed callback: at most one document left
    // Of the two direct calls only the destroyed one was passed on, and it brought exactly one
    // refresh.
    EXPECT_EQ(refreshes, 1);
    log.clear();

    docs->addReactor(&trigger);
    TsApDocument* first = docs->newDocument();
    TsApDocument* second = docs->newDocument();
    EXPECT_EQ(log, (Log{"a switch 0", "a switch 0"}));
    log.clear();
    trigger.documentBecameCurrent(nullptr);  // none given while documents are open
    EXPECT_EQ(log, (Log{"a switch 1"}));
    log.clear();
    trigger.documentDestroyed(u"y.dwg");  // two still open: nothing
    EXPECT_TRUE(log.empty());
    refreshes = 0;
    docs->closeDocument(second);  // the first becomes current, one is left
    // One close gives two deliveries, first with no document and then with one, and each brings
    // its own refresh.
    EXPECT_EQ(log, (Log{"a switch 1", "a switch 0"}));
    EXPECT_EQ(refreshes, 2);
    // The trigger is still registered here and passes this close on as well, so the refresh
    // function is cleared only afterwards.
    docs->closeDocument(first);
    docs->removeReactor(&trigger);
    setPalisadeDocSwitchRefresh(nullptr);
}

TEST_F(NotifierTest, TheModuleListenerForwardsRecentChangesUnlessTheBlockEditorIsOpen) {
    tsTestStartHost();
    RecentListener recent;
    // The list keeps the address of a local object, so it is cleared before the test returns.
    recentBlockListReactors().push_back(&recent);
    TsDiPalisadeReactor listener;
    TsPalisadeDataChangeNotifier::addReactor(&listener);

    getNotifierDirtyFlag(0) = true;
    getNotifierDirtyFlag(1) = true;
    TsPalisadeDataChangeNotifier::notify();
    EXPECT_EQ(recent.calls, 1);  // kind 1 only
    // A document switch is forwarded to the same recent-list callback as kind 1, which takes the
    // count from 1 to 2.
    listener.docSwitched(false);
    EXPECT_EQ(recent.calls, 2);

    // The block editor open: heard, not forwarded, and the flag is cleared all the same.
    TsRxVariable* blockEditor = TsRxVariablesDictionary::get()->getVariable(u"BLOCKEDITOR");
    ASSERT_EQ(blockEditor->setValue(TsVarValue::ofShort(1), nullptr, true), Tsro::eOk);
    getNotifierDirtyFlag(1) = true;
    // The notifier clears the flag before the listener decides, so a change heard while the block
    // editor is open is not delivered later.
    TsPalisadeDataChangeNotifier::notify();
    EXPECT_EQ(recent.calls, 2);
    EXPECT_FALSE(getNotifierDirtyFlag(1));
    // Unreadable counts as closed.
    tsrxSetVariablesDictionaryAvailable(false);
    // BLOCKEDITOR still holds 1 here. The call is forwarded because the value cannot be read, not
    // because the editor was closed.
    listener.dataChanged(1);
    EXPECT_EQ(recent.calls, 3);
    tsrxSetVariablesDictionaryAvailable(true);
    blockEditor->setValue(TsVarValue::ofShort(0), nullptr, true);

    TsPalisadeDataChangeNotifier::removeReactor(&listener);
    recentBlockListReactors().clear();
}

TEST(NotifierWiring, InitialiseInstallsTheTriggersOnceAndUnloadRemovesThem) {
    tsTestStartHost();
    // Called before the counts are taken, so that the host's own hooks belong to the baseline and
    // are not taken for the module's.
    tsDocManagerPtr();  // the host's own command hooks
    TsEditor* editor = tsedEditor();
    TsRxEvent* events = TsRxEvent::cast(tsrxSysRegistry()->at(u"TsRxEvent"));
    const size_t editorBefore = editor->reactorCount(), eventsBefore = events->reactorCount();
    ASSERT_TRUE(tsTestLoadModule());
    ASSERT_TRUE(palisadeNotifyTriggersInstalled());
    ASSERT_NE(palisadeListener(), nullptr);
    EXPECT_EQ(TsPalisadeDataChangeNotifier::reactorCount(), 1);

    // Commands of the running host reach the listener through the installed trigger.
    RecentListener recent;
    recentBlockListReactors().push_back(&recent);
    ASSERT_EQ(tsedRegCmds()->addCommand(u"TEST_WIRING", u"BEDIT", u"BEDIT", 0, &noop), Tsro::eOk);
    // The start sets kinds 0 and 1 and the end delivers them. The module's listener forwards kind
    // 1 alone, hence one call.
    tsedRunCommand(u"BEDIT");
    EXPECT_EQ(recent.calls, 1);
    tsDocManagerPtr()->newDocument();
    EXPECT_EQ(recent.calls, 2);

    // A second initialise keeps one trigger of each, and appends the listener again.
    size_t editorReactors = editor->reactorCount(), eventReactors = events->reactorCount();
    // Message 1 is initialise. Sending it directly reaches the module although it is already
    // loaded.
    tsrxDynamicLinker()->sendMessage(kTestModuleName, 1);
    EXPECT_EQ(editor->reactorCount(), editorReactors);
    EXPECT_EQ(events->reactorCount(), eventReactors);
    EXPECT_EQ(TsPalisadeDataChangeNotifier::reactorCount(), 2);

    ASSERT_TRUE(tsTestUnloadModule());
    EXPECT_FALSE(palisadeNotifyTriggersInstalled());
    EXPECT_EQ(palisadeListener(), nullptr);
    // Unloading has to take out both entries of the listener, the one from the load and the one
    // from the repeated initialise.
    EXPECT_EQ(TsPalisadeDataChangeNotifier::reactorCount(), 0);
    // Nothing of the module stays with the editor or the event service.
    EXPECT_EQ(editor->reactorCount(), editorBefore);
    EXPECT_EQ(events->reactorCount(), eventsBefore);
    // Flags set after the unload stay set; nobody hears them.
    getNotifierDirtyFlag(1) = true;
    // The command belongs to the test's own group, so it still runs after the unload, but its end
    // no longer delivers anything.
    tsedRunCommand(u"BEDIT");
    EXPECT_EQ(recent.calls, 2);
    EXPECT_TRUE(getNotifierDirtyFlag(1));
    recentBlockListReactors().clear();
    tsedRegCmds()->removeGroup(u"TEST_WIRING");
}
