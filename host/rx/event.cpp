/*
 * Passes database events on to the registered reactors. Each fire method hands its arguments
 * unchanged to the reactor method of the matching name through forEachReactor, and returns
 * nothing, so a caller gets no answer from the reactors. The object itself is reached through the
 * system registry, so the whole host shares one list.
 */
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

void TsRxEvent::fireDwgFileOpened(TsDbDatabase* db, const TsString& fileName) {
    forEachReactor([&](TsRxEventReactor* r) { r->dwgFileOpened(db, fileName); });
}

// The name is the one asked for; fireSaveComplete carries the one really used, and the two may
// differ.
void TsRxEvent::fireBeginSave(TsDbDatabase* db, const TsString& intendedName) {
    forEachReactor([&](TsRxEventReactor* r) { r->beginSave(db, intendedName); });
}

void TsRxEvent::fireSaveComplete(TsDbDatabase* db, const TsString& actualName) {
    forEachReactor([&](TsRxEventReactor* r) { r->saveComplete(db, actualName); });
}

// The receiving database comes first and the source last. The transform variant below has a matrix
// in place of the block name.
void TsRxEvent::fireBeginInsert(TsDbDatabase* to, const TsString& blockName, TsDbDatabase* from) {
    forEachReactor([&](TsRxEventReactor* r) { r->beginInsert(to, blockName, from); });
}

void TsRxEvent::fireBeginInsertTransform(TsDbDatabase* to, const TsGeMatrix3d& transform, TsDbDatabase* from) {
    forEachReactor([&](TsRxEventReactor* r) { r->beginInsertTransform(to, transform, from); });
}

// Only the receiving database is passed, so a reactor that needs the source must remember it from
// the begin event.
void TsRxEvent::fireAbortInsert(TsDbDatabase* to) {
    forEachReactor([&](TsRxEventReactor* r) { r->abortInsert(to); });
}
