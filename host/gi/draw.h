#pragma once
// The draw contexts a drawable draws through: the world draw, for what looks the same in every
// view, and the viewport draw, for what depends on the view.

#include "host/gi/context.h"
#include "host/gi/geometry.h"
#include "host/gi/traits.h"

class TsGiViewport;

enum TsGiRegenType : int {
    kTsGiStandardDisplay = 2,
    kTsGiHideOrShadeCommand = 3,
    kTsGiRenderCommand = 4,
    kTsGiForExplode = 5,
    kTsGiSaveWorldDrawForProxy = 6,
};

enum TsGiDeviationType : int { kTsGiMaxDevForCircle = 0, kTsGiMaxDevForCurve = 1, kTsGiMaxDevForBoundary = 2 };

class TsGiCommonDraw : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsGiCommonDraw)
public:
    virtual TsGiRegenType regenType() const = 0;
    virtual bool regenAbort() const = 0;
    virtual TsGiSubEntityTraits* subEntityTraits() const = 0;
    virtual TsGiGeometry* rawGeometry() const = 0;
    virtual bool isDragging() const = 0;
    // How far a tessellated curve may stray from the true one, near the point.
    virtual double deviation(TsGiDeviationType type, const TsGePoint3d& point) const = 0;
    virtual std::uint32_t numberOfIsolines() const = 0;
    virtual TsGiContext* context() const = 0;
    // True when the drawable is drawn a second time in one regeneration.
    virtual bool secondaryCall() const = 0;
};

class TsGiWorldDraw : public TsGiCommonDraw {
    TS_RX_DECLARE_MEMBERS(TsGiWorldDraw)
public:
    virtual TsGiWorldGeometry* geometry() const = 0;
};

class TsGiViewportDraw : public TsGiCommonDraw {
    TS_RX_DECLARE_MEMBERS(TsGiViewportDraw)
public:
    virtual TsGiViewport* viewport() const = 0;
    virtual TsGiViewportGeometry* geometry() const = 0;
    virtual TsGiClipBoundary* clipBoundary() const = 0;
    virtual bool isViewportVisible() const = 0;
    virtual TsDbObjectId viewportObjectId() const = 0;
};
