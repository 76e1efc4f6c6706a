#pragma once
// System variables: typed values by name (case ignored), with reactors that may vet a change
// before it is made and are told after it was made, and overrules that supply a variable's value.

#include "host/base/errorstatus.h"
#include "host/base/reactor_list.h"
#include "host/rx/dictionary.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

// Value types of a variable.
namespace TsVarType {
constexpr int None = 0;
constexpr int Real = 5001;
constexpr int Short = 5003;
constexpr int String = 5005;
constexpr int Point = 5009;
constexpr int Long = 5010;
}  // namespace TsVarType

struct TsVarValue {
    int type = TsVarType::None;
    long long integer = 0;
    double real = 0.0;
    TsString text;
    double point[3] = {0, 0, 0};

    static TsVarValue ofShort(int v) { TsVarValue r; r.type = TsVarType::Short; r.integer = static_cast<short>(v); return r; }
    static TsVarValue ofLong(long long v) { TsVarValue r; r.type = TsVarType::Long; r.integer = static_cast<int>(v); return r; }
    static TsVarValue ofReal(double v) { TsVarValue r; r.type = TsVarType::Real; r.real = v; return r; }
    static TsVarValue ofString(const TsString& v) { TsVarValue r; r.type = TsVarType::String; r.text = v; return r; }
    static TsVarValue ofPoint(double x, double y, double z) {
        TsVarValue r; r.type = TsVarType::Point; r.point[0] = x; r.point[1] = y; r.point[2] = z; return r;
    }
    bool isString() const { return type == TsVarType::String; }
    bool isInteger() const { return type == TsVarType::Short || type == TsVarType::Long; }
    bool operator==(const TsVarValue& o) const;
};

class TsRxVariable;

// What a changing callback may do with the proposed change.
class TsRxVariableChangingEventArgs {
public:
    explicit TsRxVariableChangingEventArgs(TsVarValue proposed) : m_value(std::move(proposed)) {}
    const TsVarValue& proposedValue() const { return m_value; }
    // Replaces the value that will be stored.
    void setProposedValue(const TsVarValue& v) { m_value = v; }
    // Refuses the change; the message is what the user is told.
    void veto(const TsString& message) { m_vetoed = true; m_message = message; }
    bool isVetoed() const { return m_vetoed; }
    const TsString& vetoMessage() const { return m_message; }

private:
    TsVarValue m_value;
    bool m_vetoed = false;
    TsString m_message;
};

class TsRxVariableReactor {
public:
    virtual ~TsRxVariableReactor() = default;
    virtual void changing(const TsRxVariable* variable, TsRxVariableChangingEventArgs& args) {
        (void)variable; (void)args;
    }
    virtual void changed(const TsRxVariable* variable, const TsVarValue& newValue) {
        (void)variable; (void)newValue;
    }
};

// Supplies the value of a variable while it is enabled.
class TsRxVariableOverrule {
public:
    virtual ~TsRxVariableOverrule() = default;
    // True when out was filled.
    virtual bool getValue(const TsRxVariable* variable, TsVarValue& out) = 0;
    void setIsEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }

private:
    bool m_enabled = true;
};

class TsRxVariable {
public:
    TsRxVariable(const TsString& name, const TsVarValue& initial, bool readOnly);

    const TsString& name() const { return m_name; }
    int type() const { return m_type; }
    bool isReadOnly() const { return m_readOnly; }

    // The value, through an enabled overrule when one is registered.
    Tsro::ErrorStatus getValue(TsVarValue& out) const;
    // The value as stored, overrules aside.
    TsVarValue storedValue() const;
    // Vets, stores and announces a change. eInvalidInput for a value of another type, eNotApplicable
    // for a read-only variable (unless force), eWriteRefused when a reactor vetoed it.
    Tsro::ErrorStatus setValue(const TsVarValue& value, TsString* vetoMessage = nullptr, bool force = false);

    void addReactor(TsRxVariableReactor* reactor);
    void removeReactor(TsRxVariableReactor* reactor);
    bool hasReactor(const TsRxVariableReactor* reactor) const;
    size_t reactorCount() const { return m_reactors.size(); }

    // Variables whose value lives elsewhere (in the working database, for instance).
    void bind(std::function<TsVarValue()> getter, std::function<bool(const TsVarValue&)> setter);

private:
    TsString m_name;
    int m_type;
    bool m_readOnly;
    TsVarValue m_value;
    std::function<TsVarValue()> m_getter;
    std::function<bool(const TsVarValue&)> m_setter;
    TsReactorList<TsRxVariableReactor> m_reactors;
};

class TsRxVariablesDictionary : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsRxVariablesDictionary)
public:
    TsRxVariablesDictionary();
    ~TsRxVariablesDictionary() override;
    // Null when the host has no variables dictionary.
    static TsRxVariablesDictionary* get();

    TsRxVariable* getVariable(const TsString& name) const;
    // Adds a variable (a known name gives the existing one back).
    TsRxVariable* addVariable(const TsString& name, const TsVarValue& initial, bool readOnly = false);
    bool removeVariable(const TsString& name);
    std::vector<TsString> names() const;
    // Typed reads with a default for an unknown variable or a value of another type.
    short getInt16(const TsString& name, short defaultValue) const;
    TsString getString(const TsString& name, const TsString& defaultValue = TsString()) const;
    // A number read as a switch: true when it is not 0.
    bool getBool(const TsString& name, bool defaultValue) const;

    Tsro::ErrorStatus registerOverrule(const TsString& name, TsRxVariableOverrule* overrule);
    // With a null overrule, removes whatever overrule the variable has.
    Tsro::ErrorStatus unregisterOverrule(const TsString& name, TsRxVariableOverrule* overrule = nullptr);
    TsRxVariableOverrule* overruleOf(const TsString& name) const;

private:
    std::map<TsString, std::unique_ptr<TsRxVariable>, TsStringNoCaseLess> m_variables;
    std::map<TsString, TsRxVariableOverrule*, TsStringNoCaseLess> m_overrules;
};

Tsro::ErrorStatus tsrxRegisterVariableOverrule(const TsString& name, TsRxVariableOverrule* overrule);
Tsro::ErrorStatus tsrxUnregisterVariableOverrule(const TsString& name, TsRxVariableOverrule* overrule = nullptr);

// The editor's access: TsRt::Normal, or TsRt::Error for an unknown variable, a wrong type or a
// refused change.
int tsedGetVar(const TsString& name, TsVarValue& out);
int tsedSetVar(const TsString& name, const TsVarValue& value);

// Seam: a host without a variables dictionary.
void tsrxSetVariablesDictionaryAvailable(bool available);
