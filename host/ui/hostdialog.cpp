/*
 * Runs a dialog by loading its module on demand, looking up the export with the dialog's name and
 * calling it with the caller's parameters.
 */
#include "host/ui/hostdialog.h"

#include "host/rx/dynlinker.h"

TS_RX_DEFINE_MEMBERS(TsApHostDialogParams, TsRxObject)

TsApHostDialog::~TsApHostDialog() = default;

Tsro::ErrorStatus TsApHostDialog::showDialog(TsApHostDialogParams* params) {
    if (!params) return Tsro::eInvalidInput;
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    const TsString& module = m_imp->moduleName();
    if (!linker->isModuleLoaded(module) && !linker->loadModule(module, false)) return Tsro::eFileNotFound;
    // The cast is unchecked, so the export must have the TsApHostDialogFn signature.
    auto dialog = reinterpret_cast<TsApHostDialogFn>(linker->getSymbolAddress(module, m_imp->dialogName().toUtf8().c_str()));
    if (!dialog) return Tsro::eNotImplemented;
    return dialog(params);
}
