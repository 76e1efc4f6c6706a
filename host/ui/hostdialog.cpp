#include "host/ui/hostdialog.h"

TS_RX_DEFINE_MEMBERS(TsApHostDialogParams, TsRxObject)
