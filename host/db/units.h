#pragma once
// Insertion units and their conversion.

#include "host/db/object.h"

namespace TsDbUnits {
// Metres in one unit; 0 for kUnitsUndefined and values out of range.
double metersPerUnit(TsDb::UnitsValue units);
// The factor that turns a length in "from" units into "to" units; 1 when either is undefined.
double conversionFactor(TsDb::UnitsValue from, TsDb::UnitsValue to);
// The units' name ("Millimeters"...), "Unitless" for undefined, empty out of range.
TsString name(TsDb::UnitsValue units);
bool isValid(int value);
}  // namespace TsDbUnits

// The editor's unit conversion between two INSUNITS values: true with the factor that turns a
// length in "from" units into "to" units when both are units of length; false (factor 1) when
// either is undefined or out of range.
bool tsedGetUnitsConversion(TsDb::UnitsValue from, TsDb::UnitsValue to, double& factor);
