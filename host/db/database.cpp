#include "host/db/database.h"

#include "host/rx/event.h"

namespace {
TsDbDatabase*& working() {
    static TsDbDatabase* db = nullptr;
    return db;
}
}  // namespace

TS_RX_DEFINE_MEMBERS(TsDbDatabase, TsRxObject)

TsDbDatabase::TsDbDatabase(bool /*buildDefaultDrawing*/, bool noDocument) : m_noDocument(noDocument) {
    if (TsRxEvent* ev = tsrxEvent()) ev->fireDatabaseConstructed(this);
}

TsDbDatabase::~TsDbDatabase() {
    if (TsRxEvent* ev = tsrxEvent()) ev->fireDatabaseToBeDestroyed(this);
    if (working() == this) working() = nullptr;
}

TsDbDatabase* tsdbWorkingDatabase() { return working(); }
void tsdbSetWorkingDatabase(TsDbDatabase* db) { working() = db; }
