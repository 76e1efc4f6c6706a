#pragma once
// The id mapping of a copy: for each source object the object that stands for it in the
// destination, and whether it was copied (cloned) or an existing record was used.

#include "host/db/object.h"

#include <unordered_map>

class TsDbIdPair {
public:
    TsDbIdPair() = default;
    TsDbIdPair(TsDbObjectId key, TsDbObjectId value, bool isCloned, bool isPrimary = false, bool isOwnerXlated = true)
        : m_key(key), m_value(value), m_cloned(isCloned), m_primary(isPrimary), m_ownerXlated(isOwnerXlated) {}
    TsDbObjectId key() const { return m_key; }
    TsDbObjectId value() const { return m_value; }
    // The value is a copy made by this operation (false: an existing record stands for the key).
    bool isCloned() const { return m_cloned; }
    // The key was one of the ids the caller asked to copy.
    bool isPrimary() const { return m_primary; }
    bool isOwnerXlated() const { return m_ownerXlated; }
    void setKey(TsDbObjectId id) { m_key = id; }
    void setValue(TsDbObjectId id) { m_value = id; }
    void setIsCloned(bool on) { m_cloned = on; }
    void setIsPrimary(bool on) { m_primary = on; }
    void setIsOwnerXlated(bool on) { m_ownerXlated = on; }

private:
    TsDbObjectId m_key, m_value;
    bool m_cloned = false, m_primary = false, m_ownerXlated = true;
};

class TsDbIdMapping {
public:
    TsDbIdMapping() = default;
    // Looks the pair's key up; true and the pair filled when it is mapped.
    bool compute(TsDbIdPair& pair) const;
    void assign(const TsDbIdPair& pair);
    bool del(TsDbObjectId key);
    // Pairs in the order they were made.
    const std::vector<TsDbIdPair>& pairs() const { return m_pairs; }
    size_t size() const { return m_pairs.size(); }
    TsDbDatabase* origDb() const { return m_orig; }
    TsDbDatabase* destDb() const { return m_dest; }
    void setDestDb(TsDbDatabase* db) { m_dest = db; }
    TsDb::DeepCloneType deepCloneContext() const { return m_context; }
    TsDb::DuplicateRecordCloning duplicateRecordCloning() const { return m_drc; }
    // Objects kept as their groups that the copy left out: they name objects (by pointer) that the
    // destination does not get, and a copy without them would name nothing.
    size_t keptLeftOut() const { return m_keptLeftOut; }
    void clear();

private:
    friend class TsDbCloner;
    std::vector<TsDbIdPair> m_pairs;
    std::unordered_map<TsDbObjectId, size_t> m_index;
    TsDbDatabase* m_orig = nullptr;
    TsDbDatabase* m_dest = nullptr;
    TsDb::DeepCloneType m_context = TsDb::kDcCopy;
    TsDb::DuplicateRecordCloning m_drc = TsDb::kDrcNotApplicable;
    size_t m_keptLeftOut = 0;
};

// Copies a named record (a block definition) into a table of another database under a new
// name. The duplicate-record rule applies to the new name.
Tsro::ErrorStatus tsdbWblockCloneNamedObject(TsDbDatabase* source, TsDbObjectId recordId, TsDbObjectId destTableId,
                                             const TsString& newName, int flags, TsDbIdMapping& mapping,
                                             TsDb::DuplicateRecordCloning drc, bool deferXlation = false);
