/*
 * Converts handles to and from hexadecimal text and resolves ids to objects. An id packs a
 * database serial and a handle into one number. Each query looks up the database and then the
 * object afresh, so a null or stale id ends in null or false.
 */
#include "host/db/objectid.h"

#include "host/db/database.h"

#include <charconv>
#include <ostream>

const TsDbObjectId TsDbObjectId::kNull;

std::string TsDbHandle::hex() const {
    char buf[20];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, m_value, 16);
    (void)ec;
    std::string s(buf, end);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool TsDbHandle::parse(std::string_view hex, TsDbHandle& out) {
    while (!hex.empty() && (hex.front() == ' ' || hex.front() == '\t')) hex.remove_prefix(1);
    while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\t')) hex.remove_suffix(1);
    // With at most 16 digits the value always fits 64 bits. Text such as "0x1F" fails below,
    // because reading stops at the x.
    if (hex.empty() || hex.size() > 16) return false;
    std::uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    if (ec != std::errc() || ptr != hex.data() + hex.size()) return false;
    out = TsDbHandle(v);
    return true;
}

TsDbObjectId::TsDbObjectId(std::uint32_t databaseSerial, TsDbHandle handle) {
    if (databaseSerial == 0 || handle.isNull() || handle.value() > kMaxHandle) return;
    // Serial 2 with handle 1F gives 0x2000000001F. Input refused above leaves the id null.
    m_value = (std::uint64_t(databaseSerial) << 40) | handle.value();
}

TsDbDatabase* TsDbObjectId::database() const {
    return isNull() ? nullptr : TsDbDatabase::fromSerial(databaseSerial());
}

TsDbObject* TsDbObjectId::object() const {
    TsDbDatabase* db = database();
    return db ? db->objectAt(handle()) : nullptr;
}

bool TsDbObjectId::isValid() const { return object() != nullptr; }

bool TsDbObjectId::isErased() const {
    TsDbObject* obj = object();
    // Also false for an id that is not valid, so false alone does not mean there is an object to
    // use.
    return obj && obj->isErased();
}

TsRxClass* TsDbObjectId::objectClass() const {
    TsDbObject* obj = object();
    return obj ? obj->isA() : nullptr;
}

std::ostream& operator<<(std::ostream& os, const TsDbObjectId& id) {
    return os << "(" << id.databaseSerial() << ":" << id.handle().hex() << ")";
}
