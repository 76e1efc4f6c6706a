#pragma once
// A typed value of the host: empty, a bool, a double or a text, with a test of the held type.

#include "host/base/tsstring.h"

#include <variant>

class TsRxValue {
public:
    enum class Type { Empty, Bool, Double, String };

    TsRxValue() = default;
    explicit TsRxValue(bool v) : m_value(v) {}
    explicit TsRxValue(double v) : m_value(v) {}
    explicit TsRxValue(const TsString& v) : m_value(v) {}
    explicit TsRxValue(const char16_t* v) : m_value(TsString(v)) {}

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isEmpty() const { return type() == Type::Empty; }
    bool holds(Type t) const { return type() == t; }

    // The held value; false (out untouched) when the value holds another type.
    bool get(bool& out) const { return take(out); }
    bool get(double& out) const { return take(out); }
    bool get(TsString& out) const { return take(out); }

    bool operator==(const TsRxValue&) const = default;

private:
    template <class T>
    bool take(T& out) const {
        if (const T* v = std::get_if<T>(&m_value)) {
            out = *v;
            return true;
        }
        return false;
    }
    std::variant<std::monostate, bool, double, TsString> m_value;
};
