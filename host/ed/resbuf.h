#pragma once
// Result buffers: chains of group-coded values, as selection filters and entity lists use them.
// A chain is made by the host and freed by whoever received it (tsutRelRb).

#include "host/base/tsstring.h"
#include "host/ge/vector.h"

#include <cstdint>
#include <initializer_list>

// The host's name of an entity or of a selection set: two 64-bit values.
struct TsDsName {
    std::int64_t v[2] = {0, 0};
    bool isNull() const { return v[0] == 0 && v[1] == 0; }
    bool operator==(const TsDsName&) const = default;
};

// Kinds of value a group code carries.
namespace TsRbKind {
enum Kind { None, Text, Real, Integer, Point, Name };
}  // namespace TsRbKind

struct TsResbuf {
    TsResbuf* rbnext = nullptr;
    int restype = 0;  // the group code
    TsString rstring;
    double rreal = 0.0;
    long long rint = 0;
    TsGePoint3d rpoint;
    TsDsName rlname;
};

// The kind of value of a group code: texts for 0 to 9, 100, 300 to 309, 410 to 419, 999, 1000
// to 1009 and the operators under -4; points for 10 to 19 and 1010 to 1019; reals for 38 to 59,
// 140 to 149 and 1040 to 1042; entity names for -1, -2 and 330 to 369; integers otherwise.
TsRbKind::Kind tsutRbKindOfCode(int code);

// One value of a chain to build.
class TsRbItem {
public:
    TsRbItem(int code, const char16_t* text) : m_code(code), m_text(text) {}
    TsRbItem(int code, const TsString& text) : m_code(code), m_text(text) {}
    TsRbItem(int code, int value) : m_code(code), m_int(value), m_real(value) {}
    TsRbItem(int code, double value) : m_code(code), m_int(static_cast<long long>(value)), m_real(value) {}
    TsRbItem(int code, const TsGePoint3d& point) : m_code(code), m_point(point) {}
    TsRbItem(int code, const TsDsName& name) : m_code(code), m_name(name) {}

private:
    friend TsResbuf* tsutBuildList(std::initializer_list<TsRbItem> items);
    int m_code;
    TsString m_text;
    long long m_int = 0;
    double m_real = 0.0;
    TsGePoint3d m_point;
    TsDsName m_name;
};

// A new buffer of that group code.
TsResbuf* tsutNewRb(int code);
// A new chain of the values, in order; null for no values.
TsResbuf* tsutBuildList(std::initializer_list<TsRbItem> items);
// Frees a chain; TsRt::Normal.
int tsutRelRb(TsResbuf* chain);
