#pragma once
// Database objects. Every object of a drawing lives in its database and is reached by id: it is
// opened for read or write with tsdbOpenObject and closed again. Several readers may hold an
// object at once, or one writer. Changing an object requires it to be open for write; closing
// it tells the database's reactors, and the database's undo journal keeps its earlier state.

#include "host/base/errorstatus.h"
#include "host/db/keptgroups.h"
#include "host/db/objectid.h"
#include "host/db/typedvalue.h"
#include "host/gi/drawable.h"
#include "host/rx/object.h"

#include <functional>
#include <map>
#include <memory>

namespace TsDb {
enum OpenMode { kNotOpen = -1, kForRead = 0, kForWrite = 1, kForNotify = 2 };

// What a copy between databases does with a record whose name the destination already has.
enum DuplicateRecordCloning { kDrcNotApplicable = 0, kDrcIgnore = 1, kDrcReplace = 2 };

// The purpose of a copy, recorded in its id mapping.
enum DeepCloneType { kDcCopy = 0, kDcExplode = 1, kDcBlock = 2, kDcInsert = 6, kDcWblock = 7, kDcObjects = 8 };

// How an object refers to another: an owner copies what it owns along; a hard pointer makes
// the target travel along to another database; a soft pointer is only translated.
enum class ReferenceKind { HardOwner, HardPointer, SoftPointer };

// Insertion units of a drawing or block (INSUNITS).
enum UnitsValue : int {
    kUnitsUndefined = 0, kUnitsInches = 1, kUnitsFeet = 2, kUnitsMiles = 3, kUnitsMillimeters = 4,
    kUnitsCentimeters = 5, kUnitsMeters = 6, kUnitsKilometers = 7, kUnitsMicroinches = 8, kUnitsMils = 9,
    kUnitsYards = 10, kUnitsAngstroms = 11, kUnitsNanometers = 12, kUnitsMicrons = 13, kUnitsDecimeters = 14,
    kUnitsDekameters = 15, kUnitsHectometers = 16, kUnitsGigameters = 17, kUnitsAstronomical = 18,
    kUnitsLightYears = 19, kUnitsParsecs = 20, kUnitsUSSurveyFeet = 21, kUnitsUSSurveyInch = 22,
    kUnitsUSSurveyYard = 23, kUnitsUSSurveyMile = 24, kUnitsMax = kUnitsUSSurveyMile
};

// Block scaling of a block definition.
enum BlockScaling { kAny = 0, kUniform = 1 };
}  // namespace TsDb

class TsDbDatabase;

using TsDbReferenceVisitor = std::function<void(TsDbObjectId& id, TsDb::ReferenceKind kind)>;

// Declares the members every concrete database class needs: its runtime class, a new empty
// object of the class, and copying the data of another object of the class (for undo and for
// copies). Data members of database classes are plain values so that copying them is whole.
#define TS_DB_DECLARE_MEMBERS(ClassName)                                                      \
    TS_RX_DECLARE_MEMBERS(ClassName)                                                          \
    friend class TsDbDxfReader;                                                               \
    friend class TsDbCloner;                                                                  \
                                                                                             \
public:                                                                                      \
    TsDbObject* newOfSameClass() const override { return new ClassName(); }                  \
                                                                                             \
protected:                                                                                   \
    void copyDataFrom(const TsDbObject& other) override {                                    \
        static_cast<ClassName&>(*this) = static_cast<const ClassName&>(other);               \
    }                                                                                        \
    ClassName& operator=(const ClassName&) = default;                                        \
                                                                                             \
public:

class TsDbObject : public TsGiDrawable {
    TS_RX_DECLARE_MEMBERS(TsDbObject)
public:
    TsDbObjectId id() const override { return objectId(); }
    bool isPersistent() const override { return isDatabaseResident(); }
    TsDbObject();
    ~TsDbObject() override;
    TsDbObject(const TsDbObject&) = delete;

    TsDbObjectId objectId() const;
    TsDbObjectId ownerId() const { return m_ownerId; }
    // Only for objects not yet in a database; the database sets owners of its own objects.
    Tsro::ErrorStatus setOwnerId(TsDbObjectId owner);
    TsDbDatabase* database() const { return m_db; }
    TsDbHandle handle() const { return m_handle; }
    bool isDatabaseResident() const { return m_db != nullptr; }
    bool isErased() const { return m_erased; }
    // Erases (or unerases) the object and what it owns; the object must be open for write.
    Tsro::ErrorStatus erase(bool erasing = true);

    TsDb::OpenMode openMode() const;
    bool isReadEnabled() const;
    bool isWriteEnabled() const;
    // True while an undo restores the object's earlier state.
    bool isUndoing() const { return m_undoing; }
    // True after a change since the object was opened for write.
    bool isModified() const { return m_modified; }
    Tsro::ErrorStatus close();
    Tsro::ErrorStatus upgradeOpen();
    Tsro::ErrorStatus downgradeOpen();

    // Extension dictionary: a dictionary the object owns, for data of other applications.
    TsDbObjectId extensionDictionary() const { return m_extDict; }
    Tsro::ErrorStatus createExtensionDictionary();
    // Erases the extension dictionary when it is empty.
    Tsro::ErrorStatus releaseExtensionDictionary();

    // Extended data: the groups of one application (starting with its 1001 group), or of all
    // applications for an empty name; empty when there are none.
    TsDbTypedValues xData(const TsString& appName = TsString()) const;
    // Replaces the groups of the applications the data names. Each application must be
    // registered in the object's database (eRegappIdNotFound otherwise); data made only of
    // a 1001 group removes that application's data.
    Tsro::ErrorStatus setXData(const TsDbTypedValues& data);
    std::vector<TsString> xDataApplications() const;

    // Every id this object holds, with how it refers; a visitor may change the ids.
    virtual void forEachReference(const TsDbReferenceVisitor& visit);
    // Removes an id this object owns (an entity of a block, a record of a table...).
    virtual void removeOwned(TsDbObjectId id) { (void)id; }
    // Removes the null ids a copy left where owned objects did not come along.
    virtual void removeNullOwned() {}

    virtual TsDbObject* newOfSameClass() const = 0;
    // A copy of the object's data that belongs to no database and owns nothing; the caller
    // owns it.
    TsRxObject* clone() const;

    // The file's groups this host does not interpret (null when there are none).
    const TsDbKeptGroups* keptGroups() const { return m_kept.get(); }
    TsDbKeptGroups& keptGroupsForWrite() { return m_kept.make(); }

protected:
    friend class TsDbDatabase;
    friend class TsDbUndoJournal;
    friend class TsDbCloner;
    friend class TsDbDxfReader;
    friend Tsro::ErrorStatus tsdbOpenObject(TsDbObject*& obj, TsDbObjectId id, TsDb::OpenMode mode, bool openErased,
                                            bool forceOnLockedLayer);

    // Every setter calls this first: it refuses changes to a database object not open for
    // write, and marks the object modified.
    void assertWriteEnabled();
    void assertReadEnabled() const {}
    // The data of another object of the same class (owner, erased state, extended data and
    // extension dictionary included; identity and open state are not data).
    virtual void copyDataFrom(const TsDbObject& other) = 0;
    TsDbObject& operator=(const TsDbObject& other);
    // For a copy that belongs to no database: no owner, not erased, no extension dictionary.
    void detachData();

private:
    // Data.
    TsDbObjectId m_ownerId;
    bool m_erased = false;
    TsDbObjectId m_extDict;
    std::map<TsString, TsDbTypedValues, TsStringNoCaseLess> m_xdata;  // by application name
    TsDbKeptGroupsHolder m_kept;

    // Identity and open state.
    TsDbDatabase* m_db = nullptr;
    TsDbHandle m_handle;
    int m_readers = 0;
    bool m_writer = false;
    bool m_modified = false;
    bool m_undoing = false;
    std::uint64_t m_journalEpoch = 0;  // the undo epoch in which the object was last saved
};

// Opens the object of an id. openErased allows erased objects. An entity on a locked layer
// opens for write only when forced. Errors: eNullObjectId, eInvalidInput (the id names no
// object), eWasErased, eWasOpenedForWrite, eWasOpenedForRead, eOnLockedLayer.
Tsro::ErrorStatus tsdbOpenObject(TsDbObject*& obj, TsDbObjectId id, TsDb::OpenMode mode, bool openErased = false,
                                 bool forceOnLockedLayer = false);
// Opens an entity for write although its layer is locked.
Tsro::ErrorStatus tsdbForceOpenObjectOnLockedLayer(TsDbObject*& obj, TsDbObjectId id, bool openErased = false);

// The same, for an object of a given class (eNotThatKindOfClass for another class).
template <class T>
Tsro::ErrorStatus tsdbOpenObject(T*& obj, TsDbObjectId id, TsDb::OpenMode mode, bool openErased = false,
                                 bool forceOnLockedLayer = false) {
    obj = nullptr;
    TsDbObject* o = nullptr;
    Tsro::ErrorStatus es = tsdbOpenObject(o, id, mode, openErased, forceOnLockedLayer);
    if (es != Tsro::eOk) return es;
    obj = T::cast(o);
    if (!obj) {
        o->close();
        return Tsro::eNotThatKindOfClass;
    }
    return Tsro::eOk;
}

// Opens an object for the scope and closes it at the end.
template <class T>
class TsDbObjectPointer {
public:
    TsDbObjectPointer() = default;
    TsDbObjectPointer(TsDbObjectId id, TsDb::OpenMode mode, bool openErased = false, bool forceOnLockedLayer = false) {
        open(id, mode, openErased, forceOnLockedLayer);
    }
    ~TsDbObjectPointer() { close(); }
    TsDbObjectPointer(const TsDbObjectPointer&) = delete;
    TsDbObjectPointer& operator=(const TsDbObjectPointer&) = delete;

    Tsro::ErrorStatus open(TsDbObjectId id, TsDb::OpenMode mode, bool openErased = false,
                           bool forceOnLockedLayer = false) {
        close();
        m_status = tsdbOpenObject(m_obj, id, mode, openErased, forceOnLockedLayer);
        return m_status;
    }
    Tsro::ErrorStatus close() {
        Tsro::ErrorStatus es = Tsro::eOk;
        if (m_obj) es = m_obj->close();
        m_obj = nullptr;
        return es;
    }
    Tsro::ErrorStatus openStatus() const { return m_status; }
    T* get() const { return m_obj; }
    T* operator->() const { return m_obj; }
    explicit operator bool() const { return m_obj != nullptr; }

private:
    T* m_obj = nullptr;
    Tsro::ErrorStatus m_status = Tsro::eNullObjectId;
};
