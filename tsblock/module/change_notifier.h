#pragma once
// The change notifier: places that change what the blocks palette shows set a dirty flag for the
// kind of change; the listeners hear of the set kinds at a quiet moment (a command has ended, an
// external reference was bound, or a caller asks), and of document switches at once.

#include "host/ap/docman.h"
#include "host/ed/editor.h"
#include "host/rx/event.h"

#include <functional>

// Kinds of change.
namespace TsPalisadeChangeKind {
constexpr int BlockEditorStarted = 0;  // a block-editor or reference-editing command started
constexpr int RecentListChanged = 1;
}  // namespace TsPalisadeChangeKind

class TsPalisadeDataChangeReactor {
public:
    virtual ~TsPalisadeDataChangeReactor() = default;
    virtual void docSwitched(bool noDocumentGiven) = 0;
    virtual void dataChanged(int kind) = 0;
};

// The flag of a kind, made (false) on first use. Set it to true to report a change.
bool& getNotifierDirtyFlag(int kind);

class TsPalisadeDataChangeNotifier {
public:
    // Walks the kinds in ascending order; each set flag is cleared, then every listener hears of
    // its kind. A kind set by a listener meanwhile is heard in the same walk when it comes later.
    static void notify();
    static void notifyDocSwitch(bool noDocumentGiven);
    // Appended at the end; a listener may be added more than once and then hears everything twice.
    static void addReactor(TsPalisadeDataChangeReactor* reactor);
    // Removes every entry of the listener; null does nothing.
    static void removeReactor(TsPalisadeDataChangeReactor* reactor);
    // Calls f with every non-null listener, in list order.
    static void forEachReactor(const std::function<void(TsPalisadeDataChangeReactor*)>& f);
    static int reactorCount();
};

// The module's own listener: forwards recent-list changes and document switches to the recent-list
// listeners, unless the block editor is open.
class TsDiPalisadeReactor : public TsPalisadeDataChangeReactor {
public:
    void docSwitched(bool noDocumentGiven) override;
    void dataChanged(int kind) override;
};

// The triggers that drive the notifier.
class TsPalisadeDataChangeNotifyTrigger : public TsEditorReactor {
public:
    void commandWillStart(const TsString& globalName) override;
    void commandEnded(const TsString& globalName) override;
    void lispEnded() override;
};

class TsPalisadeDocSwitchNotifyTrigger : public TsApDocManagerReactor {
public:
    void documentDestroyed(const TsString& fileName) override;
    void documentBecameCurrent(TsApDocument* doc) override;
};

class TsPalisadeXRefNotifyTrigger : public TsRxEventReactor {
public:
    void xrefSubCommandStart(TsDbDatabase* hostDb, int subCommand) override;
};

// Creates and registers each trigger that does not exist yet: with the editor, the document
// manager and the event service.
void installPalisadeNotifyTriggers();
// Removes each existing trigger from its service and deletes it.
void removePalisadeNotifyTriggers();
bool palisadeNotifyTriggersInstalled();

// What a document switch refreshes after it was passed on (the insert model's geographic data);
// none until that model exists.
void setPalisadeDocSwitchRefresh(void (*refresh)());

// The module's listener, null while it does not exist.
TsDiPalisadeReactor*& palisadeListener();
