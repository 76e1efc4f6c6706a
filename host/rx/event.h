#pragma once
// The event service ("TsRxEvent"): tells its reactors about databases coming and going, for
// every database, side databases included, and about the external-reference sub-commands run on
// a drawing.

#include "host/base/reactor_list.h"
#include "host/rx/dictionary.h"

#include <vector>

class TsDbDatabase;

// The external-reference sub-commands, by their integer codes.
namespace TsXrefSubCommand {
enum : int {
    Attach = 0,
    Bind = 1,
    Detach = 2,
    Overlay = 3,
    Path = 4,
    Reload = 5,
    Resolve = 6,
    Unload = 7,
    BindSymbols = 8,
};
}  // namespace TsXrefSubCommand

class TsRxEventReactor {
public:
    virtual ~TsRxEventReactor() = default;
    virtual void databaseConstructed(TsDbDatabase* db) { (void)db; }
    virtual void databaseToBeDestroyed(TsDbDatabase* db) { (void)db; }
    // An external-reference sub-command (a TsXrefSubCommand code) starts on the host drawing.
    virtual void xrefSubCommandStart(TsDbDatabase* hostDb, int subCommand) { (void)hostDb; (void)subCommand; }
};

class TsRxEvent : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsRxEvent)
public:
    void addReactor(TsRxEventReactor* reactor);
    void removeReactor(TsRxEventReactor* reactor);
    bool hasReactor(const TsRxEventReactor* reactor) const;
    size_t reactorCount() const { return m_reactors.size(); }

    void fireDatabaseConstructed(TsDbDatabase* db);
    void fireDatabaseToBeDestroyed(TsDbDatabase* db);
    void fireXrefSubCommandStart(TsDbDatabase* hostDb, int subCommand);

protected:
    // Calls f for each reactor that is still registered, over a copy of the list.
    template <class F>
    void forEachReactor(F f) {
        m_reactors.forEach(f);
    }

private:
    TsReactorList<TsRxEventReactor> m_reactors;
};

TsRxEvent* tsrxEvent();
