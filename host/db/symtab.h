#pragma once
// Symbol tables: named records (layers, linetypes, text styles, registered applications and
// block definitions) looked up by name ignoring case. Erased records stay in the table, so
// that an undo can bring them back; look-ups and iterators skip them unless asked.

#include "host/db/object.h"

#include <memory>
#include <unordered_map>

class TsDbSymbolTableRecord;
class TsDbSymbolTableIterator;

class TsDbSymbolTable : public TsDbObject {
    TS_RX_DECLARE_MEMBERS(TsDbSymbolTable)
public:
    // The record of that name (compared ignoring case); with getErased, an erased record is
    // found when no live one has the name. eKeyNotFound when there is none.
    Tsro::ErrorStatus getAt(const TsString& name, TsDbObjectId& id, bool getErased = false) const;
    Tsro::ErrorStatus getAt(const TsString& name, TsDbSymbolTableRecord*& record, TsDb::OpenMode mode,
                            bool openErased = false) const;
    bool has(const TsString& name) const;
    bool has(TsDbObjectId id) const;
    // Adds a record that belongs to no database (the table must be open for write). The record
    // stays open for write; the caller closes it. Errors: eDuplicateRecordName, eInvalidInput
    // (no name), eAlreadyInDb, eNotOpenForWrite, eWrongObjectType (a record of another table).
    Tsro::ErrorStatus add(TsDbObjectId& id, TsDbSymbolTableRecord* record);
    Tsro::ErrorStatus add(TsDbSymbolTableRecord* record) {
        TsDbObjectId id;
        return add(id, record);
    }
    // Walks the records in the order they were added.
    std::unique_ptr<TsDbSymbolTableIterator> newIterator(bool atBeginning = true, bool skipErased = true) const;
    const TsDbObjectIdArray& recordIds() const { return m_records; }

    void forEachReference(const TsDbReferenceVisitor& visit) override;
    void removeOwned(TsDbObjectId id) override;
    void removeNullOwned() override;
    // Whether a record fits this table.
    virtual bool acceptsRecord(const TsDbSymbolTableRecord* record) const = 0;

protected:
    friend class TsDbDxfReader;
    friend class TsDbCloner;
    friend class TsDbDatabase;
    void appendRecordId(TsDbObjectId id) { m_records.push_back(id); }

private:
    void refreshIndex() const;
    TsDbObjectIdArray m_records;
    // Live records by folded name, and the last record of each name erased or not; rebuilt when the
    // database's change count moved on, kept up to date by add.
    mutable std::unordered_map<TsString, TsDbObjectId, TsStringNoCaseHash, TsStringNoCaseEqual> m_index;
    mutable std::unordered_map<TsString, TsDbObjectId, TsStringNoCaseHash, TsStringNoCaseEqual> m_anyIndex;
    mutable std::uint64_t m_indexChange = ~std::uint64_t(0);
    mutable const TsDbDatabase* m_indexDb = nullptr;
};

class TsDbSymbolTableIterator {
public:
    TsDbSymbolTableIterator(TsDbObjectIdArray ids, bool atBeginning, bool skipErased);
    void start(bool atBeginning = true);
    bool done() const;
    void step(bool forward = true);
    Tsro::ErrorStatus getRecordId(TsDbObjectId& id) const;
    Tsro::ErrorStatus getRecord(TsDbSymbolTableRecord*& record, TsDb::OpenMode mode, bool openErased = false) const;

private:
    void skip(bool forward);
    TsDbObjectIdArray m_ids;
    long long m_pos = 0;
    bool m_skipErased = true;
};

class TsDbSymbolTableRecord : public TsDbObject {
    TS_RX_DECLARE_MEMBERS(TsDbSymbolTableRecord)
public:
    const TsString& getName() const { return m_name; }
    TsString name() const { return m_name; }
    Tsro::ErrorStatus setName(const TsString& name);
    // Records of an external reference's drawing carry the reference's name and a '|'.
    bool isDependent() const { return m_name.find(u'|') != TsString::npos; }

private:
    friend class TsDbCloner;
    friend class TsDbDxfReader;
    TsString m_name;
};

// ---- layers ----
class TsDbLayerTableRecord : public TsDbSymbolTableRecord {
    TS_DB_DECLARE_MEMBERS(TsDbLayerTableRecord)
public:
    TsDbLayerTableRecord() = default;
    short colorIndex() const { return m_color; }
    void setColorIndex(short aci);
    bool isFrozen() const { return m_frozen; }
    void setIsFrozen(bool on);
    bool isOff() const { return m_off; }
    void setIsOff(bool on);
    bool isLocked() const { return m_locked; }
    void setIsLocked(bool on);
    TsDbObjectId linetypeObjectId() const { return m_linetype; }
    void setLinetypeObjectId(TsDbObjectId id);
    int lineWeight() const { return m_lineWeight; }
    void setLineWeight(int weight);
    bool isPlottable() const { return m_plottable; }
    void setIsPlottable(bool on);
    // A colour of its own by red, green and blue (0xRRGGBB), -1 when the colour index holds.
    std::int32_t trueColor() const { return m_trueColor; }
    void setTrueColor(std::int32_t rgb);

    void forEachReference(const TsDbReferenceVisitor& visit) override;

private:
    short m_color = 7;
    bool m_frozen = false, m_off = false, m_locked = false, m_plottable = true;
    TsDbObjectId m_linetype;
    int m_lineWeight = -3;  // the default weight
    std::int32_t m_trueColor = -1;
};

class TsDbLayerTable : public TsDbSymbolTable {
    TS_DB_DECLARE_MEMBERS(TsDbLayerTable)
public:
    TsDbLayerTable() = default;
    bool acceptsRecord(const TsDbSymbolTableRecord* r) const override;
};

// ---- linetypes ----
class TsDbLinetypeTableRecord : public TsDbSymbolTableRecord {
    TS_DB_DECLARE_MEMBERS(TsDbLinetypeTableRecord)
public:
    TsDbLinetypeTableRecord() = default;
    const TsString& comments() const { return m_comments; }
    void setComments(const TsString& text);
    // Dash lengths: positive draws, negative leaves a gap, 0 is a dot.
    const std::vector<double>& dashes() const { return m_dashes; }
    void setDashes(const std::vector<double>& dashes);
    double patternLength() const;

private:
    TsString m_comments;
    std::vector<double> m_dashes;
};

class TsDbLinetypeTable : public TsDbSymbolTable {
    TS_DB_DECLARE_MEMBERS(TsDbLinetypeTable)
public:
    TsDbLinetypeTable() = default;
    bool acceptsRecord(const TsDbSymbolTableRecord* r) const override;
};

// ---- text styles ----
class TsDbTextStyleTableRecord : public TsDbSymbolTableRecord {
    TS_DB_DECLARE_MEMBERS(TsDbTextStyleTableRecord)
public:
    TsDbTextStyleTableRecord() = default;
    double textSize() const { return m_size; }  // 0: the height is asked for each text
    void setTextSize(double h);
    double xScale() const { return m_xScale; }
    void setXScale(double f);
    double obliquingAngle() const { return m_oblique; }
    void setObliquingAngle(double a);
    const TsString& fileName() const { return m_font; }
    void setFileName(const TsString& font);
    const TsString& bigFontFileName() const { return m_bigFont; }
    void setBigFontFileName(const TsString& font);

private:
    double m_size = 0.0, m_xScale = 1.0, m_oblique = 0.0;
    TsString m_font = u"txt", m_bigFont;
};

class TsDbTextStyleTable : public TsDbSymbolTable {
    TS_DB_DECLARE_MEMBERS(TsDbTextStyleTable)
public:
    TsDbTextStyleTable() = default;
    bool acceptsRecord(const TsDbSymbolTableRecord* r) const override;
};

// ---- registered applications (names of extended data) ----
class TsDbRegAppTableRecord : public TsDbSymbolTableRecord {
    TS_DB_DECLARE_MEMBERS(TsDbRegAppTableRecord)
public:
    TsDbRegAppTableRecord() = default;
};

class TsDbRegAppTable : public TsDbSymbolTable {
    TS_DB_DECLARE_MEMBERS(TsDbRegAppTable)
public:
    TsDbRegAppTable() = default;
    bool acceptsRecord(const TsDbSymbolTableRecord* r) const override;
};

// Registers an application name in a database's table of applications (eOk when it is there).
Tsro::ErrorStatus tsdbRegApp(TsDbDatabase* db, const TsString& appName);
