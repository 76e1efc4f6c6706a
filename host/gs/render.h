#pragma once
// Draws what a world draw produces onto a Cairo surface as a camera sees it: curves stroked one
// pixel wide, filled outlines filled, points as one pixel, texts in a fixed-pitch font (a text
// less than two pixels high as its base line). Colours are resolved from the traits: by layer
// (the layer's colour index), by block (the enclosing drawable's colour), an index of the palette
// or a true colour; what lies on layer 0 inside a block takes the block's layer. Nothing on a
// frozen layer, or inside a drawable on one, shows; nothing on a layer that is off shows.

#include "host/gi/worlddraw.h"
#include "host/gs/gs.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

typedef struct _cairo cairo_t;  // Cairo's drawing context

// The raster as seen in the world: the pixel of a point is centre + (p - target) projected on
// the unit vectors right and down, times the scale.
struct TsGsCamera {
    TsGePoint3d target;
    TsGeVector3d right = TsGeVector3d::kXAxis;
    TsGeVector3d down = -TsGeVector3d::kYAxis;
    double scale = 1.0;  // pixels per drawing unit
    double centerX = 0.0, centerY = 0.0;

    TsGePoint2d toPixel(const TsGePoint3d& p) const;
    // A view's camera: columns along (target - position) x up, rows down the up vector, the field
    // fitted into the viewport (its centre on the target), the image starting at offset. False
    // when the view gives no direction or no field.
    static bool ofView(const TsGsView& view, const TsGsDCPoint& offset, TsGsCamera& camera);
};

class TsGsCairoSink : public TsGiGeometrySink {
public:
    // palette: 0xRRGGBB of the 256 colour indexes. textModel: the model whose text mode reads
    // formatting codes, or null.
    TsGsCairoSink(cairo_t* cr, const TsGsCamera& camera, std::vector<std::uint32_t> palette, bool antialias,
                  const TsGsIntModel* textModel = nullptr);
    // Strokes what is still gathered.
    ~TsGsCairoSink() override;
    TsGsCairoSink(const TsGsCairoSink&) = delete;
    TsGsCairoSink& operator=(const TsGsCairoSink&) = delete;

    void geometry(const TsGeEntity3d& geometry, const TsGiSubEntityTraits& traits, bool filled) override;
    void text(const TsGePoint3dArray& box, const TsString& text, const TsGiTextStyle& style,
              const TsGiSubEntityTraits& traits) override;
    void beginDrawable(const TsGiDrawable& drawable, const TsGiSubEntityTraits& traits) override;
    void endDrawable() override;

    // The colour a primitive with these traits gets now, or false when it does not show.
    bool shownColor(const TsGiSubEntityTraits& traits, std::uint32_t& rgb);

private:
    struct Layer {
        bool off = false, frozen = false;
        short color = 7;
        bool isZero = false;
    };
    struct Level {
        TsDbObjectId rawLayer, layer;
        TsCmEntityColor rawColor;
        std::uint32_t rgb = 0;
        bool frozen = false;
    };
    const Layer& layer(TsDbObjectId id);
    TsDbObjectId effectiveLayer(TsDbObjectId id, const Level& parent);
    std::uint32_t resolve(const TsCmEntityColor& color, TsDbObjectId layer, const Level& parent);
    const Level& parentOfCurrent() const;
    TsGePoint2d pixel(const TsGePoint3d& p) const;
    void setColor(std::uint32_t rgb);
    // Adds the points' path (to a new one when fresh).
    void path(const TsGePoint3dArray& points, bool close, bool fresh);
    void flushStrokes();

    cairo_t* m_cr;
    TsGsCamera m_camera;
    std::vector<std::uint32_t> m_palette;
    bool m_antialias;
    const TsGsIntModel* m_textModel;
    std::vector<Level> m_levels;
    std::unordered_map<TsDbObjectId, Layer> m_layers;
    double m_glyphAdvance = 0.0, m_glyphCap = 0.0;
    bool m_strokesPending = false;
    std::uint32_t m_strokesRgb = 0;
};

// A multiline text's formatting codes read: paragraph breaks and hard spaces become blanks,
// grouping braces and codes with their arguments go, escaped characters stay.
TsString tsGsPlainText(const TsString& formatted);
