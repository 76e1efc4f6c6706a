/*
 * Draws the entities of a block into an off-screen view and takes the picture as a bitmap, in
 * several time slices if need be. The context carries everything between the steps:
 * setUpPreviewGsView creates the kernel, device and view, collectPreviewDrawables or
 * fitPreviewView fills and aims the view, and renderPreviewBitmap takes the snapshot.
 * GsDrawableSet remembers where a slice stopped; savePreviewGenerationState copies that set and
 * the picture so far, so that a later context can go on and merge its picture with the earlier
 * one. Saving has to come before cleanUpPreviewGsContext, which frees what the context holds.
 */
#include "tsblock/metadata/gs_preview.h"

#include "host/base/clock.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/oleframe.h"
#include "host/db/text.h"
#include "host/db/viewport.h"
#include "host/gi/draw.h"
#include "host/gs/rasko.h"

#include <cmath>
#include <vector>

namespace {

bool finite(const TsGeVector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const TsGePoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A bitmap's pixels as 32-bit words, rows bottom-up; empty when it cannot be read.
std::vector<std::uint32_t> pixelsOf(HBITMAP bitmap, int& width, int& height) {
    std::vector<std::uint32_t> pixels;
    BITMAP bm{};
    if (!GetObject(bitmap, sizeof bm, &bm)) return pixels;
    width = bm.bmWidth;
    height = bm.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = 32;
    // One word per pixel; rows of 32-bit pixels need no padding, so the buffer is exactly width
    // times height.
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    HDC screen = GetDC(nullptr);
    int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // A partial read is treated like none, so callers need to test only for an empty result.
    if (rows != height) pixels.clear();
    return pixels;
}

// The word holds blue in the lowest byte, then green, then red. The top byte is ignored: on a
// white background both 0x00FFFFFF and 0xFFFFFFFF match.
bool isBackground(std::uint32_t pixel, const TsGsColor& bg) {
    return ((pixel >> 16) & 0xFF) == bg.m_red && ((pixel >> 8) & 0xFF) == bg.m_green && (pixel & 0xFF) == bg.m_blue;
}

// Once the device is released this falls back to the default colour, so blank tests, merging and
// saving belong before the release.
TsGsColor backgroundOf(const BlockPreviewGsContext& c) { return c.device ? c.device->getBackgroundColor() : TsGsColor(); }

// Takes the new picture where it differs from the background, the earlier one elsewhere; the
// result is the earlier bitmap, which the context then holds once.
void mergeWithEarlierBitmap(BlockPreviewGsContext& c) {
    int w = 0, h = 0, ew = 0, eh = 0;
    std::vector<std::uint32_t> now = pixelsOf(c.renderedBitmap, w, h);
    std::vector<std::uint32_t> before = pixelsOf(c.earlierBitmap, ew, eh);
    if (now.empty() || before.empty() || w != ew || h != eh) {
        // A picture of another size cannot be merged: the new one stands alone.
        DeleteObject(c.earlierBitmap);
        c.earlierBitmap = nullptr;
        return;
    }
    const TsGsColor bg = backgroundOf(c);
    // Something drawn now in exactly the background colour counts as background, and the earlier
    // pixel stays there.
    for (size_t i = 0; i < now.size(); ++i)
        if (!isBackground(now[i], bg)) before[i] = now[i];
    BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(nullptr);
    SetDIBits(screen, c.earlierBitmap, 0, static_cast<UINT>(h), before.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // The surviving handle moves to renderedBitmap and earlierBitmap is cleared; otherwise
    // cleanUpPreviewGsContext would delete the same bitmap twice.
    DeleteObject(c.renderedBitmap);
    c.renderedBitmap = c.earlierBitmap;
    c.earlierBitmap = nullptr;
}

}  // namespace

// ---- the drawable set ----

GsDrawableSet::GsDrawableSet(const TsDbObjectIdArray& ids) : m_ids(ids) {}

// Carries over the ids, the slice length, the place to resume and its own copy of the extents.
// Model, text switch and drawn copies are not copied; fitPreviewView sets the first two again.
GsDrawableSet::GsDrawableSet(const GsDrawableSet& other)
    : TsGiDrawable(), m_ids(other.m_ids), m_timeSlice(other.m_timeSlice), m_resumeIndex(other.m_resumeIndex) {
    if (other.m_extents) m_extents = std::make_unique<TsGeExtents3d>(*other.m_extents);
}

GsDrawableSet::~GsDrawableSet() = default;

// Draws the entities in array order, starting where the last slice stopped. The slice is in
// milliseconds and the clock in microseconds: a slice of 50 ends the loop once more than 50,000
// have passed. A slice below 1 sets no limit.
bool GsDrawableSet::subWorldDraw(TsGiWorldDraw* wd) const {
    const std::int64_t started = tsClockMonotonicMicros();
    const int start = m_resumeIndex < 0 ? 0 : m_resumeIndex;
    // Stays at -1 unless the time runs out below, and isPreviewUnfinished takes a negative index
    // as done.
    m_resumeIndex = -1;
    TsGiWorldGeometry* g = wd ? wd->geometry() : nullptr;
    if (!g) return true;
    for (int i = start; i < static_cast<int>(m_ids.size()); ++i) {
        // The test i > start lets at least one entity through per call, so even one slower than
        // the whole slice cannot hold up the progress for good.
        if (m_timeSlice >= 1 && i > start && tsClockMonotonicMicros() - started > std::int64_t(m_timeSlice) * 1000) {
            m_resumeIndex = i;
            return true;
        }
        TsDbObjectPointer<TsDbEntity> entity(m_ids[static_cast<size_t>(i)], TsDb::kForRead);
        if (!entity || TsDbOleFrame::cast(entity.get())) continue;
        const TsDbEntity* drawn = entity.get();
        if (TsDbAttributeDefinition::cast(entity.get())) {
            std::unique_ptr<TsRxObject> copy(entity->clone());
            auto* copied = TsDbEntity::cast(copy.get());
            if (!copied) continue;
            // Released only after the cast succeeded: until then the unique_ptr deletes the clone
            // on the way out, from here on it belongs to m_drawnCopies and outlives this call.
            copy.release();
            m_drawnCopies.emplace_back(copied);
            drawn = copied;
        }
        // Text mode is switched on just around a multiline text and off again right after it, so
        // the entities that follow are not drawn in it. Without a model the cast gives null and
        // nothing is switched.
        auto* intModel = m_textSwitch && TsDbMText::cast(drawn) ? dynamic_cast<TsGsIntModel*>(m_model) : nullptr;
        if (intModel) intModel->setTextMode(true);
        g->draw(drawn);
        if (intModel) intModel->setTextMode(false);
    }
    return true;
}

// ---- the state ----

void TsBlockPreviewGenerationlState::clear() {
    // The state owns its bitmap and its drawable set. Both pointers are nulled, so a second call
    // finds nothing to free; the sizes and times are left as they are.
    if (bitmapSoFar) DeleteObject(bitmapSoFar);
    bitmapSoFar = nullptr;
    delete drawableSet;
    drawableSet = nullptr;
    pending = false;
}

// ---- the context ----

void BlockPreviewGsReactor::gsToBeUnloaded(TsGsGraphicsKernel*) {
    // The release deletes the context's reactor, which is this object, so no member may be touched
    // after the call.
    if (m_context) releasePreviewGsView(*m_context);
}

// Reports no status: a failed step returns early and leaves the later pointers null, which
// fitPreviewView and renderPreviewBitmap test. The old pointers are overwritten without being
// released, so the context must not hold any when it comes here.
void setUpPreviewGsView(BlockPreviewGsContext& c, const TsGsColor* background) {
    c.kernel = nullptr;
    c.device = nullptr;
    c.model = nullptr;
    c.view = nullptr;
    c.reactor = nullptr;
    // A set to be resumed has to be put into the context after this call, or it is lost here.
    c.drawableSet = nullptr;
    TsGsManager* manager = tsgsGetGsManager(nullptr);
    if (!manager) return;
    TsGsKernelDescriptor descriptor;
    descriptor.addRequirement(TsGsManager::kOffScreenRendering);
    c.kernel = manager->acquireGraphicsKernel(descriptor);
    if (!c.kernel) return;
    c.device = manager->createTessaroOffScreenDevice(*c.kernel);
    if (!c.device) return;
    if (c.useBlackForWhite) {
        PALETTEENTRY entries[256] = {};
        UINT n = GetPaletteEntries(GetTsroPaletteHandle(), 0, 256, entries);
        // Entry 7 turns black and keeps its flags. The count is checked because GetPaletteEntries
        // gives 0 on failure.
        if (n > 7) entries[7] = PALETTEENTRY{0, 0, 0, entries[7].peFlags};
        TsGsColor palette[256];
        for (UINT i = 0; i < n; ++i) palette[i] = TsGsColor{entries[i].peRed, entries[i].peGreen, entries[i].peBlue, 255};
        c.device->setLogicalPalette(palette, static_cast<int>(n));
    }
    if (background) c.device->setBackgroundColor(*background);
    c.view = c.kernel->createView();
    if (!c.view) return;
    c.device->setPixelExact(true);
    c.device->add(c.view);
    c.view->setVisualStyle(TsGiVisualStyle(TsGiVisualStyle::k3DWireframe));
    // The reactor keeps the context's address, so the context must stay in place until
    // releasePreviewGsView has removed the reactor.
    c.reactor = new BlockPreviewGsReactor(&c);
    c.kernel->addReactor(c.reactor);
}

Tsro::ErrorStatus collectPreviewDrawables(BlockPreviewGsContext& c, TsDbDatabase* db, TsDbBlockTableRecord* record) {
    if (!record) return Tsro::eInvalidInput;
    std::unique_ptr<TsDbBlockTableRecordIterator> it = record->newIterator(true, true);
    if (!it) return Tsro::eNotApplicable;
    TsDbObjectIdArray ids;
    for (; !it->done(); it->step()) {
        TsDbObjectId id;
        if (it->getEntityId(id) != Tsro::eOk) continue;
        // An entity that cannot be opened is left out and does not fail the preview.
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForRead);
        if (e && e->visibility()) ids.push_back(id);
    }
    if (ids.empty()) return Tsro::eInvalidInput;
    return fitPreviewView(c, db, ids);
}

// Chooses the viewing direction, rebuilds the model, measures the entities and aims the view at
// them. The ids come by value because they are put into draw order in place. When a set is resumed
// its own ids are drawn, and these serve only to find the block.
Tsro::ErrorStatus fitPreviewView(BlockPreviewGsContext& c, TsDbDatabase* db, TsDbObjectIdArray ids) {
    if (ids.empty() || !c.view || !c.kernel) return Tsro::eNoViewForGraphics;
    TsGeVector3d d = TsGeVector3d::kZAxis, u = TsGeVector3d::kYAxis;

    // The draw order of the block the entities belong to. An entity erased meanwhile is still
    // found, as the host finds erased objects.
    {
        TsDbObjectPointer<TsDbEntity> first(ids.front(), TsDb::kForRead);
        if (first.openStatus() == Tsro::eWasErased) first.open(ids.front(), TsDb::kForRead, true);
        TsDbObjectId owner = first ? first->ownerId() : TsDbObjectId();
        first.close();
        if (TsDbObjectPointer<TsDbBlockTableRecord> block(owner, TsDb::kForRead); block) {
            TsDbSortentsTable* sortents = nullptr;
            if (block->getSortentsTable(sortents, TsDb::kForRead, false) == Tsro::eOk && sortents) {
                // The set draws in array order, so this order decides which entity covers another.
                sortents->getRelativeDrawOrder(ids);
                sortents->close();
            }
        }
    }

    // Another drawing is seen as it was saved: along its active view, twisted as it is.
    bool framed = false;
    TsGeMatrix3d frame;  // world to the view's frame (right, up, direction)
    if (db && db != tsdbWorkingDatabase()) {
        TsDbObjectPointer<TsDbViewportTableRecord> active(tsdbActiveViewportId(db), TsDb::kForRead);
        if (active) {
            TsGeVector3d dir = active->viewDirection();
            // A zero or non-finite direction keeps the default along Z, as it could not be
            // normalised.
            if (finite(dir) && dir.length() > 1e-12) d = dir.normal();
            double twist = std::isfinite(active->viewTwist()) ? active->viewTwist() : 0.0;
            TsGePoint2d centre = active->centerPoint();
            TsGePoint3d o = std::isfinite(centre.x) && std::isfinite(centre.y) ? TsGePoint3d(centre.x, centre.y, 0)
                                                                                 : TsGePoint3d();
            // Z crossed with a direction along Z would vanish, so Y takes its place there. For d =
            // (0,0,1) this gives x = (1,0,0) and y = (0,1,0); for a front view with d = (0,-1,0),
            // x = (1,0,0) and y = (0,0,1).
            TsGeVector3d b = std::fabs(d.x) < 1e-8 && std::fabs(d.y) < 1e-8 ? TsGeVector3d::kYAxis : TsGeVector3d::kZAxis;
            TsGeVector3d x = b.crossProduct(d).normal();
            TsGeVector3d y = d.crossProduct(x).normal();
            u = y;
            u.rotateBy(-twist, d);
            TsGeVector3d right = u.crossProduct(d).normal();
            frame = TsGeMatrix3d().setCoordSystem(o, right, u, d).inverse();
            framed = true;
        }
    }
    // Negating both leaves their cross product, the right direction, unchanged. The frame needs no
    // rebuilding either: widths and heights measured along negated axes are the same.
    if (c.flip) {
        d = -d;
        u = -u;
    }

    // Also deletes the last rendered bitmap; earlierBitmap stays for the merge.
    resetPreviewModel(c);
    c.model = c.kernel->createModel(TsGsModel::kMain, db, &openDrawableForPreview, &closeDrawableForPreview);
    if (!c.model) return Tsro::eNoViewForGraphics;

    // A resumed set keeps its ids and the index it stopped at; a new set starts from the first
    // entity.
    if (!c.resuming || !c.drawableSet) {
        if (c.drawableSet) {
            c.view->erase(c.drawableSet);
            delete c.drawableSet;
        }
        c.drawableSet = new GsDrawableSet(ids);
    }
    c.drawableSet->setTimeSlice(c.timeSlice);
    c.drawableSet->setModel(c.model);
    c.drawableSet->setTextSwitch(c.textSwitch);

    TsGeExtents3d box;
    bool failed = false;
    // A resumed set brings its extents along, so each slice is framed alike and the pictures line
    // up pixel by pixel when merged.
    if (const TsGeExtents3d* cached = c.drawableSet->cachedExtents()) {
        box = *cached;
    } else {
        for (TsDbObjectId id : c.drawableSet->ids()) {
            TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForRead);
            if (!e) continue;
            TsGeExtents3d one;
            Tsro::ErrorStatus es = e->getGeomExtents(one);
            // This one status gives up the whole fit; any other error only leaves the entity out
            // of the box.
            if (es == Tsro::eInvalidExtents) {
                failed = true;
                break;
            }
            if (es == Tsro::eOk) box.addExt(one);
        }
        c.drawableSet->setCachedExtents(box);
    }
    if (failed || !box.isValid()) {
        resetPreviewModel(c);
        return Tsro::eNoViewForGraphics;
    }

    // Width and height must be measured along the view's axes, so the box goes into that frame and
    // its centre back into world coordinates. Without a frame the world's X and Y serve directly.
    TsGeExtents3d seen = box;
    if (framed) seen.transformBy(frame);
    TsGePoint3d mid = seen.center();
    TsGePoint3d centre = framed ? TsGePoint3d(mid).transformBy(frame.inverse()) : mid;
    double r = (seen.maxPoint() - mid).length();
    double w = seen.maxPoint().x - seen.minPoint().x, h = seen.maxPoint().y - seen.minPoint().y;
    if (!std::isfinite(r) || !std::isfinite(w) || !std::isfinite(h) || !finite(centre)) {
        resetPreviewModel(c);
        return Tsro::eNoViewForGraphics;
    }
    if (!(r > 0)) r = 1.0;  // a single point: still a view with a direction
    if (w < 1e-10) w = h > 1e-10 ? h : 5.0;
    if (h < 1e-10) h = w > 1e-10 ? w : 5.0;

    if (!c.view->add(c.drawableSet, c.model)) {
        resetPreviewModel(c);
        return Tsro::eNoViewForGraphics;
    }
    // The eye stands half the box's diagonal away from the centre, and the field is a tenth larger
    // than the box. A flat box of 10 by 4 gives a distance of about 5.39 and a field of 11 by 4.4.
    c.view->setView(centre + d * r, centre, u, 1.1 * w, 1.1 * h, TsGsView::kParallel);
    return Tsro::eOk;
}

Tsro::ErrorStatus renderPreviewBitmap(BlockPreviewGsContext& c) {
    if (!c.device || !c.view) return Tsro::eInvalidInput;
    // Device, viewport and image must have the same size for the snapshot to fill the image.
    c.device->onSize(c.width, c.height);
    c.view->setViewport(TsGsDCRect{0, 0, c.width, c.height});
    Rasko::Image image(c.width, c.height, Rasko::RgbModel());
    if (!image.isValid()) return Tsro::eInvalidInput;  // a size no bitmap takes
    c.view->getSnapshot(image, TsGsDCPoint{0, 0});
    void* packed = getMvIntImgServices()->convertToPackedDib(image);
    if (!packed) return Tsro::eInvalidInput;
    auto* header = static_cast<const BITMAPINFOHEADER*>(packed);
    HDC screen = GetDC(nullptr);
    if (c.renderedBitmap) DeleteObject(c.renderedBitmap);
    // The pixels are taken to begin right behind the header, which holds as long as the packed
    // bitmap has no colour table. CBM_INIT copies them, so the packed memory can be freed
    // afterwards.
    c.renderedBitmap = CreateDIBitmap(screen, header, CBM_INIT, static_cast<const unsigned char*>(packed) + sizeof *header,
                                      static_cast<const BITMAPINFO*>(packed), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    getMvIntImgServices()->freePackedDib(packed);
    if (!c.renderedBitmap) return Tsro::eInvalidInput;
    if (c.earlierBitmap) mergeWithEarlierBitmap(c);
    return Tsro::eOk;
}

// No bitmap counts as blank, and so does one whose pixels cannot be read, since the loop then has
// nothing to look at.
bool isPreviewBitmapBlank(const BlockPreviewGsContext& c) {
    if (!c.renderedBitmap) return true;
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels = pixelsOf(c.renderedBitmap, w, h);
    const TsGsColor bg = backgroundOf(c);
    for (std::uint32_t p : pixels)
        if (!isBackground(p, bg)) return false;
    return true;
}

// The caller owns the copy. The source must not be selected into another device context, as a
// bitmap can be in only one at a time.
HBITMAP copyBitmap(HBITMAP bitmap) {
    if (!bitmap) return nullptr;
    BITMAP bm{};
    if (!GetObject(bitmap, sizeof bm, &bm)) return nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP copy = CreateCompatibleBitmap(screen, bm.bmWidth, bm.bmHeight);
    if (copy) {
        HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
        HGDIOBJ oldFrom = SelectObject(from, bitmap), oldTo = SelectObject(to, copy);
        BitBlt(to, 0, 0, bm.bmWidth, bm.bmHeight, from, 0, 0, SRCCOPY);
        // The old objects go back first, so that neither bitmap is still selected when its device
        // context is deleted.
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
    }
    ReleaseDC(nullptr, screen);
    return copy;
}

// Work is left when the set stopped midway and the time cap is not reached. With a cap of 1000 and
// 1000 elapsed the preview is final, however many entities remain.
bool isPreviewUnfinished(const BlockPreviewGsContext& c) {
    if (!c.drawableSet) return c.resuming;
    return c.elapsed < c.timeCap && c.drawableSet->resumeIndex() >= 0;
}

// Bitmap and drawable set are copied, so the context can be cleaned up without harming the state.
// The state's old set is deleted before the copy is made and must therefore not be the context's
// own.
void savePreviewGenerationState(BlockPreviewGsContext& c, TsBlockPreviewGenerationlState* state) {
    if (!state) return;
    state->window = c.window;
    state->keepView = c.keepView;
    state->flip = c.flip;
    state->width = c.width;
    state->height = c.height;
    state->useBlackForWhite = c.useBlackForWhite;
    state->background = backgroundOf(c);
    if (state->bitmapSoFar) DeleteObject(state->bitmapSoFar);
    state->bitmapSoFar = copyBitmap(c.renderedBitmap);
    state->pending = isPreviewUnfinished(c);
    delete state->drawableSet;
    state->drawableSet = c.drawableSet ? new GsDrawableSet(*c.drawableSet) : nullptr;
    // The next slice is a tenth shorter, but at least 50: 100 gives 90, 57 gives 51, and 56 gives
    // 504, below 510, hence 50.
    state->nextSlice = 9 * c.timeSlice >= 510 ? 9 * c.timeSlice / 10 : 50;
    state->cap = c.timeCap;
    // Adds the slice granted, not the time measured.
    state->elapsed = c.elapsed + c.timeSlice;
}

// The view is emptied before the model its drawables were added with is destroyed. The drawable
// set itself stays alive.
void resetPreviewModel(BlockPreviewGsContext& c) {
    if (c.view) c.view->eraseAll();
    if (c.model) tsgsGetGsManager()->destroyModel(c.model);
    c.model = nullptr;
    if (c.renderedBitmap) DeleteObject(c.renderedBitmap);
    c.renderedBitmap = nullptr;
}

// Takes down in the order of use: the kernel goes last because it deletes the view and removes the
// reactor. Each pointer is nulled, so cleanUpPreviewGsContext can still run after the reactor has
// come here first. Bitmaps and drawable set are kept.
void releasePreviewGsView(BlockPreviewGsContext& c) {
    TsGsManager* manager = tsgsGetGsManager();
    if (c.view) {
        c.view->eraseAll();
        if (c.device) c.device->erase(c.view);
        if (c.kernel) c.kernel->deleteView(c.view);
        c.view = nullptr;
    }
    if (c.reactor) {
        if (c.kernel) c.kernel->removeReactor(c.reactor);
        delete c.reactor;
        c.reactor = nullptr;
    }
    if (c.model) manager->destroyModel(c.model);
    c.model = nullptr;
    if (c.device) manager->destroyDevice(c.device);
    c.device = nullptr;
    if (c.kernel) manager->releaseGraphicsKernel(c.kernel);
    c.kernel = nullptr;
}

void cleanUpPreviewGsContext(BlockPreviewGsContext& c) {
    if (c.view && c.drawableSet) c.view->erase(c.drawableSet);
    releasePreviewGsView(c);
    if (c.renderedBitmap) DeleteObject(c.renderedBitmap);
    if (c.earlierBitmap) DeleteObject(c.earlierBitmap);
    c.renderedBitmap = c.earlierBitmap = nullptr;
    // Deleted only after view and model are gone, as both may refer to the set until then.
    delete c.drawableSet;
    c.drawableSet = nullptr;
}

// The object stays open when it is returned; closeDrawableForPreview is the counterpart that
// closes it.
TsGiDrawable* openDrawableForPreview(TsDbObjectId id, bool validate) {
    if (validate && !id.isValid()) return nullptr;
    TsDbObject* obj = nullptr;
    if (tsdbOpenObject(obj, id, TsDb::kForNotify) != Tsro::eOk) return nullptr;
    return obj;
}

void closeDrawableForPreview(TsGiDrawable* drawable) {
    // A drawable that is no database object casts to null and is left alone.
    if (auto* obj = TsDbObject::cast(drawable)) obj->close();
}
