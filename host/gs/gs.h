#pragma once
// The graphics system: a manager hands out graphics kernels; a kernel makes views and models; the
// manager makes off-screen devices. A view shows drawables, each with the model it opens database
// objects through, as seen by its camera (position, target, up vector, field). Nothing is drawn
// when a view or device is updated: the picture is made when a view's snapshot is taken, so each
// snapshot runs every drawable's world draw exactly once.
//
// The device's raster follows the camera: columns run along (target - position) x up, rows down
// the up vector. Looking along +Z with the up vector -Y therefore shows +X to the right and +Y
// upwards; the preview code of the module hands its views that negated direction and up vector.
// Snapshots are drawn pixel-exact (each pixel the background or a drawable's colour) unless a
// device asks otherwise; texts are drawn in a fixed-pitch font; entities on layers that are off or
// frozen do not show; colours by layer and by block are resolved as the drawing says.

#include "host/db/objectid.h"
#include "host/ge/vector.h"
#include "host/gs/bitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

class TsDbDatabase;
class TsGiDrawable;
class TsGsDevice;
class TsGsGraphicsKernel;
class TsGsModel;
class TsGsView;

namespace Rasko {
class Image;
}

// A colour of the graphics system: red, green, blue and a filler byte.
struct TsGsColor {
    std::uint8_t m_red = 0, m_green = 0, m_blue = 0, m_filler = 0;
    bool sameRgb(const TsGsColor& o) const { return m_red == o.m_red && m_green == o.m_green && m_blue == o.m_blue; }
};

struct TsGsDCPoint {
    int x = 0, y = 0;
};
struct TsGsDCRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // pixels; right and bottom excluded
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// The visual styles a view can be given.
class TsGiVisualStyle {
public:
    enum Type : int {
        kFlat = 0,
        kFlatWithEdges = 1,
        kGouraud = 2,
        kGouraudWithEdges = 3,
        k2DWireframe = 4,
        k3DWireframe = 5,
        kHidden = 6,
    };
    TsGiVisualStyle() = default;
    explicit TsGiVisualStyle(Type type) : m_type(type) {}
    Type type() const { return m_type; }

private:
    Type m_type = k2DWireframe;
};

// What a caller asks of a kernel: the capabilities it must offer.
class TsGsKernelDescriptor {
public:
    void addRequirement(std::uint64_t capability) { m_requirements.push_back(capability); }
    const std::vector<std::uint64_t>& requirements() const { return m_requirements; }

private:
    std::vector<std::uint64_t> m_requirements;
};

// Told what happens to a kernel's views and to the kernel itself.
class TsGsReactor {
public:
    virtual ~TsGsReactor() = default;
    virtual void viewWasCreated(TsGsView* view) { (void)view; }
    virtual void viewToBeDestroyed(TsGsView* view) { (void)view; }
    // The kernel goes away (its last user released it, or the graphics system shuts down): what was
    // made with it must be let go now.
    virtual void gsToBeUnloaded(TsGsGraphicsKernel* kernel) { (void)kernel; }
};

// Opens a database object as the drawable a model shows, and closes it again.
using TsGsOpenDrawableFn = TsGiDrawable* (*)(TsDbObjectId id, bool validate);
using TsGsCloseDrawableFn = void (*)(TsGiDrawable* drawable);

class TsGsModel {
public:
    enum RenderType : int { kMain = 0, kSprite = 1, kDirect = 2, kHighlight = 3 };
    virtual ~TsGsModel() = default;
    RenderType renderType() const { return m_renderType; }
    TsDbDatabase* database() const { return m_db; }
    TsGiDrawable* openDrawable(TsDbObjectId id, bool validate) const { return m_open ? m_open(id, validate) : nullptr; }
    void closeDrawable(TsGiDrawable* d) const {
        if (m_close && d) m_close(d);
    }
    TsGsGraphicsKernel* kernel() const { return m_kernel; }

protected:
    friend class TsGsGraphicsKernel;
    TsGsModel() = default;
    RenderType m_renderType = kMain;
    TsDbDatabase* m_db = nullptr;
    TsGsOpenDrawableFn m_open = nullptr;
    TsGsCloseDrawableFn m_close = nullptr;
    TsGsGraphicsKernel* m_kernel = nullptr;
};

// The host's own model. Its text mode, switched on around multiline texts, reads their formatting
// codes instead of showing them.
class TsGsIntModel : public TsGsModel {
public:
    void setTextMode(bool on) { m_textMode += on ? 1 : -1; }
    bool textMode() const { return m_textMode > 0; }

private:
    int m_textMode = 0;
};

class TsGsView {
public:
    enum Projection : int { kParallel = 0, kPerspective = 1 };
    ~TsGsView();

    // False when the drawable is null, has no model, or is shown already.
    bool add(TsGiDrawable* drawable, TsGsModel* model);
    bool erase(TsGiDrawable* drawable);
    void eraseAll();
    size_t drawableCount() const { return m_drawables.size(); }

    // The part of the device the view covers, in pixels.
    void setViewport(const TsGsDCRect& rect) { m_viewport = rect; }
    const TsGsDCRect& viewport() const { return m_viewport; }
    void setView(const TsGePoint3d& position, const TsGePoint3d& target, const TsGeVector3d& upVector,
                 double fieldWidth, double fieldHeight, Projection projection = kParallel);
    const TsGePoint3d& position() const { return m_position; }
    const TsGePoint3d& target() const { return m_target; }
    const TsGeVector3d& upVector() const { return m_up; }
    double fieldWidth() const { return m_fieldWidth; }
    double fieldHeight() const { return m_fieldHeight; }
    Projection projection() const { return m_projection; }
    void setVisualStyle(const TsGiVisualStyle& style) { m_style = style; }
    const TsGiVisualStyle& visualStyle() const { return m_style; }

    // Marks the view for a new picture; nothing is drawn until the snapshot.
    void update() { m_valid = true; }
    void invalidate() { m_valid = false; }
    bool isValid() const { return m_valid; }
    TsGsDevice* device() const { return m_device; }
    TsGsGraphicsKernel* kernel() const { return m_kernel; }

    // Draws the view into the image: its background, then every drawable once, through a world
    // draw, as the camera sees it. The image's pixel (0, 0) is the device's pixel at offset.
    // False when there is no device or the image holds no pixels.
    bool getSnapshot(Rasko::Image& image, const TsGsDCPoint& offset);

private:
    friend class TsGsGraphicsKernel;
    friend class TsGsDevice;
    explicit TsGsView(TsGsGraphicsKernel* kernel) : m_kernel(kernel) {}
    struct Shown {
        TsGiDrawable* drawable;
        TsGsModel* model;
    };
    TsGsGraphicsKernel* m_kernel;
    TsGsDevice* m_device = nullptr;
    std::vector<Shown> m_drawables;
    TsGsDCRect m_viewport;
    TsGePoint3d m_position{0, 0, 1}, m_target;
    TsGeVector3d m_up = TsGeVector3d::kYAxis;
    double m_fieldWidth = 1.0, m_fieldHeight = 1.0;
    Projection m_projection = kParallel;
    TsGiVisualStyle m_style;
    bool m_valid = false;
};

class TsGsDevice {
public:
    ~TsGsDevice();
    bool add(TsGsView* view);
    bool erase(TsGsView* view);
    size_t viewCount() const { return m_views.size(); }
    void onSize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    void setBackgroundColor(const TsGsColor& color) { m_background = color; }
    TsGsColor getBackgroundColor() const { return m_background; }
    // The colours of the drawing colour indexes for this device (up to 256 entries); without one
    // the host's palette.
    void setLogicalPalette(const TsGsColor* palette, int count);
    // 0xRRGGBB of a colour index.
    std::uint32_t paletteRgb(int index) const;
    // Pixel-exact drawing (no blending at edges); off, edges are smoothed.
    void setPixelExact(bool on) { m_pixelExact = on; }
    bool isPixelExact() const { return m_pixelExact; }
    void update();
    void invalidate();
    TsGsGraphicsKernel* kernel() const { return m_kernel; }

private:
    friend class TsGsManager;
    explicit TsGsDevice(TsGsGraphicsKernel* kernel) : m_kernel(kernel) {}
    TsGsGraphicsKernel* m_kernel;
    std::vector<TsGsView*> m_views;
    int m_width = 1, m_height = 1;
    TsGsColor m_background;
    std::vector<std::uint32_t> m_palette;
    bool m_pixelExact = false;
};

class TsGsGraphicsKernel {
public:
    TsGsView* createView();
    // Takes the view off its device first.
    void deleteView(TsGsView* view);
    // A model of the host's own kind (TsGsIntModel) for the database; the manager destroys it.
    TsGsModel* createModel(TsGsModel::RenderType type, TsDbDatabase* db, TsGsOpenDrawableFn open,
                           TsGsCloseDrawableFn close);
    void addReactor(TsGsReactor* reactor);
    void removeReactor(TsGsReactor* reactor);
    bool hasReactor(const TsGsReactor* reactor) const;
    int users() const { return m_users; }

private:
    friend class TsGsManager;
    TsGsGraphicsKernel() = default;
    int m_users = 0;
    std::vector<TsGsReactor*> m_reactors;
    std::vector<TsGsView*> m_views;
};

class TsGsManager {
public:
    // The one capability of this host's kernel: rendering into off-screen devices.
    static constexpr std::uint64_t kOffScreenRendering = 0x1ebb363d22550aaaULL;

    // A kernel offering every requirement, shared by its users; null when none does (or a
    // failure was injected).
    TsGsGraphicsKernel* acquireGraphicsKernel(const TsGsKernelDescriptor& descriptor);
    // When its last user releases it, the kernel's reactors hear it go and it is deleted.
    void releaseGraphicsKernel(TsGsGraphicsKernel* kernel);
    // The graphics system shuts down: the kernel's reactors hear it go, whoever still uses it, and
    // must let go of what they made with it; then it is deleted.
    void unloadGraphicsKernels();
    TsGsDevice* createTessaroOffScreenDevice(TsGsGraphicsKernel& kernel);
    // Takes the device's views off it first.
    void destroyDevice(TsGsDevice* device);
    void destroyModel(TsGsModel* model);

    // Seam for tests: the next count acquisitions fail (-1: every one until cleared with 0).
    void failKernelAcquisitions(int count) { m_failKernels = count; }
    // What exists now, for tests that look for leaks.
    int liveKernels() const { return m_kernel ? 1 : 0; }
    int liveDevices() const { return m_devices; }
    int liveViews() const { return m_views; }
    int liveModels() const { return m_models; }

private:
    friend class TsGsGraphicsKernel;
    friend class TsGsDevice;
    friend class TsGsView;
    std::unique_ptr<TsGsGraphicsKernel> m_kernel;
    int m_failKernels = 0;
    int m_devices = 0, m_views = 0, m_models = 0;
};

// The graphics system's manager (for a view: the one that shows it; this host has one).
TsGsManager* tsgsGetGsManager(TsGsView* view = nullptr);
