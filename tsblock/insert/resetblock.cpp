/*
 * Builds scripted command input, resets block references to their plain definition, and prepares
 * drawing previews. CTsCommandStream collects answers into a chain of result buffers that it owns
 * and runs them in one call; one refused answer blocks the whole chain. resetBlockCommand works on
 * a selection set that has to be freed on each way out, which SetFree looks after. The preview
 * functions pass a database to the host's preview dialog, and the last command prints service
 * records.
 */
#include "tsblock/insert/resetblock.h"

#include "host/base/resultcodes.h"
#include "host/db/blockref.h"
#include "host/db/blockrep.h"
#include "host/db/database.h"
#include "host/db/protocolext.h"
#include "host/ed/cmds.h"
#include "host/ed/print.h"
#include "host/ed/selset.h"
#include "host/rx/resource.h"
#include "tsblock/module/block_service.h"
#include "tsblock/module/entry.h"
#include "tsblock/module/host_dialogs.h"
#include "tsblock/suggest/block_service_access.h"

#include <cstring>

namespace {

// The caller owns the returned buffer and releases it with tsutRelRb.
TsResbuf* insertFilter() {
    TsResbuf* filter = tsutNewRb(0);
    filter->restype = 0;
    filter->rstring = u"INSERT";
    return filter;
}

// Frees the set on scope exit only while owned is true, so code that frees the set itself must
// clear the flag.
struct SetFree {
    TsDsName set;
    bool owned = false;
    ~SetFree() {
        if (owned) tsedSSFree(set);
    }
};

}  // namespace

CTsCommandStream::~CTsCommandStream() { tsutRelRb(m_first); }

bool CTsCommandStream::appendString(const char16_t* text) {
    // A refusal sticks: once the status has left Normal, later answers are turned down too and run
    // sends nothing.
    if (status != TsRt::Normal) return false;
    if (!text) {
        status = TsRt::Error;
        return false;
    }
    const TsString value(text);
    for (size_t i = 0; i < value.length(); ++i)
        if (value[i] == u'\r' || value[i] == u'\n') {
            status = TsRt::Error;
            return false;
        }
    TsResbuf* rb = tsedNewCmdRb(TsRtType::Str);
    rb->rstring = value;
    // The first answer becomes the head that the destructor releases; later ones hang on m_last,
    // which keeps them in order without walking the chain.
    if (!m_first) m_first = rb;
    else m_last->rbnext = rb;
    m_last = rb;
    return true;
}

int CTsCommandStream::run() {
    if (status != TsRt::Normal) return status;
    status = tsedCmdS(m_first);
    return status;
}

int resetBlockCommand() {
    std::unique_ptr<TsResbuf, int (*)(TsResbuf*)> filter(insertFilter(), &tsutRelRb);
    SetFree selection;
    int length = 0;
    // Objects picked before the command are tried first, through the same INSERT filter. The
    // pickfirst set is then cleared, and the user is asked only if no block reference was in it.
    if (tsedSSGet(u"_I", filter.get(), selection.set) == TsRt::Normal) selection.owned = true;
    tsedSSSetFirst(nullptr);
    if (!selection.owned || tsedSSLength(selection.set, length) != TsRt::Normal || length == 0) {
        if (selection.owned) tsedSSFree(selection.set);
        selection.owned = false;
        const int rc = tsedSSGet(TsString(), filter.get(), selection.set);
        if (rc != TsRt::Normal) return rc;
        selection.owned = true;
        tsedSSLength(selection.set, length);
    }
    int reset = 0, locked = 0;
    // The reset goes through a protocol extension on the block reference class. Without one the
    // loop is skipped and the message for zero resets is printed.
    if (auto* reps = TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()))) {
        for (int i = 0; i < length; ++i) {
            TsDsName entity;
            TsDbObjectId id;
            if (tsedSSName(selection.set, i, entity) != TsRt::Normal || tsdbGetObjectId(id, entity) != Tsro::eOk) continue;
            TsDbObjectPointer<TsDbBlockReference> ref(id, TsDb::kForWrite);
            if (!ref) {
                // Only a locked layer is counted for the user; references that fail to open for
                // another reason are passed over silently.
                if (ref.openStatus() == Tsro::eOnLockedLayer) ++locked;
                continue;
            }
            if (reps->destroyRepresentation(ref.get()) == Tsro::eOk) ++reset;
        }
    }
    if (locked != 0) tsutPrintf(blockResString(locked == 1 ? 129 : 128), locked);
    // 0 resets pick text 121, 1 picks 122, and 5 pick 123.
    tsutPrintf(blockResString(reset == 0 ? 121 : reset == 1 ? 122 : 123), reset);
    // Cleared first, so that SetFree does not free the set a second time.
    selection.owned = false;
    return tsedSSFree(selection.set);
}

void resetBlockCommandHandler() { resetBlockCommand(); }

extern "C" Tsro::ErrorStatus tsdbMakeXrefDrawingPreview(const TsDbObjectId& xrefBlockId, TsDbDatabase* db,
                                                         bool useCurrentView) {
    if (!db) return Tsro::eNoPreview;
    tsdbInitDynConstrDimStyles(db);
    TsApHostBlockDialogParams params;
    params.setDatabase(db);
    params.setXrefBtrId(xrefBlockId);
    params.setUseCurrentViewInfo(useCurrentView);
    return TsApHostDialogDrawingPreview::instance()->showDialog(&params) == Tsro::eOk ? Tsro::eOk : Tsro::eNoPreview;
}

extern "C" Tsro::ErrorStatus tsdbMakeDrawingPreview(TsDbDatabase* db, bool useCurrentView) {
    return tsdbMakeXrefDrawingPreview(TsDbObjectId(), db, useCurrentView);
}

void recentWBlockListTestCommand() {
    BlockCMXService* service = getBlockCMXService();
    if (!service) return;
    const std::vector<TsRecentWBlockRecord> records = service->getRecentWBlockList();
    tsutPrint(u"Dump Current Recent Block Snapshots:\n");
    int i = 0;
    // The flags are separate bits: a value of 5 prints Annotative 1, Dynamic 0, Serialized 1.
    for (const TsRecentWBlockRecord& r : records)
        tsutPrintf(u" %d:\n   Host File: %s\n   Block Name: %s\n   Snapshot Path: %s\n   Annotative: %d\n   Dynamic: %d\n"
                   u"   Serialized: %d\n",
                   i++, r.hostFile, r.blockName, r.snapshotPath, (r.flags & 1) ? 1 : 0, (r.flags & 2) ? 1 : 0,
                   (r.flags & 4) ? 1 : 0);
}
