/*
 * Gathers changes as one dirty flag per kind and passes them to the listeners at set moments: when
 * a command or a Lisp call ends, or when an xref bind starts. Several changes of one kind in
 * between thus arrive as one call. Document switches bypass the flags and go out immediately.
 * TsDiPalisadeReactor, once added as a listener, forwards both sorts of news to a second list,
 * that of the recent block list. The lists, flags and triggers are shared by the whole module.
 */
#include "tsblock/module/change_notifier.h"

#include "host/base/resultcodes.h"
#include "host/rx/sysvar.h"
#include "tsblock/module/recent_listeners.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// A map, because its entries stay in place when others are added: references handed out by
// getNotifierDirtyFlag and the walk in notify rely on that.
std::map<int, bool> gDirtyFlags;
// The pointers are not owned: a listener has to be removed before it is destroyed.
std::vector<TsPalisadeDataChangeReactor*> gListeners;
std::vector<TsContentRecentBlockListReactor*> gRecentListeners;

TsDiPalisadeReactor* gPalisadeListener = nullptr;
TsPalisadeDataChangeNotifyTrigger* gCommandTrigger = nullptr;
TsPalisadeDocSwitchNotifyTrigger* gDocSwitchTrigger = nullptr;
TsPalisadeXRefNotifyTrigger* gXrefTrigger = nullptr;
void (*gDocSwitchRefresh)() = nullptr;

bool isListener(const TsPalisadeDataChangeReactor* reactor) {
    return std::find(gListeners.begin(), gListeners.end(), reactor) != gListeners.end();
}

// Over a copy of the list, so that a listener may add or remove listeners (itself too); a
// listener removed meanwhile is not called any more.
template <class F>
void callListeners(F f) {
    std::vector<TsPalisadeDataChangeReactor*> copy = gListeners;
    for (TsPalisadeDataChangeReactor* r : copy)
        if (r && isListener(r)) f(r);
}

void tellRecentListeners() {
    // The copy keeps the walk valid when a listener changes the list. Unlike callListeners, it
    // also calls an entry that was removed during the walk.
    std::vector<TsContentRecentBlockListReactor*> copy = gRecentListeners;
    for (TsContentRecentBlockListReactor* r : copy)
        if (r) r->recentBlockListChanged();
}

bool blockEditorOpen() {
    TsVarValue value;
    // A variable that cannot be read or is not an integer counts as a closed editor, so the recent
    // list is still refreshed.
    if (tsedGetVar(u"BLOCKEDITOR", value) != TsRt::Normal || !value.isInteger()) return false;
    return value.integer != 0;
}

// Commands that open or close the block editor or reference editing.
bool isBlockEditingCommand(const TsString& name) {
    static const std::vector<TsString> names = {u"-BEDIT", u"BEDIT", u"BSAVEAS", u"BCLOSE", u"REFEDIT", u"REFCLOSE"};
    return std::any_of(names.begin(), names.end(), [&](const TsString& n) { return n.equalsNoCase(name); });
}

// The listeners hear of the switch first, so the refresh hook runs after they have updated
// themselves.
void passDocSwitchOn(bool noDocumentGiven) {
    TsPalisadeDataChangeNotifier::notifyDocSwitch(noDocumentGiven);
    if (gDocSwitchRefresh) gDocSwitchRefresh();
}

template <class Service, class Reactor>
void detach(Service* service, Reactor*& reactor) {
    // The pointer is taken by reference and cleared at the end, which makes a second call harmless
    // and lets installPalisadeNotifyTriggers create a new trigger. Without a service the trigger
    // is still deleted.
    if (!reactor) return;
    if (service) service->removeReactor(reactor);
    delete reactor;
    reactor = nullptr;
}

TsEditor* editorService() { return TsEditor::cast(tsrxSysRegistry()->at(TsRxSysNames::Editor)); }
TsRxEvent* eventService() { return TsRxEvent::cast(tsrxSysRegistry()->at(TsRxSysNames::Event)); }

}  // namespace

std::vector<TsContentRecentBlockListReactor*>& recentBlockListReactors() { return gRecentListeners; }

// A kind not seen before gets an entry that starts as false, so asking for a flag never fails.
bool& getNotifierDirtyFlag(int kind) { return gDirtyFlags[kind]; }

void TsPalisadeDataChangeNotifier::notify() {
    // Map iterators survive insertion: a kind that a listener sets for the first time is met later
    // in this walk when it is greater than the current one.
    for (auto it = gDirtyFlags.begin(); it != gDirtyFlags.end(); ++it) {
        if (!it->second) continue;
        // Cleared before the calls, or a change reported by a listener during them would be lost.
        // If a listener sets kind 2 or 1 while 2 is being told, it waits for the next notify; kind
        // 5 is still told in this walk.
        it->second = false;
        const int kind = it->first;
        callListeners([&](TsPalisadeDataChangeReactor* r) { r->dataChanged(kind); });
    }
}

void TsPalisadeDataChangeNotifier::notifyDocSwitch(bool noDocumentGiven) {
    callListeners([&](TsPalisadeDataChangeReactor* r) { r->docSwitched(noDocumentGiven); });
}

// Duplicates are not filtered: a listener added twice is called twice, while one removeReactor
// takes out both entries.
void TsPalisadeDataChangeNotifier::addReactor(TsPalisadeDataChangeReactor* reactor) { gListeners.push_back(reactor); }

void TsPalisadeDataChangeNotifier::removeReactor(TsPalisadeDataChangeReactor* reactor) {
    if (!reactor) return;
    gListeners.erase(std::remove(gListeners.begin(), gListeners.end(), reactor), gListeners.end());
}

void TsPalisadeDataChangeNotifier::forEachReactor(const std::function<void(TsPalisadeDataChangeReactor*)>& f) {
    callListeners(f);
}

int TsPalisadeDataChangeNotifier::reactorCount() { return static_cast<int>(gListeners.size()); }

void TsDiPalisadeReactor::docSwitched(bool) { tellRecentListeners(); }

void TsDiPalisadeReactor::dataChanged(int kind) {
    // News that arrives while the block editor is open is dropped, not kept, because notify has
    // already cleared the flag. Closing the editor with BCLOSE raises the kind again.
    if (kind == TsPalisadeChangeKind::RecentListChanged && !blockEditorOpen()) tellRecentListeners();
}

// The flags are set at the start but told in commandEnded, so listeners look at the state the
// command leaves behind.
void TsPalisadeDataChangeNotifyTrigger::commandWillStart(const TsString& globalName) {
    if (!isBlockEditingCommand(globalName)) return;
    getNotifierDirtyFlag(TsPalisadeChangeKind::BlockEditorStarted) = true;
    getNotifierDirtyFlag(TsPalisadeChangeKind::RecentListChanged) = true;
}

void TsPalisadeDataChangeNotifyTrigger::commandEnded(const TsString& globalName) {
    // A grip stretch ends many times while the user drags; the changes wait for a real command.
    if (globalName.equalsNoCase(u"GRIP_STRETCH")) return;
    TsPalisadeDataChangeNotifier::notify();
}

void TsPalisadeDataChangeNotifyTrigger::lispEnded() { TsPalisadeDataChangeNotifier::notify(); }

void TsPalisadeDocSwitchNotifyTrigger::documentBecameCurrent(TsApDocument* doc) {
    // Without a document the switch is passed on just while others are still open; the loss of the
    // last one is left to documentDestroyed.
    if (doc) passDocSwitchOn(false);
    else if (tsDocManagerPtr()->documentCount() > 0) passDocSwitchOn(true);
}

void TsPalisadeDocSwitchNotifyTrigger::documentDestroyed(const TsString&) {
    // Both 1 and 0 pass, so the last document is reported whether or not the count still includes
    // it.
    if (tsDocManagerPtr()->documentCount() <= 1) passDocSwitchOn(true);
}

// Sets no flag itself: it delivers changes that are already waiting before the bind goes on, and
// does nothing when there are none.
void TsPalisadeXRefNotifyTrigger::xrefSubCommandStart(TsDbDatabase*, int subCommand) {
    if (subCommand == TsXrefSubCommand::Bind || subCommand == TsXrefSubCommand::BindSymbols)
        TsPalisadeDataChangeNotifier::notify();
}

// Each pointer guards its own trigger, so repeated calls neither create nor add one twice.
void installPalisadeNotifyTriggers() {
    if (!gCommandTrigger) {
        gCommandTrigger = new TsPalisadeDataChangeNotifyTrigger();
        if (TsEditor* editor = editorService()) editor->addReactor(gCommandTrigger);
    }
    if (!gDocSwitchTrigger) {
        gDocSwitchTrigger = new TsPalisadeDocSwitchNotifyTrigger();
        tsDocManagerPtr()->addReactor(gDocSwitchTrigger);
    }
    if (!gXrefTrigger) {
        gXrefTrigger = new TsPalisadeXRefNotifyTrigger();
        if (TsRxEvent* events = eventService()) events->addReactor(gXrefTrigger);
    }
}

void removePalisadeNotifyTriggers() {
    detach(editorService(), gCommandTrigger);
    detach(tsDocManagerPtr(), gDocSwitchTrigger);
    detach(eventService(), gXrefTrigger);
}

bool palisadeNotifyTriggersInstalled() { return gCommandTrigger && gDocSwitchTrigger && gXrefTrigger; }

// A null pointer switches the refresh off.
void setPalisadeDocSwitchRefresh(void (*refresh)()) { gDocSwitchRefresh = refresh; }

TsDiPalisadeReactor*& palisadeListener() { return gPalisadeListener; }
