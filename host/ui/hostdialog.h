#pragma once
// Host dialogs: a dialog is implemented by a host module and named there; a parameter object
// derived from TsApHostDialogParams carries the data in and out, and the dialog's return code
// (1 OK, 2 cancel). The implementing module exports, under the dialog's name, a function that
// takes the parameters (TsApHostDialogFn).

#include "host/base/errorstatus.h"
#include "host/rx/object.h"

#include <memory>

class TsApHostDialogParams : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsApHostDialogParams)
public:
    static constexpr int kNotAnswered = 0;
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    // What the dialog answered; 0 until a dialog ran.
    int returnCode() const { return m_returnCode; }
    void setReturnCode(int code) { m_returnCode = code; }

private:
    int m_returnCode = kNotAnswered;
};

extern "C" {
// A dialog of a host module: eOk once it ran (the return code set), else why it could not be shown.
using TsApHostDialogFn = Tsro::ErrorStatus (*)(TsApHostDialogParams* params);
}

// Which module implements a dialog, and the dialog's name there.
class TsApHostDialogImp {
public:
    TsApHostDialogImp(TsString moduleName, TsString dialogName)
        : m_module(std::move(moduleName)), m_dialog(std::move(dialogName)) {}
    virtual ~TsApHostDialogImp() = default;
    const TsString& moduleName() const { return m_module; }
    const TsString& dialogName() const { return m_dialog; }

private:
    TsString m_module;
    TsString m_dialog;
};

class TsApHostDialog {
public:
    explicit TsApHostDialog(std::unique_ptr<TsApHostDialogImp> imp) : m_imp(std::move(imp)) {}
    virtual ~TsApHostDialog();
    TsApHostDialog(const TsApHostDialog&) = delete;
    TsApHostDialog& operator=(const TsApHostDialog&) = delete;

    // Loads the implementing module unless it is loaded and runs the dialog. eInvalidInput without
    // parameters; eFileNotFound when the module cannot be loaded; eNotImplemented when it has no
    // such dialog; else what the dialog answered (eOk once it ran).
    virtual Tsro::ErrorStatus showDialog(TsApHostDialogParams* params);
    const TsApHostDialogImp& implementation() const { return *m_imp; }

private:
    std::unique_ptr<TsApHostDialogImp> m_imp;
};

// Parameters of the host's template-description dialog.
class TsApTemplateDescDialogParams : public TsApHostDialogParams {
public:
    explicit TsApTemplateDescDialogParams(void* parentWindow = nullptr) : m_parent(parentWindow) {}
    void* parentWindow() const { return m_parent; }

private:
    void* m_parent;
};
