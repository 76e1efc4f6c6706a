#pragma once
// The annotative-object protocol: whether an object scales with the annotation scale of the view
// it is shown in. The host offers it for block definitions and block references; reach it
// through tsdbQueryX(object, TsDbAnnotativeObjectPE::desc()).

#include "host/db/object.h"

class TsDbAnnotativeObjectPE : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsDbAnnotativeObjectPE)
public:
    // Whether the object is annotative; false for objects the protocol does not cover.
    virtual bool annotative(const TsDbObject* obj) const;
    // Makes the object annotative or not; it must be open for write. eNotApplicable for objects
    // whose annotative state follows another object (a reference follows its block).
    virtual Tsro::ErrorStatus setAnnotative(TsDbObject* obj, bool on);
};

// The paper-orientation protocol: whether the references of a block definition turn with the
// layout's paper. The host offers it for block definitions.
class TsDbPaperOrientationPE : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsDbPaperOrientationPE)
public:
    virtual bool paperOrientation(const TsDbObject* obj) const;
    // The object must be open for write; eNotApplicable for objects the protocol does not cover.
    virtual Tsro::ErrorStatus setPaperOrientation(TsDbObject* obj, bool on);
};

class TsDbBlockTableRecord;
// The host's post-processing of a block definition made annotative (open for write): with query
// only the answer whether it can be done; else the record is marked annotative. askForScaling is
// accepted for the callers' sake: this host asks nothing of the user about the block's scaling.
// eOk; eInvalidInput without a record, eNotOpenForWrite for a record not open for write.
Tsro::ErrorStatus tsdbPostProcessAnnotativeBlock(TsDbBlockTableRecord* block, bool query, bool askForScaling);

// Registers the host's annotative and paper-orientation protocols for block definitions (and the
// annotative one for references).
void tsdbRegisterAnnotativeExtensions();
