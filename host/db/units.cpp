/*
 * Converts between length units by way of metres, with one table row per units value. A size of 0
 * metres marks a unit without length, and the functions test for it before dividing.
 */
#include "host/db/units.h"

namespace {
// The row position is the units value, so rows must keep the order of the enum and reach
// kUnitsMax.
struct UnitRow {
    const char16_t* name;
    double meters;
};
// Indexed by the units value.
const UnitRow kUnits[] = {
    {u"Unitless", 0.0},
    {u"Inches", 0.0254},
    {u"Feet", 0.3048},
    {u"Miles", 1609.344},
    {u"Millimeters", 0.001},
    {u"Centimeters", 0.01},
    {u"Meters", 1.0},
    {u"Kilometers", 1000.0},
    {u"Microinches", 0.0254e-6},
    {u"Mils", 0.0254e-3},
    {u"Yards", 0.9144},
    {u"Angstroms", 1e-10},
    {u"Nanometers", 1e-9},
    {u"Microns", 1e-6},
    {u"Decimeters", 0.1},
    {u"Decameters", 10.0},
    {u"Hectometers", 100.0},
    {u"Gigameters", 1e9},
    {u"Astronomical Units", 149597870700.0},
    {u"Light Years", 9460730472580800.0},
    {u"Parsecs", 3.0856775814913673e16},
    {u"US Survey Feet", 1200.0 / 3937.0},
    {u"US Survey Inch", 100.0 / 3937.0},
    {u"US Survey Yard", 3600.0 / 3937.0},
    {u"US Survey Mile", 6336000.0 / 3937.0},
};
}  // namespace

namespace TsDbUnits {

bool isValid(int value) { return value >= TsDb::kUnitsUndefined && value <= TsDb::kUnitsMax; }

double metersPerUnit(TsDb::UnitsValue units) { return isValid(units) ? kUnits[units].meters : 0.0; }

double conversionFactor(TsDb::UnitsValue from, TsDb::UnitsValue to) {
    double f = metersPerUnit(from), t = metersPerUnit(to);
    // Avoids dividing by zero and leaves lengths unscaled. Otherwise inches to millimetres gives
    // 0.0254 / 0.001 = 25.4.
    if (f == 0.0 || t == 0.0) return 1.0;
    return f / t;
}

TsString name(TsDb::UnitsValue units) { return isValid(units) ? TsString(kUnits[units].name) : TsString(); }

}  // namespace TsDbUnits

bool tsedGetUnitsConversion(TsDb::UnitsValue from, TsDb::UnitsValue to, double& factor) {
    // Set first so that the caller has a usable factor even when the result is false.
    factor = 1.0;
    if (TsDbUnits::metersPerUnit(from) == 0.0 || TsDbUnits::metersPerUnit(to) == 0.0) return false;
    factor = TsDbUnits::conversionFactor(from, to);
    return true;
}
