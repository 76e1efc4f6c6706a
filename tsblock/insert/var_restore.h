#pragma once

#include "host/base/resultcodes.h"
#include "host/rx/sysvar.h"

// A system variable set for a while and given its value back on every way out.
class VarRestore {
public:
    explicit VarRestore(const char16_t* name) : m_name(name) { m_saved = tsedGetVar(m_name, m_value) == TsRt::Normal; }
    ~VarRestore() {
        if (m_saved && m_changed) tsedSetVar(m_name, m_value);
    }
    VarRestore(const VarRestore&) = delete;
    VarRestore& operator=(const VarRestore&) = delete;
    void set(const TsVarValue& v) {
        if (m_saved && tsedSetVar(m_name, v) == TsRt::Normal) m_changed = true;
    }

private:
    TsString m_name;
    TsVarValue m_value;
    bool m_saved = false;
    bool m_changed = false;
};
