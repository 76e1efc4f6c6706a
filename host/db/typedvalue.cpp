/*
 * Builds and compares values tagged with a group code. The factories take the kind from the code
 * through kindOfCode, so a caller's choice of factory is checked against the code, not believed. A
 * mismatch is not an error return: it shows as kind None, which callers can test with kind().
 */
#include "host/db/typedvalue.h"

// The ranges do not overlap, so the order of the tests does not affect the result. Codes in the
// gaps, such as 20 or 30, give None. Code 5 falls in the first text range, so it counts as Text
// here, while 105 is a Handle.
TsDbTypedValue::Kind TsDbTypedValue::kindOfCode(int c) {
    if (c >= 0 && c <= 9) return Kind::Text;
    if (c >= 10 && c <= 18) return Kind::Point;
    if (c >= 38 && c <= 59) return Kind::Real;
    if (c >= 60 && c <= 79) return Kind::Int16;
    if (c >= 90 && c <= 99) return Kind::Int32;
    if (c == 100 || c == 101 || c == 102) return Kind::Text;
    if (c == 105) return Kind::Handle;
    if (c >= 110 && c <= 112) return Kind::Point;
    if (c >= 140 && c <= 149) return Kind::Real;
    if (c >= 160 && c <= 169) return Kind::Int64;
    if (c >= 170 && c <= 179) return Kind::Int16;
    if (c == 210) return Kind::Point;
    if (c >= 270 && c <= 289) return Kind::Int16;
    if (c >= 290 && c <= 299) return Kind::Bool;
    if (c >= 300 && c <= 309) return Kind::Text;
    if (c >= 310 && c <= 319) return Kind::Binary;
    if (c >= 320 && c <= 329) return Kind::Handle;
    if (c >= 330 && c <= 369) return Kind::ObjectId;
    if (c >= 370 && c <= 389) return Kind::Int16;
    if (c >= 390 && c <= 399) return Kind::Handle;
    if (c >= 400 && c <= 409) return Kind::Int16;
    if (c >= 410 && c <= 419) return Kind::Text;
    if (c >= 420 && c <= 429) return Kind::Int32;
    if (c >= 430 && c <= 439) return Kind::Text;
    if (c >= 440 && c <= 459) return Kind::Int32;
    if (c >= 460 && c <= 469) return Kind::Real;
    if (c >= 470 && c <= 479) return Kind::Text;
    if (c >= 480 && c <= 481) return Kind::Handle;
    if (c == 999) return Kind::Text;
    if (c >= 1000 && c <= 1003) return Kind::Text;
    if (c == 1004) return Kind::Binary;
    if (c == 1005) return Kind::Handle;
    if (c >= 1010 && c <= 1013) return Kind::Point;
    if (c >= 1040 && c <= 1042) return Kind::Real;
    if (c == 1070) return Kind::Int16;
    if (c == 1071) return Kind::Int32;
    return Kind::None;
}

namespace {
TsDbTypedValue::Kind checked(int code, TsDbTypedValue::Kind wanted) {
    return TsDbTypedValue::kindOfCode(code) == wanted ? wanted : TsDbTypedValue::Kind::None;
}
}  // namespace

// The shared start of the factories other than integer(). On a mismatch the code is kept and the
// factory still stores its value, so real(1000, 2.5) has code 1000, kind None and realValue() 2.5.
// Check kind() before reading a value.
TsDbTypedValue TsDbTypedValue::make(int code, Kind wanted) {
    TsDbTypedValue v;
    v.m_code = code;
    v.m_kind = checked(code, wanted);
    return v;
}

TsDbTypedValue TsDbTypedValue::text(int code, const TsString& value) {
    TsDbTypedValue v = make(code, Kind::Text);
    v.m_text = value;
    return v;
}

TsDbTypedValue TsDbTypedValue::real(int code, double value) {
    TsDbTypedValue v = make(code, Kind::Real);
    v.m_real = value;
    return v;
}

// Does not use make(), because four kinds share m_int and the code picks among them. The value is
// narrowed to the width of its kind so that it compares equal to one stored at that width: 70000
// under code 70 becomes 4464, and 5 under code 290 becomes 1. Int64 values are kept whole.
TsDbTypedValue TsDbTypedValue::integer(int code, long long value) {
    TsDbTypedValue v;
    v.m_code = code;
    Kind k = kindOfCode(code);
    v.m_kind = (k == Kind::Int16 || k == Kind::Int32 || k == Kind::Int64 || k == Kind::Bool) ? k : Kind::None;
    if (k == Kind::Int16) value = static_cast<short>(value);
    else if (k == Kind::Int32) value = static_cast<int>(value);
    else if (k == Kind::Bool) value = value != 0;
    v.m_int = value;
    return v;
}

TsDbTypedValue TsDbTypedValue::point(int code, const TsGePoint3d& value) {
    TsDbTypedValue v = make(code, Kind::Point);
    v.m_point = value;
    return v;
}

TsDbTypedValue TsDbTypedValue::binary(int code, const std::string& bytes) {
    TsDbTypedValue v = make(code, Kind::Binary);
    v.m_bytes = bytes;
    return v;
}

TsDbTypedValue TsDbTypedValue::handle(int code, TsDbHandle value) {
    TsDbTypedValue v = make(code, Kind::Handle);
    v.m_handle = value;
    return v;
}

TsDbTypedValue TsDbTypedValue::objectId(int code, TsDbObjectId value) {
    TsDbTypedValue v = make(code, Kind::ObjectId);
    v.m_id = value;
    return v;
}

// Compares the one field that the kind selects, so leftovers in other fields do not matter. Two
// None values with the same code are equal whatever they were built from. Reals are compared
// exactly, without a tolerance.
bool TsDbTypedValue::operator==(const TsDbTypedValue& o) const {
    if (m_code != o.m_code || m_kind != o.m_kind) return false;
    switch (m_kind) {
        case Kind::Text: return m_text == o.m_text;
        case Kind::Real: return m_real == o.m_real;
        case Kind::Int16:
        case Kind::Int32:
        case Kind::Int64:
        case Kind::Bool: return m_int == o.m_int;
        case Kind::Point: return m_point == o.m_point;
        case Kind::Binary: return m_bytes == o.m_bytes;
        case Kind::Handle: return m_handle == o.m_handle;
        case Kind::ObjectId: return m_id == o.m_id;
        case Kind::None: return true;
    }
    return true;
}
