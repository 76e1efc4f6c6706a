#pragma once
// What an insert model learns from a source drawing before an insertion: its insertion units, its
// annotative flag and its geographic data. The insert model implements it; the content utilities
// fill it from a drawing file.

#include "host/db/object.h"

class TsDbDatabase;

class TsBlockInsertSourceData {
public:
    virtual ~TsBlockInsertSourceData() = default;
    virtual void setSourceInsUnits(TsDb::UnitsValue units) = 0;
    virtual void setSourceAnnotative(bool annotative) = 0;
    // Reads the source's geographic data against the working drawing's; false when the
    // geographic transform between them cannot be made.
    virtual bool setGeoData(TsDbDatabase* source) = 0;
    // After setGeoData: the source has geographic data; the two drawings' coordinate systems differ.
    virtual bool sourceHasGeoData() const = 0;
    virtual bool isGeoCoordinateSystemMismatch() const = 0;
};
