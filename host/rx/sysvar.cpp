/*
 * Implements typed system variables and the dictionary that owns them. A read asks the variable's
 * overrule first and then the stored value, which comes from a bound getter or from the variable
 * itself. A write passes through type conversion, the reactors' vetting, the store and finally the
 * change notice, and stops at the first refusal. The dictionary can be switched off as a whole;
 * get() then returns null, and the free functions report failure.
 */
#include "host/rx/sysvar.h"

#include "host/base/resultcodes.h"

#include <algorithm>

void tsHostRegisterStandardVariables(TsRxVariablesDictionary& dict);  // host/rx/sysvar_table.cpp

bool TsVarValue::operator==(const TsVarValue& o) const {
    // The kinds must match first, so a Short 1 and a Long 1 are not equal. Kinds without a case
    // below compare equal by kind alone.
    if (type != o.type) return false;
    switch (type) {
        case TsVarType::Short:
        case TsVarType::Long: return integer == o.integer;
        case TsVarType::Real: return real == o.real;
        case TsVarType::String: return text == o.text;
        case TsVarType::Point: return point[0] == o.point[0] && point[1] == o.point[1] && point[2] == o.point[2];
        default: return true;
    }
}

// The initial value fixes the variable's type; later writes are converted to it or refused.
TsRxVariable::TsRxVariable(const TsString& name, const TsVarValue& initial, bool readOnly)
    : m_name(name), m_type(initial.type), m_readOnly(readOnly), m_value(initial) {}

Tsro::ErrorStatus TsRxVariable::getValue(TsVarValue& out) const {
    if (TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get()) {
        TsRxVariableOverrule* overrule = dict->overruleOf(m_name);
        if (overrule && overrule->isEnabled()) {
            // The overrule fills a local value, so one that declines by returning false leaves the
            // caller's output alone and the stored value is used.
            TsVarValue v;
            if (overrule->getValue(this, v)) {
                out = v;
                return Tsro::eOk;
            }
        }
    }
    out = storedValue();
    return Tsro::eOk;
}

// Goes past the overrule, unlike getValue.
TsVarValue TsRxVariable::storedValue() const { return m_getter ? m_getter() : m_value; }

Tsro::ErrorStatus TsRxVariable::setValue(const TsVarValue& value, TsString* vetoMessage, bool force) {
    // Force lifts only the read-only check; type checks and vetoes still apply.
    if (m_readOnly && !force) return Tsro::eNotApplicable;
    TsVarValue v = value;
    // Numbers convert between the integer kinds; anything else must match the variable's type.
    if (v.type != m_type) {
        if (v.isInteger() && (m_type == TsVarType::Short || m_type == TsVarType::Long)) {
            v.type = m_type;
        } else if (v.isInteger() && m_type == TsVarType::Real) {
            // An integer 3 becomes 3.0 for a Real variable. The other way round, a Real for an
            // integer variable, is refused.
            v.real = static_cast<double>(v.integer);
            v.type = TsVarType::Real;
        } else {
            return Tsro::eInvalidInput;
        }
    }
    // Also applies to values that arrived as Short. A Long 70000 does not fit and ends up as 70000
    // - 65536 = 4464.
    if (m_type == TsVarType::Short) v.integer = static_cast<short>(v.integer);
    TsRxVariableChangingEventArgs args(v);
    // The first veto ends the vetting.
    m_reactors.forEach([&](TsRxVariableReactor* r) {
        if (!args.isVetoed()) r->changing(this, args);
    });
    if (args.isVetoed()) {
        // The message is filled in only for a veto; other refusals leave it as it was.
        if (vetoMessage) *vetoMessage = args.vetoMessage();
        return Tsro::eWriteRefused;
    }
    // The value is read back from the event arguments after vetting, and its type is checked once
    // more before it is stored.
    TsVarValue accepted = args.proposedValue();
    if (accepted.type != m_type) return Tsro::eInvalidInput;
    if (m_setter) {
        // A setter that returns false ends the write here, so no reactor hears of a change.
        if (!m_setter(accepted)) return Tsro::eWriteRefused;
    } else {
        m_value = accepted;
    }
    // Sent after the store, with the value that was accepted.
    m_reactors.forEach([&](TsRxVariableReactor* r) { r->changed(this, accepted); });
    return Tsro::eOk;
}

void TsRxVariable::addReactor(TsRxVariableReactor* reactor) {
    m_reactors.add(reactor);
}

void TsRxVariable::removeReactor(TsRxVariableReactor* reactor) {
    m_reactors.remove(reactor);
}

bool TsRxVariable::hasReactor(const TsRxVariableReactor* reactor) const {
    return m_reactors.has(reactor);
}

// Give both functions or neither. With only a getter, writes go to m_value, which reads no longer
// show; with only a setter, reads keep showing the old m_value.
void TsRxVariable::bind(std::function<TsVarValue()> getter, std::function<bool(const TsVarValue&)> setter) {
    m_getter = std::move(getter);
    m_setter = std::move(setter);
}

// ---- dictionary ----

namespace {
bool& dictionaryAvailable() {
    static bool available = true;
    return available;
}
}  // namespace

TS_RX_DEFINE_MEMBERS(TsRxVariablesDictionary, TsRxObject)

TsRxVariablesDictionary::TsRxVariablesDictionary() { tsHostRegisterStandardVariables(*this); }
TsRxVariablesDictionary::~TsRxVariablesDictionary() = default;

// Null while the dictionary is switched off or the registry holds none, so callers must check the
// result.
TsRxVariablesDictionary* TsRxVariablesDictionary::get() {
    if (!dictionaryAvailable()) return nullptr;
    return TsRxVariablesDictionary::cast(tsrxSysRegistry()->at(TsRxSysNames::Variables));
}

// Only hides the dictionary from get(); the variables and their values are kept.
void tsrxSetVariablesDictionaryAvailable(bool available) { dictionaryAvailable() = available; }

// The dictionary owns the variable, so the pointer is good until removeVariable takes that name
// out.
TsRxVariable* TsRxVariablesDictionary::getVariable(const TsString& name) const {
    auto it = m_variables.find(name);
    return it == m_variables.end() ? nullptr : it->second.get();
}

TsRxVariable* TsRxVariablesDictionary::addVariable(const TsString& name, const TsVarValue& initial, bool readOnly) {
    // A name already present gives back the existing variable; the initial value and the read-only
    // flag passed in are then ignored.
    if (TsRxVariable* v = getVariable(name)) return v;
    auto& slot = m_variables[name];
    slot = std::make_unique<TsRxVariable>(name, initial, readOnly);
    return slot.get();
}

// Destroys the variable, but an overrule registered under the name stays and applies to a later
// variable of that name.
bool TsRxVariablesDictionary::removeVariable(const TsString& name) { return m_variables.erase(name) != 0; }

std::vector<TsString> TsRxVariablesDictionary::names() const {
    std::vector<TsString> n;
    // Lists the spelling each variable was created with.
    for (auto& [name, v] : m_variables) n.push_back(v->name());
    return n;
}

short TsRxVariablesDictionary::getInt16(const TsString& name, short defaultValue) const {
    TsRxVariable* v = getVariable(name);
    TsVarValue value;
    // The default covers a variable that is absent and one that is not an integer; a Real 2.0
    // gives the default, not 2. The read goes through getValue, so an overrule takes part.
    if (!v || v->getValue(value) != Tsro::eOk || !value.isInteger()) return defaultValue;
    return static_cast<short>(value.integer);
}

bool TsRxVariablesDictionary::getBool(const TsString& name, bool defaultValue) const {
    TsRxVariable* v = getVariable(name);
    TsVarValue value;
    if (!v || v->getValue(value) != Tsro::eOk || !value.isInteger()) return defaultValue;
    // Nonzero integers such as 2 or -1 count as true.
    return value.integer != 0;
}

TsString TsRxVariablesDictionary::getString(const TsString& name, const TsString& defaultValue) const {
    TsRxVariable* v = getVariable(name);
    TsVarValue value;
    if (!v || v->getValue(value) != Tsro::eOk || !value.isString()) return defaultValue;
    return value.text;
}

Tsro::ErrorStatus TsRxVariablesDictionary::registerOverrule(const TsString& name, TsRxVariableOverrule* overrule) {
    if (!overrule || !getVariable(name)) return Tsro::eInvalidInput;
    // One overrule per variable: a later registration replaces the earlier one. Only the pointer
    // is kept, so unregister the overrule before it is destroyed.
    m_overrules[name] = overrule;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsRxVariablesDictionary::unregisterOverrule(const TsString& name, TsRxVariableOverrule* overrule) {
    auto it = m_overrules.find(name);
    // A null overrule removes whatever is registered under the name; otherwise it must be the
    // registered one, so a replaced overrule cannot remove its successor.
    if (it == m_overrules.end() || (overrule && it->second != overrule)) return Tsro::eKeyNotFound;
    m_overrules.erase(it);
    return Tsro::eOk;
}

TsRxVariableOverrule* TsRxVariablesDictionary::overruleOf(const TsString& name) const {
    auto it = m_overrules.find(name);
    return it == m_overrules.end() ? nullptr : it->second;
}

Tsro::ErrorStatus tsrxRegisterVariableOverrule(const TsString& name, TsRxVariableOverrule* overrule) {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    return dict ? dict->registerOverrule(name, overrule) : Tsro::eNotApplicable;
}

Tsro::ErrorStatus tsrxUnregisterVariableOverrule(const TsString& name, TsRxVariableOverrule* overrule) {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    return dict ? dict->unregisterOverrule(name, overrule) : Tsro::eNotApplicable;
}

// The output is left alone when the variable or the dictionary is not there.
int tsedGetVar(const TsString& name, TsVarValue& out) {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    TsRxVariable* v = dict ? dict->getVariable(name) : nullptr;
    if (!v) return TsRt::Error;
    return v->getValue(out) == Tsro::eOk ? TsRt::Normal : TsRt::Error;
}

int tsedSetVar(const TsString& name, const TsVarValue& value) {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    TsRxVariable* v = dict ? dict->getVariable(name) : nullptr;
    if (!v) return TsRt::Error;
    // Writes without force, so a read-only variable gives Error. The reason for a veto is not
    // passed on.
    return v->setValue(value) == Tsro::eOk ? TsRt::Normal : TsRt::Error;
}
