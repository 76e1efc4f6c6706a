#pragma once
// Where one geo-located drawing lies in another: the transform that places a drawing (the source)
// at its geographic location in another (the current), from the geographic data objects of both.
// The reference points travel between the two coordinate systems through PROJ.

#include "host/base/errorstatus.h"
#include "host/ge/vector.h"

class TsDbDatabase;

// The current drawing's point, the rotation (radians) and the scale at which the source's origin,
// x axis and units land. eKeyNotFound when either drawing has no geographic data; eInvalidInput
// for a coordinate system PROJ does not know or points it cannot carry across.
Tsro::ErrorStatus tsdbGetGeoDataTransform(TsDbDatabase* current, TsDbDatabase* source, TsGePoint3d& point,
                                          double& rotation, double& scale);
