/*
 * Exercises the runtime layer of the host: class objects, the system registry, the command stack,
 * command help, system variables and LISP functions. The tests work on registries reached through
 * global functions, so what one adds stays there until it is removed, and several tests undo their
 * additions in a fixed order. Variables are read and written both through their dictionary objects
 * and through tsedGetVar and tsedSetVar, which reach the same values. Reactors and overrules are
 * objects on the test's stack that are attached by pointer, so they have to be detached before the
 * test returns.
 */
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/rx/command.h"
#include "host/rx/dictionary.h"
#include "host/rx/dynlinker.h"
#include "host/rx/lisp.h"
#include "host/rx/service.h"
#include "host/rx/sysvar.h"
#include "host/ui/hostdialog.h"

#include <gtest/gtest.h>

namespace {
void noop() {}
void other() {}
}  // namespace

TEST(RuntimeClasses, HierarchyIsLinkedByParentName) {
    tsHostShell().startup(TsHostRole::Shell);
    // A child created before its parent is linked when the hierarchy is rebuilt.
    TsRxClass* child = newTsRxClass(u"TestChild", u"TestParent");
    // Creating a class only stores the parent's name; the pointer stays null until
    // tsrxBuildClassHierarchy resolves it, even once the parent exists.
    EXPECT_EQ(child->myParent(), nullptr);
    TsRxClass* parent = newTsRxClass(u"TestParent", u"TsRxService");
    tsrxBuildClassHierarchy();
    EXPECT_EQ(child->myParent(), parent);
    EXPECT_TRUE(child->isDerivedFrom(TsRxService::desc()));
    EXPECT_TRUE(child->isDerivedFrom(TsRxObject::desc()));
    EXPECT_FALSE(parent->isDerivedFrom(child));
    EXPECT_EQ(newTsRxClass(u"TestParent", u"TsRxObject"), parent);  // a taken name gives the class back
    EXPECT_EQ(tsrxFindTsRxClass(u"TestChild"), child);
    EXPECT_EQ(tsrxFindTsRxClass(u"testchild"), nullptr);  // class names are exact

    // Deleting a parent clears the child's pointer to it, so the child can still be asked for its
    // parent and deleted afterwards.
    deleteTsRxClass(parent);
    EXPECT_EQ(tsrxFindTsRxClass(u"TestParent"), nullptr);
    EXPECT_EQ(child->myParent(), nullptr);
    deleteTsRxClass(child);
    // Host classes answer isKindOf through their own class objects.
    TsApHostDialogParams params;
    EXPECT_TRUE(params.isKindOf(TsRxObject::desc()));
    EXPECT_EQ(TsApHostDialogParams::cast(&params), &params);
    // A plain TsRxService is not a TsApHostDialogParams, so cast checks the class at run time and
    // gives null rather than a mistyped pointer.
    TsRxService service;
    EXPECT_EQ(TsApHostDialogParams::cast(&service), nullptr);
}

TEST(SystemRegistry, HoldsTheHostServicesByName) {
    TsRxDictionary* reg = tsrxSysRegistry();
    for (const char16_t* name : {u"DynamicLinker", u"ServiceDictionary", u"TsEditor", u"TsRxEvent",
                                 u"TSRO_REGISTERED_COMMANDS"})
        EXPECT_NE(reg->at(name), nullptr) << TsString(name);
    EXPECT_NE(TsRxDynamicLinker::cast(reg->at(u"DynamicLinker")), nullptr);
    EXPECT_EQ(TsRxDynamicLinker::cast(reg->at(u"TsEditor")), nullptr);
}

TEST(CommandStack, GroupsNamesAndRemoval) {
    TsEdCommandStack* stack = tsedRegCmds();
    EXPECT_EQ(stack->addCommand(u"G1", u"ALPHA", u"alfa", 0x2, &noop), Tsro::eOk);
    EXPECT_EQ(stack->addCommand(u"G1", u"alpha", u"x", 0, &noop), Tsro::eDuplicateKey);
    // Local names must be unique within a group too: BETA is a new global name, but ALFA is
    // already the local name of ALPHA, whatever its case.
    EXPECT_EQ(stack->addCommand(u"G1", u"BETA", u"ALFA", 0, &noop), Tsro::eDuplicateKey);
    EXPECT_EQ(stack->addCommand(u"G1", u"", u"x", 0, &noop), Tsro::eInvalidInput);
    EXPECT_EQ(stack->addCommand(u"G1", u"GAMMA", u"", 0, nullptr), Tsro::eInvalidInput);
    // An empty local name is accepted where an empty global name is not. It is not entered as a
    // name to look up, so lookupLocalCmd with an empty text finds nothing below.
    EXPECT_EQ(stack->addCommand(u"G1", u"EMPTYLOCAL", u"", 0, &noop), Tsro::eOk);
    // Another group may use the same name; the later group is on top.
    EXPECT_EQ(stack->addCommand(u"G2", u"ALPHA", u"alfa", 0, &other), Tsro::eOk);
    EXPECT_EQ(stack->lookupGlobalCmd(u"Alpha")->function(), &other);
    EXPECT_EQ(stack->lookupLocalCmd(u"ALFA")->groupName(), TsString(u"G2"));
    EXPECT_EQ(stack->lookupLocalCmd(u""), nullptr);
    EXPECT_EQ(stack->lookupCmd(u"emptylocal")->localName(), TsString());
    // Removing the upper group uncovers the command of G1 that it hid, so ALPHA leads to noop
    // again.
    EXPECT_EQ(stack->removeGroup(u"g2"), Tsro::eOk);
    EXPECT_EQ(stack->lookupGlobalCmd(u"ALPHA")->function(), &noop);
    EXPECT_EQ(stack->removeGroup(u"G2"), Tsro::eKeyNotFound);
    EXPECT_EQ(stack->removeCmd(u"G1", u"ALPHA"), Tsro::eOk);
    // Removal by the global name takes the local name with it.
    EXPECT_EQ(stack->lookupCmd(u"alfa"), nullptr);
    EXPECT_EQ(stack->removeGroup(u"G1"), Tsro::eOk);
    EXPECT_TRUE(stack->commandsOfGroup(u"G1").empty());
}

TEST(CommandHelp, KeepsNoFileApartFromAnEmptyFile) {
    // An empty file name still counts as a help file being given; only the null in the next call
    // means there is none.
    EXPECT_EQ(tsedSetFunHelp(u"CMDA", u"", u"topic a", 0), 1);
    EXPECT_EQ(tsedSetFunHelp(u"CMDB", nullptr, u"topic b", 0), 1);
    EXPECT_EQ(tsedSetFunHelp(u"", nullptr, u"t", 0), 0);
    ASSERT_NE(tsedFindFunHelp(u"cmda"), nullptr);
    EXPECT_TRUE(tsedFindFunHelp(u"cmda")->hasHelpFile);
    EXPECT_FALSE(tsedFindFunHelp(u"CMDB")->hasHelpFile);
    EXPECT_EQ(tsedFindFunHelp(u"CMDB")->topic, TsString(u"topic b"));
}

namespace {
// Logs each notification in order and takes part in the change: changing() either vetoes it or
// replaces a proposed text by its trimmed form, and changed() sees the value that results.
struct Recorder : TsRxVariableReactor {
    std::vector<TsString> events;
    bool vetoAll = false;
    void changing(const TsRxVariable* v, TsRxVariableChangingEventArgs& args) override {
        events.push_back(u"changing " + v->name());
        if (vetoAll) args.veto(u"no");
        else if (args.proposedValue().isString()) args.setProposedValue(TsVarValue::ofString(args.proposedValue().text.trimmed()));
    }
    void changed(const TsRxVariable* v, const TsVarValue& value) override {
        events.push_back(u"changed " + v->name() + u" " + (value.isString() ? value.text : TsString::format(u"%d", value.integer)));
    }
};
// Returning true tells the caller to use the value in out instead of the stored one.
struct FixedOverrule : TsRxVariableOverrule {
    bool getValue(const TsRxVariable*, TsVarValue& out) override {
        out = TsVarValue::ofString(u"default folder");
        return true;
    }
};
}  // namespace

TEST(SystemVariables, ReactorsVetAndHearChanges) {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    ASSERT_NE(dict, nullptr);
    TsRxVariable* v = dict->getVariable(u"blocksyncfolder");
    ASSERT_NE(v, nullptr);
    Recorder r;
    v->addReactor(&r);
    v->addReactor(&r);  // once only
    // The reactor trims the proposal before it is stored, so "  /tmp  " is kept as "/tmp". One
    // changing and one changed event make two in the log; a reactor attached twice would give
    // four.
    EXPECT_EQ(v->setValue(TsVarValue::ofString(u"  /tmp  ")), Tsro::eOk);
    TsVarValue got;
    ASSERT_EQ(tsedGetVar(u"BLOCKSYNCFOLDER", got), 5100);
    EXPECT_EQ(got.text, TsString(u"/tmp"));
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[1], TsString(u"changed BLOCKSYNCFOLDER /tmp"));

    r.vetoAll = true;
    TsString message;
    // The veto text comes back through the optional message argument, and the old value stays in
    // place.
    EXPECT_EQ(v->setValue(TsVarValue::ofString(u"/other"), &message), Tsro::eWriteRefused);
    EXPECT_EQ(message, TsString(u"no"));
    tsedGetVar(u"BLOCKSYNCFOLDER", got);
    EXPECT_EQ(got.text, TsString(u"/tmp"));
    // The recorder must come off before it goes out of scope. Its veto is also gone from here on,
    // so the next refusal is due to the type alone.
    v->removeReactor(&r);

    EXPECT_EQ(v->setValue(TsVarValue::ofShort(3)), Tsro::eInvalidInput);  // wrong type
    EXPECT_EQ(tsedSetVar(u"NOSUCHVAR", TsVarValue::ofShort(1)), -5001);
    EXPECT_EQ(tsedSetVar(u"BLOCKEDITOR", TsVarValue::ofShort(1)), -5001);  // read-only
    // The fallback of 7 differs from the stored 50, so the result proves a real read. An unknown
    // name and a text variable both give the fallback.
    EXPECT_EQ(dict->getInt16(u"BLOCKMRULIST", 7), 50);
    EXPECT_EQ(dict->getInt16(u"NOSUCHVAR", 7), 7);
    EXPECT_EQ(dict->getInt16(u"BLOCKSYNCFOLDER", 7), 7);
}

TEST(SystemVariables, OverruleSuppliesTheValueWhileEnabled) {
    FixedOverrule overrule;
    ASSERT_EQ(tsrxRegisterVariableOverrule(u"BLOCKSYNCFOLDER", &overrule), Tsro::eOk);
    TsVarValue got;
    tsedGetVar(u"BLOCKSYNCFOLDER", got);
    EXPECT_EQ(got.text, TsString(u"default folder"));
    // A disabled overrule stays registered but no longer answers, so the read reaches the stored
    // value; unregistering it afterwards still succeeds once.
    overrule.setIsEnabled(false);
    tsedGetVar(u"BLOCKSYNCFOLDER", got);
    EXPECT_EQ(got.text, TsString());
    EXPECT_EQ(tsrxUnregisterVariableOverrule(u"BLOCKSYNCFOLDER", &overrule), Tsro::eOk);
    EXPECT_EQ(tsrxUnregisterVariableOverrule(u"BLOCKSYNCFOLDER", &overrule), Tsro::eKeyNotFound);
    EXPECT_EQ(tsrxRegisterVariableOverrule(u"NOSUCHVAR", &overrule), Tsro::eInvalidInput);
}

TEST(LispFunctions, DefineUndefineAndOwnership) {
    EXPECT_EQ(tsedDefun(u"c:test", 1), 1);
    EXPECT_TRUE(tsedIsFunctionDefined(u"C:TEST"));
    EXPECT_EQ(tsedDefun(u"", 1), 0);
    EXPECT_EQ(tsedDefun(u"c:neg", -1), 0);
    // A definition is removed only under the code it was made with: 2 leaves c:test in place, 1
    // removes it, and a second 1 finds nothing.
    EXPECT_EQ(tsedUndef(u"c:test", 2), 0);  // another code
    EXPECT_EQ(tsedUndef(u"c:test", 1), 1);
    EXPECT_EQ(tsedUndef(u"c:test", 1), 0);
    // No LISP function has been invoked here, so there is no code to report.
    EXPECT_EQ(tsedGetFunCode(), -1);
    // A refused name makes tsedDefun return 0 although its arguments are valid; clearing the list
    // lets the same call succeed.
    tsedRefuseDefun(u"c:refused");
    EXPECT_EQ(tsedDefun(u"c:refused", 1), 0);
    tsedClearRefusedDefuns();
    EXPECT_EQ(tsedDefun(u"c:refused", 1), 1);
}

TEST(LispFunctions, EachDrawingHasItsOwn) {
    // The integers are never read as drawings: only their addresses serve as keys, which lets the
    // test reuse one address for a later drawing.
    int a = 0, b = 0;  // two drawings, by their addresses
    tsedSetLispNamespace(&a);
    EXPECT_EQ(tsedDefun(u"c:mine", 1), 1);
    tsedSetLispNamespace(&b);
    EXPECT_FALSE(tsedIsFunctionDefined(u"c:mine"));
    EXPECT_EQ(tsedDefun(u"c:mine", 1), 1);
    // Both drawings defined c:mine under code 1, so this shows that removal is limited to the
    // current one.
    EXPECT_EQ(tsedUndef(u"c:mine", 1), 1);  // b's only
    tsedSetLispNamespace(&a);
    EXPECT_TRUE(tsedIsFunctionDefined(u"c:mine"));
    // A drawing that is gone takes its functions; a new one at its address starts empty.
    tsedDropLispNamespace(&a);
    tsedSetLispNamespace(&a);
    EXPECT_FALSE(tsedIsFunctionDefined(u"c:mine"));
    // Leaves no current namespace keyed by the address of a local variable that is about to
    // vanish.
    tsedSetLispNamespace(nullptr);
}

TEST(SuggestionVariables, MethodIsATextAndSetvarSetsIt) {
    tsHostShell().startup(TsHostRole::Shell);
    TsVarValue v;
    ASSERT_EQ(tsedGetVar(u"BLOCKSUGGESTIONMETHOD", v), 5100);
    EXPECT_EQ(v.type, TsVarType::String);
    EXPECT_EQ(v.text.toUtf8(), "adaptive");
    TsOutputCapture out;
    // SETVAR takes its answers from this queue in order: first the variable's name, in any case,
    // then its new value.
    TsEdInput::instance().pushAnswer(u"blocksuggestionmethod");
    TsEdInput::instance().pushAnswer(u"shape");
    tsedRunCommand(u"SETVAR");
    ASSERT_EQ(tsedGetVar(u"BLOCKSUGGESTIONMETHOD", v), 5100);
    EXPECT_EQ(v.text.toUtf8(), "shape");
    // An unknown name ends the command with a message before a value is asked for, so one answer
    // is enough.
    TsEdInput::instance().pushAnswer(u"NOSUCHVARIABLE");
    tsedRunCommand(u"SETVAR");
    EXPECT_NE(out.utf8().find("Unknown variable name \"NOSUCHVARIABLE\"."), std::string::npos) << out.utf8();
    TsEdInput::instance().clear();
}
