#pragma once
// The usage tracer: records of what the user did, each a way point, a state and named attributes.
// A record is made step by step (way point, state, attributes) and ended; ended records are then
// submitted. This host sends nothing anywhere: it keeps the records for whoever asks.

#include "host/base/tsstring.h"

#include <vector>

struct TsUsageAttribute {
    enum class Kind { Integer, Bool, Text };
    TsString name;
    Kind kind = Kind::Text;
    long long integer = 0;
    TsString text;
    bool operator==(const TsUsageAttribute&) const = default;
};

struct TsUsageRecord {
    TsString wayPoint;
    TsString state;
    std::vector<TsUsageAttribute> attributes;
    bool submitted = false;
};

class TsUsqUtil {
public:
    // The record being made.
    void setWayPoint(const TsString& wayPoint);
    void setState(const TsString& state);
    void addAttribute(const TsString& name, long long value);
    void addAttribute(const TsString& name, bool value);
    void addAttribute(const TsString& name, const TsString& value);
    // Ends the record being made (nothing happens when none is); flags are not used.
    void endRecord(int flags);
    // Submits the ended records; flags are not used.
    void submit(int flags);
    // A whole record with one text attribute, ended and submitted.
    void trace(const TsString& wayPoint, const TsString& state, const TsString& name, const TsString& value);

    // Ended records, oldest first.
    const std::vector<TsUsageRecord>& records() const { return m_records; }
    void clear();

private:
    TsUsageRecord m_current;
    bool m_open = false;
    std::vector<TsUsageRecord> m_records;
};

TsUsqUtil* tsusqUtil();
