#pragma once
// The host's own world draw: what drawables draw arrives at a sink in world coordinates, each
// primitive as a curve of the geometry library with the traits it was drawn with. Model transforms
// are kept on a stack; nested drawables are drawn in place with their own traits.

#include "host/gi/draw.h"
#include "host/gi/drawable.h"

#include <memory>
#include <vector>

// The model transforms pushed so far: the top is the product of all of them.
class TsGiModelTransformStack {
public:
    // The new top is the current top times m.
    void push(const TsGeMatrix3d& m);
    void push(const TsGeVector3d& offset) { push(TsGeMatrix3d::translation(offset)); }
    // False, and nothing changes, when the stack is empty.
    bool pop();
    void clear() { m_stack.clear(); }
    bool isEmpty() const { return m_stack.empty(); }
    size_t depth() const { return m_stack.size(); }
    // The identity when nothing is pushed.
    const TsGeMatrix3d& modelToWorld() const;
    TsGeMatrix3d worldToModel() const { return modelToWorld().inverse(); }

private:
    std::vector<TsGeMatrix3d> m_stack;
};

// Traits kept as plain values; the ones without a use in this host are kept and answered back.
class TsGiTraitsStore : public TsGiDrawableTraits {
public:
    void setColor(std::uint16_t c) override { m_trueColor = TsCmEntityColor::fromColorIndex(static_cast<short>(c)); }
    void setTrueColor(const TsCmEntityColor& c) override { m_trueColor = c; }
    void setLayer(TsDbObjectId id) override { m_layer = id; }
    void setLineType(TsDbObjectId id) override { m_linetype = id; }
    void setSelectionMarker(std::int64_t m) override { m_marker = m; }
    void setFillType(TsGiFillType t) override { m_fillType = t; }
    void setPlotLineWeight(TsDb::LineWeight w) override { setLineWeight(w); }
    void setLineWeight(TsDb::LineWeight w) override { m_lineWeight = w; }
    void setLineTypeScale(double s) override { m_ltscale = s; }
    void setThickness(double t) override { m_thickness = t; }
    void setVisualStyle(TsDbObjectId id) override { m_visualStyle = id; }
    void setPlotStyleName(TsDb::PlotStyleNameType t, TsDbObjectId id) override {
        m_plotStyleType = t;
        m_plotStyle = id;
    }
    void setMaterial(TsDbObjectId id) override { m_material = id; }
    void setMapper(const TsGiMapper* m) override { m_mapper = m; }
    void setSectionable(bool on) override { m_sectionable = on; }
    void setDrawFlags(std::uint32_t f) override { m_drawFlags = f; }
    void setShadowFlags(ShadowFlags f) override { m_shadow = f; }
    void setSelectionGeom(bool on) override { m_selectionGeom = on; }
    void setTransparency(const TsCmTransparency& t) override { m_transparency = t; }
    void setFill(const TsGiFill* f) override { m_fill = f; }
    std::uint16_t color() const override { return static_cast<std::uint16_t>(m_trueColor.colorIndex()); }
    TsCmEntityColor trueColor() const override { return m_trueColor; }
    TsDbObjectId layerId() const override { return m_layer; }
    TsDbObjectId lineTypeId() const override { return m_linetype; }
    TsGiFillType fillType() const override { return m_fillType; }
    TsDb::LineWeight lineWeight() const override { return m_lineWeight; }
    double lineTypeScale() const override { return m_ltscale; }
    double thickness() const override { return m_thickness; }
    TsDbObjectId visualStyle() const override { return m_visualStyle; }
    TsDb::PlotStyleNameType plotStyleName(TsDbObjectId& id) const override {
        if (!m_plotStyle.isNull()) id = m_plotStyle;
        return m_plotStyleType;
    }
    TsDbObjectId materialId() const override { return m_material; }
    const TsGiMapper* mapper() const override { return m_mapper; }
    bool sectionable() const override { return m_sectionable; }
    std::uint32_t drawFlags() const override { return m_drawFlags; }
    ShadowFlags shadowFlags() const override { return m_shadow; }
    bool selectionGeom() const override { return m_selectionGeom; }
    TsCmTransparency transparency() const override { return m_transparency; }
    const TsGiFill* fill() const override { return m_fill; }
    void pushMarkerOverride(bool, std::int64_t) override {}
    void popMarkerOverride() override {}
    void clearMarkerOverride() override {}
    void setBlockInsertId(TsDbObjectId) override {}
    void setLinePattern(TsGiLineType p) override { m_pattern = p; }
    TsGiLineType linePattern() const override { return m_pattern; }
    void setSelectionFlags(SelectionFlags f) override { m_selectionFlags = f; }
    SelectionFlags selectionFlags() const override { return m_selectionFlags; }
    std::uint32_t lineTypeGenerationFlags() const override { return 0; }
    TsGiVariant property(const TsString&) const override { return TsGiVariant(); }
    TsGiContext* context() const override { return m_context; }
    void setOverrideFlags(std::uint8_t) override {}
    void setContext(TsGiContext* c) { m_context = c; }

private:
    TsCmEntityColor m_trueColor = TsCmEntityColor::fromColorIndex(256);
    TsDbObjectId m_layer, m_linetype, m_visualStyle, m_plotStyle, m_material;
    std::int64_t m_marker = 0;
    TsGiFillType m_fillType = kTsGiFillNever;
    TsDb::LineWeight m_lineWeight = TsDb::kLnWtByLayer;
    double m_ltscale = 1.0, m_thickness = 0.0;
    TsDb::PlotStyleNameType m_plotStyleType = TsDb::kPlotStyleNameByLayer;
    const TsGiMapper* m_mapper = nullptr;
    bool m_sectionable = false, m_selectionGeom = false;
    std::uint32_t m_drawFlags = 0;
    ShadowFlags m_shadow = kShadowsCastAndReceive;
    TsCmTransparency m_transparency;
    const TsGiFill* m_fill = nullptr;
    TsGiLineType m_pattern = kTsGiSolid;
    SelectionFlags m_selectionFlags = kNoSelectionFlags;
    TsGiContext* m_context = nullptr;
};

// Receives world-coordinate geometry: lines (TsGeLineSeg3d), polylines (TsGePolyline3d), circles and
// arcs (TsGeCircArc3d; TsGeEllipArc3d under a non-uniform scale), ellipses (TsGeEllipArc3d), points
// (TsGePosition3d), NURBS curves, and texts as their box and string.
class TsGiGeometrySink {
public:
    virtual ~TsGiGeometrySink() = default;
    virtual void geometry(const TsGeEntity3d& geometry, const TsGiSubEntityTraits& traits, bool filled) = 0;
    virtual void text(const TsGePoint3dArray& box, const TsString& text, const TsGiTextStyle& style,
                      const TsGiSubEntityTraits& traits) = 0;
    // A drawable begins (its traits set) and ends, nested drawables inside: a sink that resolves
    // colours by block, or the layer of what lies on layer 0 in a block, follows the nesting here.
    virtual void beginDrawable(const TsGiDrawable& drawable, const TsGiSubEntityTraits& traits) {
        (void)drawable;
        (void)traits;
    }
    virtual void endDrawable() {}
};

class TsGiWorldDrawImp : public TsGiWorldDraw {
public:
    // Draws for a database (its isolines, the context's database); the sink is not owned.
    TsGiWorldDrawImp(TsGiGeometrySink* sink, TsDbDatabase* db = nullptr);
    ~TsGiWorldDrawImp() override;

    // Sets the drawable's traits and draws it; false when it asks for a viewport pass.
    bool drawTopLevel(const TsGiDrawable* drawable);
    // Asks every later primitive to stop the drawing.
    void setAbort(bool on) { m_abort = on; }
    // Whether a drawable was left out because drawables were nested too deep (blocks in blocks
    // beyond the host's bound); what lies above it is drawn.
    bool nestingTooDeep() const { return m_tooDeep; }
    // Nested drawables beyond this depth are not drawn.
    static constexpr int kMaxNesting = 2 * 256 + 8;
    const TsGiModelTransformStack& transforms() const;

    TsGiRegenType regenType() const override { return kTsGiStandardDisplay; }
    bool regenAbort() const override { return m_abort; }
    TsGiSubEntityTraits* subEntityTraits() const override;
    TsGiGeometry* rawGeometry() const override;
    bool isDragging() const override { return false; }
    double deviation(TsGiDeviationType, const TsGePoint3d&) const override { return 0.0; }
    std::uint32_t numberOfIsolines() const override;
    TsGiContext* context() const override;
    bool secondaryCall() const override { return false; }
    TsGiWorldGeometry* geometry() const override;

private:
    class Geometry;
    class Context;
    std::unique_ptr<Context> m_context;
    std::unique_ptr<TsGiTraitsStore> m_traits;
    std::unique_ptr<Geometry> m_geometry;
    bool m_abort = false;
    bool m_tooDeep = false;
};
