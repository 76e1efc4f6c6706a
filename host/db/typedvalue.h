#pragma once
// Typed values: a group code with its value, the unit of extended data (XDATA) and of xrecords.
// The kind of value follows from the code as drawing files define it.

#include "host/db/objectid.h"
#include "host/ge/vector.h"

#include <string>
#include <vector>

class TsDbTypedValue {
public:
    enum class Kind { None, Text, Real, Int16, Int32, Int64, Bool, Point, Binary, Handle, ObjectId };
    static Kind kindOfCode(int code);

    TsDbTypedValue() = default;
    // The value kind must suit the code; a value of another kind gives a value of kind None.
    static TsDbTypedValue text(int code, const TsString& value);
    static TsDbTypedValue real(int code, double value);
    static TsDbTypedValue integer(int code, long long value);  // Int16, Int32, Int64 and Bool codes
    static TsDbTypedValue point(int code, const TsGePoint3d& value);
    static TsDbTypedValue binary(int code, const std::string& bytes);
    static TsDbTypedValue handle(int code, TsDbHandle value);
    static TsDbTypedValue objectId(int code, TsDbObjectId value);

    int code() const { return m_code; }
    Kind kind() const { return m_kind; }
    const TsString& textValue() const { return m_text; }
    double realValue() const { return m_real; }
    long long intValue() const { return m_int; }
    const TsGePoint3d& pointValue() const { return m_point; }
    const std::string& binaryValue() const { return m_bytes; }
    TsDbHandle handleValue() const { return m_handle; }
    TsDbObjectId objectIdValue() const { return m_id; }
    TsDbObjectId& objectIdRef() { return m_id; }

    bool operator==(const TsDbTypedValue& o) const;

private:
    static TsDbTypedValue make(int code, Kind wanted);
    int m_code = 0;
    Kind m_kind = Kind::None;
    TsString m_text;
    double m_real = 0.0;
    long long m_int = 0;
    TsGePoint3d m_point;
    std::string m_bytes;
    TsDbHandle m_handle;
    TsDbObjectId m_id;
};

using TsDbTypedValues = std::vector<TsDbTypedValue>;

// Group codes of extended data.
namespace TsDbXDataCode {
constexpr int String = 1000;
constexpr int AppName = 1001;
constexpr int ControlString = 1002;  // "{" or "}"
constexpr int LayerName = 1003;
constexpr int Binary = 1004;
constexpr int Handle = 1005;
constexpr int Point = 1010;
constexpr int Real = 1040;
constexpr int Distance = 1041;
constexpr int Scale = 1042;
constexpr int Int16 = 1070;
constexpr int Int32 = 1071;
}  // namespace TsDbXDataCode
