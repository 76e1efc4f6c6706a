#include "host/rx/event.h"

#include <algorithm>

TS_RX_DEFINE_MEMBERS(TsRxEvent, TsRxObject)

TsRxEvent* tsrxEvent() { return TsRxEvent::cast(tsrxSysRegistry()->at(TsRxSysNames::Event)); }

void TsRxEvent::addReactor(TsRxEventReactor* reactor) {
    if (reactor && !hasReactor(reactor)) m_reactors.push_back(reactor);
}

void TsRxEvent::removeReactor(TsRxEventReactor* reactor) {
    m_reactors.erase(std::remove(m_reactors.begin(), m_reactors.end(), reactor), m_reactors.end());
}

bool TsRxEvent::hasReactor(const TsRxEventReactor* reactor) const {
    return std::find(m_reactors.begin(), m_reactors.end(), reactor) != m_reactors.end();
}

void TsRxEvent::fireDatabaseConstructed(TsDbDatabase* db) {
    forEachReactor([&](TsRxEventReactor* r) { r->databaseConstructed(db); });
}

void TsRxEvent::fireDatabaseToBeDestroyed(TsDbDatabase* db) {
    forEachReactor([&](TsRxEventReactor* r) { r->databaseToBeDestroyed(db); });
}

void TsRxEvent::fireXrefSubCommandStart(TsDbDatabase* hostDb, int subCommand) {
    forEachReactor([&](TsRxEventReactor* r) { r->xrefSubCommandStart(hostDb, subCommand); });
}
