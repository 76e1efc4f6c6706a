#pragma once
// Object ids and handles. An id is a safe handle: it names its database by a serial number that
// is never reused, so once the database is gone (or has read another file) the id is simply
// invalid, never dangling.

#include "host/base/tsstring.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TsDbDatabase;
class TsDbObject;
class TsRxClass;

// A drawing object's handle: unique within its database and kept in drawing files.
class TsDbHandle {
public:
    constexpr TsDbHandle() = default;
    constexpr explicit TsDbHandle(std::uint64_t value) : m_value(value) {}
    std::uint64_t value() const { return m_value; }
    bool isNull() const { return m_value == 0; }
    // Upper-case hexadecimal without leading zeros, as drawing files carry it ("0" for null).
    std::string hex() const;
    TsString text() const { return TsString(hex()); }
    // Reads a hexadecimal handle (1 to 16 digits); false for anything else.
    static bool parse(std::string_view hex, TsDbHandle& out);
    auto operator<=>(const TsDbHandle&) const = default;

private:
    std::uint64_t m_value = 0;
};

class TsDbObjectId {
public:
    // Handles above this cannot be named by an id; files with larger handles get new ones.
    static constexpr std::uint64_t kMaxHandle = (std::uint64_t(1) << 40) - 1;
    static constexpr std::uint32_t kMaxSerial = (std::uint32_t(1) << 23) - 1;
    static const TsDbObjectId kNull;

    constexpr TsDbObjectId() = default;
    TsDbObjectId(std::uint32_t databaseSerial, TsDbHandle handle);

    bool isNull() const { return m_value == 0; }
    // The object exists in a live database (erased objects included).
    bool isValid() const;
    bool isResident() const { return isValid(); }
    // Valid and erased.
    bool isErased() const;
    // Valid and not erased.
    bool isAlive() const { return isValid() && !isErased(); }
    // The database, or null when it is gone.
    TsDbDatabase* database() const;
    TsDbHandle handle() const { return TsDbHandle(m_value & kMaxHandle); }
    std::uint32_t databaseSerial() const { return static_cast<std::uint32_t>(m_value >> 40); }
    // The class of the object, null when the id is not valid.
    TsRxClass* objectClass() const;
    // The object itself, null when the id is not valid. Reading or changing it goes through
    // tsdbOpenObject; this is for the database's own bookkeeping.
    TsDbObject* object() const;

    // The numeric value, for sets and maps ordered by it.
    std::int64_t asOldId() const { return static_cast<std::int64_t>(m_value); }
    static TsDbObjectId fromOldId(std::int64_t value) {
        TsDbObjectId id;
        id.m_value = static_cast<std::uint64_t>(value);
        return id;
    }

    explicit operator bool() const { return !isNull(); }
    auto operator<=>(const TsDbObjectId&) const = default;

private:
    std::uint64_t m_value = 0;
};

using TsDbObjectIdArray = std::vector<TsDbObjectId>;

template <>
struct std::hash<TsDbObjectId> {
    size_t operator()(const TsDbObjectId& id) const { return std::hash<std::int64_t>()(id.asOldId()); }
};

std::ostream& operator<<(std::ostream& os, const TsDbObjectId& id);
