/*
 * Renders one block table record to a PNG file in two passes over its contents. The first pass
 * gathers the extents of the visible entities, from which a plan camera is fitted to the picture;
 * the second draws the block through a Cairo sink onto a surface painted with the configured
 * background. The surface's pixels then go into a GpImage, which is encoded in memory and written
 * last, so an earlier failure returns without touching the file.
 */
#include "host/gs/glint.h"

#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/entity.h"
#include "host/gs/gdiplus.h"
#include "host/gs/palette.h"
#include "host/gs/render.h"
#include "host/pal/fs.h"
#include "host/rx/sysvar.h"

#include <cairo.h>

#include <cmath>
#include <memory>

namespace {

// Turns "RGB:255,128,0" into 0xFF8000. It needs exactly three whole numbers from 0 to 255, with
// blanks around each allowed. On false, rgb may hold a partial value and must not be used.
bool readBackground(std::uint32_t& rgb) {
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    TsString text = vars ? vars->getString(u"*GLINTPREVIEWBGCOLOR") : TsString();
    if (!text.startsWithNoCase(u"RGB:")) return false;
    std::vector<TsString> parts = text.mid(4).split(u',');
    if (parts.size() != 3) return false;
    rgb = 0;
    for (const TsString& p : parts) {
        long long v;
        if (!p.trimmed().toInt(v) || v < 0 || v > 255) return false;
        rgb = rgb << 8 | static_cast<std::uint32_t>(v);
    }
    return true;
}

}  // namespace

Tsro::ErrorStatus tsedMakeBlockPreview(TsDbObjectId blockId, const TsString& pngPath, int width, int height,
                                       double scale) {
    if (blockId.isNull()) return Tsro::eNullObjectId;
    if (blockId.isErased()) return Tsro::eWasErased;
    if (!tsGsBitmapSizeAllowed(width, height) || !(scale > 0 && scale <= 1) || pngPath.isEmpty())
        return Tsro::eInvalidInput;
    std::uint32_t background;
    if (!readBackground(background)) return Tsro::eInvalidInput;
    TsDbObjectPointer<TsDbBlockTableRecord> block(blockId, TsDb::kForRead);
    if (!block) return block.openStatus();

    TsGeExtents3d box;
    bool any = false;
    for (TsDbObjectId id : block->entityIds()) {
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForRead);
        if (!e || !e->visibility()) continue;
        TsGeExtents3d one;
        Tsro::ErrorStatus es = e->getGeomExtents(one);
        // Invalid extents fail the whole preview, since no scale could be fitted to them. An
        // entity with any other failure is merely left out of the box.
        if (es == Tsro::eInvalidExtents) return es;
        if (es != Tsro::eOk) continue;
        box.addExt(one);
        any = true;
    }
    if (!any) return Tsro::eNullExtents;

    double w = box.maxPoint().x - box.minPoint().x, h = box.maxPoint().y - box.minPoint().y;
    double perUnit = 1.0;
    // Pixels per drawing unit. For a 400 by 200 picture, a 10 by 10 block and scale 0.9, min(40,
    // 20) * 0.9 = 18, so the block is drawn 180 pixels high. A box flat in one direction is fitted
    // by the other, which avoids dividing by zero; a single point keeps 1.
    if (w > 1e-10 && h > 1e-10) perUnit = std::min(width / w, height / h) * scale;
    else if (w > 1e-10) perUnit = width / w * scale;
    else if (h > 1e-10) perUnit = height / h * scale;
    TsGsCamera camera;
    // The middle of the box lands on the middle of the picture, so the margin is equal on opposite
    // sides.
    camera.target = box.center();
    camera.scale = perUnit;
    camera.centerX = width / 2.0;
    camera.centerY = height / 2.0;

    std::vector<std::uint32_t> palette(256);
    for (int i = 0; i < 256; ++i) palette[static_cast<size_t>(i)] = tsGsColorIndexRgb(i);
    // Weighted brightness from 0 to 255: grey 0x808080 gives 128 and a black colour 7, grey
    // 0x7F7F7F gives 127 and a white one.
    double luminance = 0.299 * (background >> 16) + 0.587 * ((background >> 8) & 0xFF) + 0.114 * (background & 0xFF);
    palette[7] = luminance > 127.5 ? 0x000000 : 0xFFFFFF;

    // Drawing may throw (an overrule's code): nothing of Cairo's is left behind then.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), &cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return Tsro::eOutOfMemory;
    {
        // The inner scope ends the drawing context before the surface is flushed and its pixels
        // are read.
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
        cairo_set_source_rgb(cr.get(), (background >> 16) / 255.0, ((background >> 8) & 0xFF) / 255.0,
                             (background & 0xFF) / 255.0);
        cairo_paint(cr.get());
        TsGsCairoSink sink(cr.get(), camera, palette, true);
        TsGiWorldDrawImp wd(&sink, blockId.database());
        wd.drawTopLevel(block.get());
    }
    cairo_surface_flush(surface.get());

    GpImage image;
    image.width = width;
    image.height = height;
    image.format = Gdiplus::PixelFormat24bppRGB;
    image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        // Cairo's stride counts bytes and may exceed width * 4, so rows are found through it. The
        // top byte of an RGB24 word is unused and is set to opaque here.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) image.pixels[static_cast<size_t>(y) * width + x] = row[x] | 0xFF000000u;
    }
    // Frees Cairo's copy of the picture before encoding; data is invalid from here on.
    surface.reset();
    std::string png = tsGsEncodePng(image);
    if (png.empty()) return Tsro::eOutOfMemory;
    if (!tsPalWriteFileAtomic(pngPath, png, nullptr, TsPalLinkPolicy::Replace)) return Tsro::eFileAccessErr;
    return Tsro::eOk;
}
