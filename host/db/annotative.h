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

// Registers the host's annotative protocol for block definitions and references.
void tsdbRegisterAnnotativeExtensions();
