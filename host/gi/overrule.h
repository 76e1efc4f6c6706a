#pragma once
// Overrules: objects registered on a runtime class that take over some of the operations of every
// object of that class or a class derived from it. The overrules of an object are those of its own
// class first, then those of each base class up the tree, each class's in the order they were
// added (unless added at the front), each overrule once; an overrule takes part only when it finds
// itself applicable to the object. An overrule's base implementation of an operation hands over
// to the next overrule, and after the last one to the object's own implementation.

#include "host/base/errorstatus.h"
#include "host/rx/object.h"

#include <vector>

class TsRxOverrule : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsRxOverrule)
public:
    ~TsRxOverrule() override;
    virtual bool isApplicable(const TsRxObject* overruledSubject) const = 0;

    // eInvalidInput for a null class or overrule, eDuplicateKey when the overrule is on the class
    // already. A class that is deleted takes its overrules' registrations with it.
    static Tsro::ErrorStatus addOverrule(TsRxClass* cls, TsRxOverrule* overrule, bool addAtLast = false);
    // Removing one that is not registered does nothing (eKeyNotFound).
    static Tsro::ErrorStatus removeOverrule(TsRxClass* cls, TsRxOverrule* overrule);
    // The overrules of an object of the class, in the order they take part (applicability aside).
    static std::vector<TsRxOverrule*> overrulesOf(const TsRxClass* cls);
    static bool hasOverrule(const TsRxObject* subject, const TsRxClass* overruleClass);
};
