#pragma once
// Groups of a drawing file that the host does not interpret, kept with the object they came with so
// that a save writes them back where they were: after the groups of the same subclass. Text values
// are UTF-8 (whatever the file's code page was), numbers as the file wrote them; a group that names
// another object also holds that object's id, so that new handles and copies keep it right.

#include "host/db/objectid.h"

#include <memory>
#include <string>
#include <vector>

namespace TsDb {
enum class ReferenceKind;
}

struct TsDbKeptGroup {
    int code = 0;
    std::string value;
    // The object a pointer or owner group names, once the file was read; for a text group, the
    // record it names by name (written as that record's name).
    TsDbObjectId ref;
    // The group names an object: it is written as what ref names now ("0" once that is gone).
    bool named = false;
    bool operator==(const TsDbKeptGroup&) const = default;
};

// The kept groups of one subclass (marker empty: before any subclass marker, or a file without them).
struct TsDbKeptPart {
    std::string marker;
    int markerCode = 100;  // 101 for the embedded object of a text
    std::vector<TsDbKeptGroup> groups;
    bool operator==(const TsDbKeptPart&) const = default;
};

struct TsDbKeptGroups {
    std::vector<TsDbKeptPart> parts;
    std::vector<TsDbKeptGroup> reactors;  // the owners an object reports to ({ACAD_REACTORS)
    bool empty() const { return parts.empty() && reactors.empty(); }
    // The last part, or a new one for another marker.
    TsDbKeptPart& part(const std::string& marker, int markerCode = 100);
    bool operator==(const TsDbKeptGroups&) const = default;
};

// Whether a group of that code names another object, and how.
bool tsdbKeptGroupNamesObject(int code);
TsDb::ReferenceKind tsdbKeptGroupReferenceKind(int code);

// Owns its groups; a copy copies them (an object's copy must not share what a copy may translate).
class TsDbKeptGroupsHolder {
public:
    TsDbKeptGroupsHolder() = default;
    TsDbKeptGroupsHolder(const TsDbKeptGroupsHolder& o) : m_p(o.m_p ? std::make_unique<TsDbKeptGroups>(*o.m_p) : nullptr) {}
    TsDbKeptGroupsHolder& operator=(const TsDbKeptGroupsHolder& o) {
        if (this != &o) m_p = o.m_p ? std::make_unique<TsDbKeptGroups>(*o.m_p) : nullptr;
        return *this;
    }
    const TsDbKeptGroups* get() const { return m_p.get(); }
    TsDbKeptGroups* get() { return m_p.get(); }
    TsDbKeptGroups& make() {
        if (!m_p) m_p = std::make_unique<TsDbKeptGroups>();
        return *m_p;
    }
    void reset() { m_p.reset(); }

private:
    std::unique_ptr<TsDbKeptGroups> m_p;
};
