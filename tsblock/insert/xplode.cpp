#include "tsblock/insert/xplode.h"

#include "host/base/resultcodes.h"
#include "host/ed/print.h"
#include "host/rx/appservices.h"
#include "tsblock/module/commands.h"
#include "tsblock/module/entry.h"

namespace {
TsHostFeatureSwitchFn gFeatureSwitch = nullptr;
}

void registerXplodeCommands() {
    // A second initialise keeps the library it loaded: two handles would need two frees.
    if (!xplodeResourceHandle()) xplodeResourceHandle() = TsUtResource::loadDll(u"tsxploderes.dll", 0, 0);
    if (!xplodeAsLispFunction()) registerCommandsOfPhase(TsBlockCommandPhase::Xplode);
}

bool xplodeAsLispFunction() {
    if (!gFeatureSwitch) {
        gFeatureSwitch = reinterpret_cast<TsHostFeatureSwitchFn>(
            TsHostApplicationServices::current()->hostFunction(TsHostFunction::FeatureSwitch));
        if (!gFeatureSwitch) return false;
    }
    TsHostFeatureRecord record{TsHostFeature::XplodeAsLispFunction};
    return gFeatureSwitch(&record);
}

void xplodeCommand() {
    // The command body is not part of this build yet.
    tsutPrintf(u"\nXPLODE is not available in this build.");
}

int xplodeLispFunction() {
    xplodeCommand();
    return TsRt::Normal;
}
