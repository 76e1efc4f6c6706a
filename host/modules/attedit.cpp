// attedit.pmx: the host's attribute-edit module. It offers the service "MrvnAttributes"; its
// dialog edits the attributes of the drawing's last block reference. This host shows the dialog
// on the command line: each attribute's value is asked for in turn, an empty answer keeps it and
// a cancel ends the dialog with what was changed until then.

#include "host/base/resultcodes.h"
#include "host/db/blockref.h"
#include "host/db/text.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/selset.h"
#include "host/rx/dynlinker.h"
#include "host/rx/service.h"

namespace {

const TsString kServiceName(u"MrvnAttributes");

TsRxModuleService* gService = nullptr;

void registerService() {
    if (!gService) gService = new TsRxModuleService(u"attedit.pmx");
    tsrxDynamicLinker()->registerService(kServiceName, gService);
}

void withdrawService() {
    tsrxWithdrawService(kServiceName, gService);
    delete gService;
    gService = nullptr;
}

}  // namespace

extern "C" {

int tsrxEntryPoint(int message, void* packet) {
    if (message == kTsRxInitAppMsg) {
        tsrxDynamicLinker()->unlockModule(packet);
        registerService();
    } else if (message == kTsRxUnloadAppMsg) {
        withdrawService();
    }
    return 0;
}

// The attribute dialog on the last entity; nothing when it is no reference with attributes.
void MFCAttributeEditLast() {
    TsDsName last;
    TsDbObjectId refId;
    if (tsdbEntLast(last) != TsRt::Normal || tsdbGetObjectId(refId, last) != Tsro::eOk) return;
    TsDbObjectIdArray attributes;
    {
        TsDbObjectPointer<TsDbBlockReference> ref(refId, TsDb::kForRead);
        if (!ref) return;
        for (TsDbObjectId id : ref->attributeIds())
            if (id.isAlive()) attributes.push_back(id);
    }
    tsutPrintf(u"\nEdit attributes of block reference %s:", refId.handle().text());
    for (TsDbObjectId id : attributes) {
        TsString tag, value;
        {
            TsDbObjectPointer<TsDbAttribute> attribute(id, TsDb::kForRead);
            if (!attribute) continue;
            tag = attribute->tag();
            value = attribute->textString();
        }
        TsString answer;
        if (tsedGetString(1, TsString::format(u"\n%s <%s>: ", tag, value), answer) != TsRt::Normal) break;
        if (answer.isEmpty()) continue;
        TsDbObjectPointer<TsDbAttribute> attribute(id, TsDb::kForWrite);
        if (!attribute) {
            tsutPrintf(u"\n%s cannot be changed: it lies on a locked layer.", tag);
            continue;
        }
        attribute->setTextString(answer);
    }
}

}  // extern "C"
