#pragma once
// The entity-cache protocol: graphics code tells it of each entity it is about to draw, and again
// when it is done, so that a cache of entity data can keep what is in use. The host keeps no such
// cache itself; a module may register one.

#include "host/rx/object.h"

class TsGiDrawable;

class TsDbEntityCachePE : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsDbEntityCachePE)
public:
    virtual void touch(const TsGiDrawable* entity) = 0;
};

// The registered protocol object, null when there is none.
TsDbEntityCachePE* tsdbEntityCachePE();
// Registers one (null removes it); the caller keeps ownership.
void tsdbSetEntityCachePE(TsDbEntityCachePE* pe);
