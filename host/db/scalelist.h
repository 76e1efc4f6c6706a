#pragma once
// The drawing's annotation scales: the scale-list dictionary ("ACAD_SCALELIST" of the named objects
// dictionary) holds one scale object per scale, and one of them is the unit scale (1:1). A new
// drawing starts with the standard scales; drawing files carry the list (SCALE objects). The
// annotation-scale context collection of host/db/objectcontext.h offers these scales.

#include "host/db/object.h"
#include "host/db/objectcontext.h"

inline constexpr const char16_t* kTsDbScaleListKey = u"ACAD_SCALELIST";

class TsDbScale : public TsDbObject {
    TS_DB_DECLARE_MEMBERS(TsDbScale)
public:
    TsDbScale() = default;
    const TsString& scaleName() const { return m_name; }
    void setScaleName(const TsString& name);
    double paperUnits() const { return m_paperUnits; }
    double drawingUnits() const { return m_drawingUnits; }
    void setUnits(double paper, double drawing);
    // The scale 1:1 that every drawing has.
    bool isUnitScale() const { return m_unitScale; }
    void setIsUnitScale(bool on);
    bool isTemporary() const { return m_temporary; }
    void setIsTemporary(bool on);
    TsDbAnnotationScale context() const { return TsDbAnnotationScale{m_name, m_paperUnits, m_drawingUnits}; }

private:
    TsString m_name;
    double m_paperUnits = 1;
    double m_drawingUnits = 1;
    bool m_unitScale = false;
    bool m_temporary = false;
};

// The scales every new drawing has, the unit scale first.
const std::vector<TsDbAnnotationScale>& tsdbStandardAnnotationScales();
// Gives a drawing without a scale-list dictionary one with the standard scales (it must be open for
// write where it is changed: its named objects dictionary is). eOk when it has one afterwards.
Tsro::ErrorStatus tsdbAddStandardScaleList(TsDbDatabase* db);
// The scale-list dictionary; eKeyNotFound when the drawing has none.
Tsro::ErrorStatus tsdbGetScaleListDictionaryId(TsDbDatabase* db, TsDbObjectId& id);
// The drawing's scales in the dictionary's key order, without entries that are no scale.
std::vector<TsDbAnnotationScale> tsdbScaleListOf(TsDbDatabase* db);
// The unit scale of the drawing's list; eKeyNotFound when the list has none (or there is no list).
Tsro::ErrorStatus tsdbGetUnitScaleContext(TsDbDatabase* db, TsDbAnnotationScale& scale);

// Every reference of the block (in its database) takes the drawing's current annotation scale when
// addCurrent is true, else the unit scale; one that has it keeps it once. References on locked
// layers are changed too. The first failure is returned.
Tsro::ErrorStatus tsdbAddAnnoScalestoBlkRefs(TsDbObjectId blockId, bool addCurrent);
// Every reference of the block loses all its annotation scales.
Tsro::ErrorStatus tsdbRemoveAnnoScalesFromBlkRefs(TsDbObjectId blockId);
