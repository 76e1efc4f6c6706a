#pragma once
// Anything that draws itself: it sets its traits, draws what looks the same in every view through
// the world draw, and, when the world draw says it is not done, what depends on the view through
// the viewport draw. The public operations take the drawable overrules registered on its class or
// a base class into account; classes implement the protected sub- operations.

#include "host/db/objectid.h"
#include "host/gi/overrule.h"
#include "host/gi/types.h"

class TsGiDrawableTraits;
class TsGiWorldDraw;
class TsGiViewportDraw;
class TsGiDrawableOverrule;

class TsGiDrawable : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsGiDrawable)
public:
    // What kind of drawable it is: geometry, or one of the lights and backgrounds a renderer
    // treats apart.
    enum DrawableType : int {
        kGeometry = 0,
        kDistantLight = 1,
        kPointLight = 2,
        kSpotLight = 3,
        kAmbientLight = 4,
        kWebLight = 10,
    };
    virtual DrawableType drawableType() const { return kGeometry; }

    // The flags of TsGiDrawableFlags that describe the drawable.
    std::uint32_t setAttributes(TsGiDrawableTraits* traits) const;
    // True when everything is drawn; false asks for the viewport pass.
    bool worldDraw(TsGiWorldDraw* wd) const;
    void viewportDraw(TsGiViewportDraw* vd) const;
    std::uint32_t viewportDrawLogicalFlags(TsGiViewportDraw* vd) const;

    // The database object the drawable is, null for one that lives outside a database.
    virtual TsDbObjectId id() const { return TsDbObjectId(); }
    virtual bool isPersistent() const { return false; }

protected:
    friend class TsGiDrawableOverrule;
    virtual std::uint32_t subSetAttributes(TsGiDrawableTraits* traits) const;
    virtual bool subWorldDraw(TsGiWorldDraw* wd) const;
    virtual void subViewportDraw(TsGiViewportDraw* vd) const;
    virtual std::uint32_t subViewportDrawLogicalFlags(TsGiViewportDraw* vd) const;
};

// Takes over drawing for the drawables it is applicable to. Each base operation hands over to the
// next overrule of the drawable, or to the drawable's own operation after the last one.
class TsGiDrawableOverrule : public TsRxOverrule {
    TS_RX_DECLARE_MEMBERS(TsGiDrawableOverrule)
public:
    virtual std::uint32_t setAttributes(const TsGiDrawable* drawable, TsGiDrawableTraits* traits);
    virtual bool worldDraw(const TsGiDrawable* drawable, TsGiWorldDraw* wd);
    virtual void viewportDraw(const TsGiDrawable* drawable, TsGiViewportDraw* vd);
    virtual std::uint32_t viewportDrawLogicalFlags(const TsGiDrawable* drawable, TsGiViewportDraw* vd);
};

// Declares, inside a class of drawables, the operations its own drawing code implements.
#define TS_GI_DECLARE_DRAWING                                              \
protected:                                                                 \
    std::uint32_t subSetAttributes(TsGiDrawableTraits* traits) const override; \
    bool subWorldDraw(TsGiWorldDraw* wd) const override;                   \
                                                                           \
public:
#define TS_GI_DECLARE_WORLD_DRAW                                           \
protected:                                                                 \
    bool subWorldDraw(TsGiWorldDraw* wd) const override;                   \
                                                                           \
public:
#define TS_GI_DECLARE_SET_ATTRIBUTES                                       \
protected:                                                                 \
    std::uint32_t subSetAttributes(TsGiDrawableTraits* traits) const override; \
                                                                           \
public:
