/*
 * Gives fixed answers and changes nothing: the two functions that take a pointer report null as
 * eInvalidInput, and the others ignore their arguments.
 */
#include "host/db/assoc.h"

Tsro::ErrorStatus TsDbAssocNetwork::removeInstanceFromObject(TsDbObjectId, bool, const TsString&) {
    return Tsro::eKeyNotFound;
}

bool TsDbAssocDeepCloning::isNotClonedDimConstraint(TsDbObjectId, const TsDbIdMapping&) { return false; }

Tsro::ErrorStatus cleanItOfAllGroups(TsDbEntity* entity) { return entity ? Tsro::eOk : Tsro::eInvalidInput; }

Tsro::ErrorStatus tsdbiCreateSmartBlockRoundTripData(TsDbBlockTableRecord* block) {
    return block ? Tsro::eNotApplicable : Tsro::eInvalidInput;
}
