#pragma once
// Data kept per drawing database: one value of T per database, made on first access and dropped by
// itself when the host announces that the database is about to be destroyed, so that no user ever
// sees the data of a database that is gone (nor of an earlier database at the same address).

#include "host/rx/dictionary.h"
#include "host/rx/event.h"

#include <map>
#include <memory>

class TsDbDatabase;

template <class T>
class TsDbDatabaseData : public TsRxEventReactor {
public:
    TsDbDatabaseData() {
        if (TsRxEvent* events = eventService()) events->addReactor(this);
    }
    ~TsDbDatabaseData() override {
        if (!m_detached) {
            if (TsRxEvent* events = eventService()) events->removeReactor(this);
            m_detached = true;
        }
    }
    TsDbDatabaseData(const TsDbDatabaseData&) = delete;
    TsDbDatabaseData& operator=(const TsDbDatabaseData&) = delete;

    // The database's value, made (empty) when it has none yet. Its address stays the same until
    // the database goes.
    T& getData(TsDbDatabase* db) { return m_entries[db]; }

    // Inspection without making an entry.
    bool hasData(const TsDbDatabase* db) const { return m_entries.count(const_cast<TsDbDatabase*>(db)) != 0; }
    size_t databaseCount() const { return m_entries.size(); }

    void databaseToBeDestroyed(TsDbDatabase* db) override { m_entries.erase(db); }

private:
    static TsRxEvent* eventService() { return TsRxEvent::cast(tsrxSysRegistry()->at(TsRxSysNames::Event)); }

    std::map<TsDbDatabase*, T> m_entries;
    bool m_detached = false;
};

// The holder kept in owner, made on first use. Owners are process-wide pointers that the module
// resets at unload, so that no holder stays with the event service.
template <class T>
TsDbDatabaseData<T>& tsDbDatabaseDataOf(std::unique_ptr<TsDbDatabaseData<T>>& owner) {
    if (!owner) owner = std::make_unique<TsDbDatabaseData<T>>();
    return *owner;
}
