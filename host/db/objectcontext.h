#pragma once
// Object contexts: the annotation scales an annotative object is shown at. A database offers its
// collections of contexts by name; the annotation-scale collection holds the drawing's scale list
// (host/db/scalelist.h; the standard scales for a drawing without one), and its current one is the
// scale set on it, or, until one is set, the scale CANNOSCALE names. Block references take contexts through the
// object-context protocol; a reference keeps them as extended data of the host's application
// "TSRO_ANNOTATIONSCALES", so that they travel with the drawing file and with undo.

#include "host/db/object.h"

#include <vector>

inline constexpr const char16_t* kTsDbAnnotationScalesCollection = u"ACDB_ANNOTATIONSCALES";
inline constexpr const char16_t* kTsDbAnnotationScalesApp = u"TSRO_ANNOTATIONSCALES";

struct TsDbAnnotationScale {
    TsString name;            // "1:1", "1:50", ...
    double paperUnits = 1;
    double drawingUnits = 1;
    bool operator==(const TsDbAnnotationScale&) const = default;
};

class TsDbObjectContextCollection {
public:
    TsDbObjectContextCollection(TsString name, TsDbDatabase* db) : m_name(std::move(name)), m_db(db) {}
    const TsString& name() const { return m_name; }
    const std::vector<TsDbAnnotationScale>& contexts() const;
    // The scale of that name (compared ignoring case); false when the collection has none.
    bool getContext(const TsString& name, TsDbAnnotationScale& scale) const;
    // The current context of the drawing: the scale set on the collection, else the one CANNOSCALE
    // names, else the first (1:1).
    TsDbAnnotationScale currentContext(const TsDbDatabase* db) const;
    // Makes a scale of the collection the drawing's current one; eKeyNotFound for another.
    Tsro::ErrorStatus setCurrentContext(const TsDbAnnotationScale& scale);

private:
    TsString m_name;
    TsDbDatabase* m_db;
    TsString m_current;
    mutable std::vector<TsDbAnnotationScale> m_contexts;
};

// The database's collection of that name (it lives as long as the database); null for a name the
// host has no collection of.
TsDbObjectContextCollection* tsdbContextCollection(TsDbDatabase* db, const TsString& collectionName);

// The protocol, registered for block references; reach it through
// tsdbQueryX(object, TsDbObjectContextInterface::desc()).
class TsDbObjectContextInterface : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsDbObjectContextInterface)
public:
    virtual bool supportsCollection(const TsDbObject* obj, const TsString& collectionName) const;
    virtual bool hasContext(const TsDbObject* obj, const TsDbAnnotationScale& context) const;
    // The names of the contexts the object has, in the order they were added.
    virtual std::vector<TsString> contextNames(const TsDbObject* obj) const;
    // The object must be open for write and in a database. An object that has the context keeps
    // it once.
    virtual Tsro::ErrorStatus addContext(TsDbObject* obj, const TsDbAnnotationScale& context);
    virtual Tsro::ErrorStatus removeContext(TsDbObject* obj, const TsDbAnnotationScale& context);
};

void tsdbRegisterObjectContextExtensions();
