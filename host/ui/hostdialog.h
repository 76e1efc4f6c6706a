#pragma once
// Parameters of the host's dialogs; modules derive their own dialog parameter classes from it.

#include "host/rx/object.h"

class TsApHostDialogParams : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsApHostDialogParams)
};
