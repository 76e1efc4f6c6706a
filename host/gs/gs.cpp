/*
 * Manages the shared graphics kernel with its devices, views and models, and renders a view into
 * an image with Cairo. The manager lends out one kernel by use count; the kernel creates and
 * deletes views and reports both to its reactors, while a device only refers to the views added to
 * it. A view needs a device before getSnapshot works, because background, palette and edge mode
 * come from there. Reactor lists are copied before callbacks, and each entry is looked up again
 * before its call, since a callback may remove reactors.
 */
#include "host/gs/gs.h"

#include "host/gi/drawable.h"
#include "host/gi/worlddraw.h"
#include "host/gs/palette.h"
#include "host/gs/rasko.h"
#include "host/gs/render.h"

#include <cairo.h>

#include <algorithm>

namespace {

// Takes the first match out of the list and keeps the order of the rest. The item itself is not
// deleted, and the result tells whether it was listed.
template <class T>
bool removeFrom(std::vector<T*>& v, T* item) {
    auto it = std::find(v.begin(), v.end(), item);
    if (it == v.end()) return false;
    v.erase(it);
    return true;
}

}  // namespace

// ---- manager ----

TsGsManager* tsgsGetGsManager(TsGsView*) {
    // One manager for the whole process, whichever view is passed, and never destroyed. The
    // kernel's view and model counts rely on getting the same object.
    static auto* manager = new TsGsManager();
    return manager;
}

TsGsGraphicsKernel* TsGsManager::acquireGraphicsKernel(const TsGsKernelDescriptor& descriptor) {
    // A positive m_failKernels refuses that many requests and counts down to 0; a negative one
    // refuses every request until it is changed.
    if (m_failKernels != 0) {
        if (m_failKernels > 0) --m_failKernels;
        return nullptr;
    }
    // Off-screen rendering is the one requirement that can be met; any other refuses the kernel
    // before the use count changes.
    for (std::uint64_t r : descriptor.requirements())
        if (r != kOffScreenRendering) return nullptr;
    if (!m_kernel) m_kernel.reset(new TsGsGraphicsKernel());
    // Every successful call adds a user, even when the kernel already exists, and so needs its own
    // releaseGraphicsKernel.
    ++m_kernel->m_users;
    return m_kernel.get();
}

void TsGsManager::releaseGraphicsKernel(TsGsGraphicsKernel* kernel) {
    // A pointer that is not the current kernel is ignored, and so is a further release while the
    // count is already 0, as one made from a reactor during the callbacks below.
    if (!kernel || kernel != m_kernel.get() || kernel->m_users <= 0) return;
    if (--kernel->m_users > 0) return;
    // Its reactors let go of what they made with it; then it goes.
    std::vector<TsGsReactor*> reactors = kernel->m_reactors;
    for (TsGsReactor* r : reactors)
        if (kernel->hasReactor(r)) r->gsToBeUnloaded(kernel);
    // Checked again because a reactor may have acquired the kernel during the callbacks; it then
    // stays.
    if (kernel->m_users == 0) m_kernel.reset();
}

void TsGsManager::unloadGraphicsKernels() {
    // Out of the manager first: its users' releases during the callbacks find it gone already.
    std::unique_ptr<TsGsGraphicsKernel> kernel = std::move(m_kernel);
    if (!kernel) return;
    std::vector<TsGsReactor*> reactors = kernel->m_reactors;
    // The local pointer keeps the kernel alive until this function returns, so reactors can still
    // delete their views through it. The use count plays no part here.
    for (TsGsReactor* r : reactors)
        if (kernel->hasReactor(r)) r->gsToBeUnloaded(kernel.get());
}

TsGsDevice* TsGsManager::createTessaroOffScreenDevice(TsGsGraphicsKernel& kernel) {
    // Only the manager's current kernel can get a device; one already unloaded is refused.
    if (&kernel != m_kernel.get()) return nullptr;
    ++m_devices;
    return new TsGsDevice(&kernel);
}

void TsGsManager::destroyDevice(TsGsDevice* device) {
    if (!device) return;
    // Counted down only for a real device, so a null pointer does not upset the balance with
    // createTessaroOffScreenDevice.
    --m_devices;
    delete device;
}

void TsGsManager::destroyModel(TsGsModel* model) {
    if (!model) return;
    --m_models;
    delete model;
}

// ---- kernel ----

TsGsView* TsGsGraphicsKernel::createView() {
    auto* view = new TsGsView(this);
    // Listed before the reactors hear of it, so a reactor may already pass the new view to
    // deleteView.
    m_views.push_back(view);
    ++tsgsGetGsManager()->m_views;
    std::vector<TsGsReactor*> reactors = m_reactors;
    for (TsGsReactor* r : reactors)
        if (hasReactor(r)) r->viewWasCreated(view);
    return view;
}

void TsGsGraphicsKernel::deleteView(TsGsView* view) {
    // Leaving the list first makes a second deleteView of the same view, say from a reactor,
    // return at once. A view of another kernel is refused the same way.
    if (!view || !removeFrom(m_views, view)) return;
    std::vector<TsGsReactor*> reactors = m_reactors;
    // Reactors are told while the view is still whole and attached to its device, so they can take
    // their drawables out of it.
    for (TsGsReactor* r : reactors)
        if (hasReactor(r)) r->viewToBeDestroyed(view);
    if (view->m_device) view->m_device->erase(view);
    --tsgsGetGsManager()->m_views;
    delete view;
}

TsGsModel* TsGsGraphicsKernel::createModel(TsGsModel::RenderType type, TsDbDatabase* db, TsGsOpenDrawableFn open,
                                           TsGsCloseDrawableFn close) {
    // Created as the derived TsGsIntModel, the type getSnapshot looks for when it hands a model to
    // the sink. The kernel keeps no list of models, so the caller must give this one to
    // destroyModel.
    auto* model = new TsGsIntModel();
    model->m_renderType = type;
    model->m_db = db;
    model->m_open = open;
    model->m_close = close;
    model->m_kernel = this;
    ++tsgsGetGsManager()->m_models;
    return model;
}

void TsGsGraphicsKernel::addReactor(TsGsReactor* reactor) {
    // A reactor is listed once however often it is added, so it gets one call per event and one
    // removal is enough.
    if (reactor && !hasReactor(reactor)) m_reactors.push_back(reactor);
}
void TsGsGraphicsKernel::removeReactor(TsGsReactor* reactor) { removeFrom(m_reactors, reactor); }
bool TsGsGraphicsKernel::hasReactor(const TsGsReactor* reactor) const {
    return std::find(m_reactors.begin(), m_reactors.end(), reactor) != m_reactors.end();
}

// ---- device ----

TsGsDevice::~TsGsDevice() {
    // The views outlive the device and are not deleted here. Clearing their pointer keeps
    // ~TsGsView from calling erase on a device that is gone.
    for (TsGsView* v : m_views) v->m_device = nullptr;
}

bool TsGsDevice::add(TsGsView* view) {
    // A view belongs to one device at a time and has to be erased from the old one before it can
    // join another.
    if (!view || view->m_device) return false;
    view->m_device = this;
    m_views.push_back(view);
    return true;
}

bool TsGsDevice::erase(TsGsView* view) {
    if (!view || !removeFrom(m_views, view)) return false;
    view->m_device = nullptr;
    return true;
}

void TsGsDevice::onSize(int width, int height) {
    // Negative sizes are taken as 0.
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    for (TsGsView* v : m_views) v->invalidate();
}

void TsGsDevice::setLogicalPalette(const TsGsColor* palette, int count) {
    // The old palette is always dropped, so a null pointer or a count of 0 returns to the standard
    // colours. Entries past 256 are ignored.
    m_palette.clear();
    for (int i = 0; palette && i < count && i < 256; ++i)
        m_palette.push_back(std::uint32_t(palette[i].m_red) << 16 | std::uint32_t(palette[i].m_green) << 8 |
                            palette[i].m_blue);
}

std::uint32_t TsGsDevice::paletteRgb(int index) const {
    // A short palette is filled up from the standard colours: with 10 entries set, index 9 comes
    // from the palette and index 10 from tsGsColorIndexRgb.
    if (index >= 0 && static_cast<size_t>(index) < m_palette.size()) return m_palette[static_cast<size_t>(index)];
    return tsGsColorIndexRgb(index);
}

void TsGsDevice::update() {
    for (TsGsView* v : m_views) v->update();
}
void TsGsDevice::invalidate() {
    for (TsGsView* v : m_views) v->invalidate();
}

// ---- view ----

TsGsView::~TsGsView() {
    if (m_device) m_device->erase(this);
}

bool TsGsView::add(TsGiDrawable* drawable, TsGsModel* model) {
    // Refusing a null drawable or model here is what lets getSnapshot use both without checking.
    if (!drawable || !model) return false;
    // The drawable alone decides: it cannot be added a second time, even with a different model.
    for (const Shown& s : m_drawables)
        if (s.drawable == drawable) return false;
    m_drawables.push_back({drawable, model});
    invalidate();
    return true;
}

bool TsGsView::erase(TsGiDrawable* drawable) {
    auto it = std::find_if(m_drawables.begin(), m_drawables.end(), [&](const Shown& s) { return s.drawable == drawable; });
    if (it == m_drawables.end()) return false;
    m_drawables.erase(it);
    invalidate();
    return true;
}

void TsGsView::eraseAll() {
    m_drawables.clear();
    invalidate();
}

void TsGsView::setView(const TsGePoint3d& position, const TsGePoint3d& target, const TsGeVector3d& upVector,
                       double fieldWidth, double fieldHeight, Projection projection) {
    m_position = position;
    m_target = target;
    m_up = upVector;
    m_fieldWidth = fieldWidth;
    m_fieldHeight = fieldHeight;
    m_projection = projection;
    invalidate();
}

bool TsGsView::getSnapshot(Rasko::Image& image, const TsGsDCPoint& offset) {
    if (!m_device || !image.isValid()) return false;
    const TsGsColor bg = m_device->getBackgroundColor();
    const std::uint32_t background = 0xFF000000u | std::uint32_t(bg.m_red) << 16 | std::uint32_t(bg.m_green) << 8 | bg.m_blue;
    // Filled before the camera is worked out, so the image holds the plain background even when
    // the view shows nothing.
    for (int y = 0; y < image.height(); ++y) std::fill_n(image.row(y), image.width(), background);

    TsGsCamera camera;
    if (!TsGsCamera::ofView(*this, offset, camera)) return true;  // nothing can be seen: the background
    // The surface works directly on the image's own memory, so what Cairo draws lands in the image
    // without a copy; the image must stay in place until the surface is destroyed.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(image.data(), CAIRO_FORMAT_RGB24, image.width(), image.height(), image.stride());
    cairo_t* cr = cairo_create(surface);
    std::vector<std::uint32_t> palette(256);
    for (int i = 0; i < 256; ++i) palette[static_cast<size_t>(i)] = m_device->paletteRgb(i);
    // A copy, so that drawing code which adds or erases drawables does not disturb this loop.
    std::vector<Shown> shown = m_drawables;
    for (const Shown& s : shown) {
        // Made anew for each drawable because each may come with a different model; the cast
        // yields null for a model that is not a TsGsIntModel.
        TsGsCairoSink sink(cr, camera, palette, !m_device->isPixelExact(), dynamic_cast<const TsGsIntModel*>(s.model));
        TsGiWorldDrawImp wd(&sink, s.model->database());
        // A database object is opened through its model for the drawing, and closed again.
        TsDbObjectId id = s.drawable->id();
        if (!id.isNull() && s.drawable->isPersistent()) {
            TsGiDrawable* opened = s.model->openDrawable(id, true);
            // An object that cannot be opened is left out and the remaining drawables are still
            // drawn.
            if (!opened) continue;
            wd.drawTopLevel(opened);
            s.model->closeDrawable(opened);
        } else {
            wd.drawTopLevel(s.drawable);
        }
    }
    cairo_destroy(cr);
    // Completes any pending drawing into the image's memory before the surface lets go of it.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    update();
    return true;
}
