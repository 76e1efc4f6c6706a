#pragma once
// What this host does not have: associative networks and their actions, dimensional constraints,
// groups of objects and the smart-block data of a block. Callers that tidy these up are answered
// as they would be by a drawing that holds none of them.

#include "host/db/idmapping.h"
#include "host/ge/matrix.h"

class TsDbBlockTableRecord;
class TsDbEntity;

class TsDbAssocNetwork {
public:
    // Removes the network kept on an object; eKeyNotFound, since no object has one here.
    static Tsro::ErrorStatus removeInstanceFromObject(TsDbObjectId owner, bool alsoEraseInstance,
                                                      const TsString& dictionaryKey = TsString());
};

class TsDbAssocDeepCloning {
public:
    // An id the copy left behind because it is a dimensional constraint; never, here.
    static bool isNotClonedDimConstraint(TsDbObjectId id, const TsDbIdMapping& mapping);
};

// A deep copy of the associative framework's context: told the transform the copies get. Nothing
// here follows the copy, so it only keeps what it was told.
class TsDbAssocDeepCloneContextNotifier {
public:
    TsDbAssocDeepCloneContextNotifier(int context, TsDbObjectId id) : m_context(context), m_id(id) {}
    void setTransform(const TsGeMatrix3d& xform) { m_transform = xform; }
    const TsGeMatrix3d& transform() const { return m_transform; }
    int context() const { return m_context; }
    TsDbObjectId id() const { return m_id; }

private:
    int m_context;
    TsDbObjectId m_id;
    TsGeMatrix3d m_transform;
};

// Takes the entity out of every group; eOk, no group holds it here.
Tsro::ErrorStatus cleanItOfAllGroups(TsDbEntity* entity);
// Makes the block's smart-block data; eNotApplicable, the host keeps none.
Tsro::ErrorStatus tsdbiCreateSmartBlockRoundTripData(TsDbBlockTableRecord* block);
