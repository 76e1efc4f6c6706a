#pragma once
// The event service ("TsRxEvent"): tells its reactors about databases coming and going, for
// every database, side databases included.

#include "host/rx/dictionary.h"

#include <vector>

class TsDbDatabase;

class TsRxEventReactor {
public:
    virtual ~TsRxEventReactor() = default;
    virtual void databaseConstructed(TsDbDatabase* db) { (void)db; }
    virtual void databaseToBeDestroyed(TsDbDatabase* db) { (void)db; }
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

protected:
    // Calls f for each reactor that is still registered, over a copy of the list.
    template <class F>
    void forEachReactor(F f) {
        std::vector<TsRxEventReactor*> copy = m_reactors;
        for (TsRxEventReactor* r : copy)
            if (hasReactor(r)) f(r);
    }

private:
    std::vector<TsRxEventReactor*> m_reactors;
};

TsRxEvent* tsrxEvent();
