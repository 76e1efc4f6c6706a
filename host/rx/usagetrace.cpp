/*
 * Builds each usage record in m_current and moves it to m_records when endRecord closes it. The
 * setters open the pending record, and submit then marks what has been ended. trace adds a
 * finished record without touching the pending one.
 */
#include "host/rx/usagetrace.h"

TsUsqUtil* tsusqUtil() {
    // Never deleted, so it stays usable during static destruction.
    static auto* util = new TsUsqUtil();
    return util;
}

void TsUsqUtil::setWayPoint(const TsString& wayPoint) {
    m_current.wayPoint = wayPoint;
    m_open = true;
}

void TsUsqUtil::setState(const TsString& state) {
    m_current.state = state;
    m_open = true;
}

void TsUsqUtil::addAttribute(const TsString& name, long long value) {
    m_current.attributes.push_back({name, TsUsageAttribute::Kind::Integer, value, TsString()});
    m_open = true;
}

// Text must arrive as a TsString, since a bare literal converts to bool first and would land here.
void TsUsqUtil::addAttribute(const TsString& name, bool value) {
    m_current.attributes.push_back({name, TsUsageAttribute::Kind::Bool, value ? 1 : 0, TsString()});
    m_open = true;
}

void TsUsqUtil::addAttribute(const TsString& name, const TsString& value) {
    m_current.attributes.push_back({name, TsUsageAttribute::Kind::Text, 0, value});
    m_open = true;
}

void TsUsqUtil::endRecord(int) {
    if (!m_open) return;
    m_records.push_back(std::move(m_current));
    // Assigned afresh because the move leaves the old contents unspecified.
    m_current = TsUsageRecord();
    m_open = false;
}

void TsUsqUtil::submit(int) {
    for (TsUsageRecord& r : m_records) r.submitted = true;
}

void TsUsqUtil::trace(const TsString& wayPoint, const TsString& state, const TsString& name, const TsString& value) {
    TsUsageRecord r;
    r.wayPoint = wayPoint;
    r.state = state;
    r.attributes.push_back({name, TsUsageAttribute::Kind::Text, 0, value});
    r.submitted = true;
    m_records.push_back(std::move(r));
}

void TsUsqUtil::clear() {
    m_records.clear();
    m_current = TsUsageRecord();
    m_open = false;
}
