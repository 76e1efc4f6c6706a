#include "host/rx/event.h"

#include <algorithm>

TS_RX_DEFINE_MEMBERS(TsRxEvent, TsRxObject)

TsRxEvent* tsrxEvent() { return TsRxEvent::cast(tsrxSysRegistry()->at(TsRxSysNames::Event)); }

void TsRxEvent::addReactor(TsRxEventReactor* reactor) {
    m_reactors.add(reactor);
}

void TsRxEvent::removeReactor(TsRxEventReactor* reactor) {
    m_reactors.remove(reactor);
}

bool TsRxEvent::hasReactor(const TsRxEventReactor* reactor) const {
    return m_reactors.has(reactor);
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
