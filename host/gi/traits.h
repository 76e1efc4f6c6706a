#pragma once
// The traits a drawable sets before and while it draws: colour, layer, linetype, lineweight, fill
// and the rest. Sub-entity traits may change between primitives; drawable traits add what only
// the drawable as a whole has.

#include "host/db/objectid.h"
#include "host/gi/types.h"
#include "host/rx/object.h"

class TsDbEntity;
class TsGiContext;

class TsGiSubEntityTraits : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsGiSubEntityTraits)
public:
    enum ShadowFlags : std::uint8_t { kShadowsCastAndReceive = 0, kShadowsDoesNotCast = 1, kShadowsDoesNotReceive = 2,
                                      kShadowsIgnore = 3 };
    enum SelectionFlags : std::uint8_t { kNoSelectionFlags = 0, kSelectionIgnore = 1, kHighlightingGeometry = 2 };

    virtual void setColor(std::uint16_t colorIndex) = 0;
    virtual void setTrueColor(const TsCmEntityColor& color) = 0;
    virtual void setLayer(TsDbObjectId layerId) = 0;
    virtual void setLineType(TsDbObjectId lineTypeId) = 0;
    virtual void setSelectionMarker(std::int64_t marker) = 0;
    virtual void setFillType(TsGiFillType type) = 0;
    // The weight a plot uses; by default the drawing weight.
    virtual void setPlotLineWeight(TsDb::LineWeight weight) = 0;
    virtual void setLineWeight(TsDb::LineWeight weight) = 0;
    virtual void setLineTypeScale(double scale) = 0;
    virtual void setThickness(double thickness) = 0;
    virtual void setVisualStyle(TsDbObjectId visualStyleId) = 0;
    virtual void setPlotStyleName(TsDb::PlotStyleNameType type, TsDbObjectId id) = 0;
    virtual void setMaterial(TsDbObjectId materialId) = 0;
    virtual void setMapper(const TsGiMapper* mapper) = 0;
    virtual void setSectionable(bool on) = 0;
    virtual void setDrawFlags(std::uint32_t flags) = 0;
    virtual void setShadowFlags(ShadowFlags flags) = 0;
    // True while the drawable draws geometry that is only there to be selected.
    virtual void setSelectionGeom(bool on) = 0;
    virtual void setTransparency(const TsCmTransparency& transparency) = 0;
    virtual void setFill(const TsGiFill* fill) = 0;

    virtual std::uint16_t color() const = 0;
    virtual TsCmEntityColor trueColor() const = 0;
    virtual TsDbObjectId layerId() const = 0;
    virtual TsDbObjectId lineTypeId() const = 0;
    virtual TsGiFillType fillType() const = 0;
    virtual TsDb::LineWeight lineWeight() const = 0;
    virtual double lineTypeScale() const = 0;
    virtual double thickness() const = 0;
    virtual TsDbObjectId visualStyle() const = 0;
    // The id goes to idResult, which is left alone when there is none.
    virtual TsDb::PlotStyleNameType plotStyleName(TsDbObjectId& idResult) const = 0;
    virtual TsDbObjectId materialId() const = 0;
    virtual const TsGiMapper* mapper() const = 0;
    virtual bool sectionable() const = 0;
    virtual std::uint32_t drawFlags() const = 0;
    virtual ShadowFlags shadowFlags() const = 0;
    virtual bool selectionGeom() const = 0;
    virtual TsCmTransparency transparency() const = 0;
    virtual const TsGiFill* fill() const = 0;

    virtual void pushMarkerOverride(bool on, std::int64_t marker) = 0;
    virtual void popMarkerOverride() = 0;
    virtual void clearMarkerOverride() = 0;
};

class TsGiDrawableTraits : public TsGiSubEntityTraits {
    TS_RX_DECLARE_MEMBERS(TsGiDrawableTraits)
public:
    // Takes the entity's own properties: layer, linetype, linetype scale, lineweight, transparency
    // and colour.
    virtual void setupForEntity(const TsDbEntity* entity);
    // The block reference whose definition is being drawn.
    virtual void setBlockInsertId(TsDbObjectId referenceId) = 0;
    virtual void setLinePattern(TsGiLineType pattern) = 0;
    virtual TsGiLineType linePattern() const = 0;
    virtual void setSelectionFlags(SelectionFlags flags) = 0;
    virtual SelectionFlags selectionFlags() const = 0;
    virtual std::uint32_t lineTypeGenerationFlags() const = 0;
    virtual TsGiVariant property(const TsString& name) const = 0;
    virtual TsGiContext* context() const = 0;
    virtual void setOverrideFlags(std::uint8_t flags) = 0;
};
