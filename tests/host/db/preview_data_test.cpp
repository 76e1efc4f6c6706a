// What previews ask of a drawing: the boxes of entities, the saved view, lights, embedded objects'
// frames, the draw order of some entities, and the stored picture.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/dictionary.h"
#include "host/db/light.h"
#include "host/db/oleframe.h"
#include "host/db/text.h"
#include "host/db/dxf/dxffile.h"
#include "host/db/thumbnail.h"
#include "host/db/viewport.h"
#include "host/gi/worlddraw.h"
#include "tests/host/gi/gi_test_util.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Checks what a preview takes from a drawing: boxes of entities, the active view, lights, an
// embedded object's frame, draw order, free-standing copies and the stored picture. Tests on this
// fixture share a database and a builder that adds entities to it, and open the results by id.
// What gets drawn is caught by a sink as lines of text. The stored-picture tests do without the
// fixture: they put bitmaps together byte by byte, damage some, and check which ones decode. The
// bitmap handles they receive are theirs to delete.
class PreviewData : public ::testing::Test {
protected:
    // Declared before the builder, which takes its address, so it is also destroyed after the
    // builder.
    TsDbDatabase db;
    TsDbDrawingBuilder build{&db};

    Tsro::ErrorStatus extentsOf(TsDbObjectId id, TsGeExtents3d& box) {
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForRead);
        EXPECT_TRUE(e);
        // A failed open yields a status that no case in the table of boxes expects, so it cannot
        // pass for a real result.
        return e ? e->getGeomExtents(box) : Tsro::eInvalidInput;
    }
};

// Gives the minimum and maximum corners in the sink's point format, so boxes are compared as text
// with three decimals.
std::string box(const TsGeExtents3d& e) {
    return TsTestGeometrySink::pt(e.minPoint()) + " " + TsTestGeometrySink::pt(e.maxPoint());
}

}  // namespace

TEST_F(PreviewData, EveryEntityHasTheBoxOfWhatItDraws) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    TsDbObjectId block = build.block(u"Square");
    build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(2, 0, 0), block);
    build.line(TsGePoint3d(2, 0, 0), TsGePoint3d(2, 2, 0), block);
    auto* hidden = new TsDbLine(TsGePoint3d(-5, -5, 0), TsGePoint3d(-4, -4, 0));
    // Visibility governs drawing, not size: the table expects the full box for this line.
    hidden->setVisibility(false);
    // The corners are given as upper left and lower right. The box sorts them into the minimum (1,
    // 2) and the maximum (4, 5).
    auto* ole = new TsDbOle2Frame(TsGePoint3d(1, 5, 0), TsGePoint3d(4, 2, 0));
    // The entities are added while the table is initialised. The square's lines span 2 by 2, so
    // scaled by 3 and placed at x = 10 they reach (16, 6). The quarter arc has the box of its own
    // sweep, not of the full circle. Entities with nothing to measure report eNullExtents, those
    // with a NaN or infinite coordinate eInvalidExtents.
    struct Case {
        const char* what;
        TsDbObjectId id;
        Tsro::ErrorStatus status;
        const char* box;
    } cases[] = {
        {"a line", build.line(TsGePoint3d(1, 2, 0), TsGePoint3d(-3, 4, 1)), Tsro::eOk, "-3.000,2.000,0.000 1.000,4.000,1.000"},
        {"a circle", build.circle(TsGePoint3d(5, 5, 0), 2), Tsro::eOk, "3.000,3.000,0.000 7.000,7.000,0.000"},
        {"an arc", build.add(new TsDbArc(TsGePoint3d(0, 0, 0), TsGeVector3d::kZAxis, 1, 0, 1.5707963267948966)), Tsro::eOk,
         "0.000,0.000,0.000 1.000,1.000,0.000"},
        {"a point", build.add(new TsDbPoint(TsGePoint3d(7, 8, 9))), Tsro::eOk, "7.000,8.000,9.000 7.000,8.000,9.000"},
        {"a text", build.text(TsGePoint3d(0, 0, 0), u"AB", 7), Tsro::eOk, "0.000,0.000,0.000 12.000,7.000,0.000"},
        {"a reference scaled by 3", build.reference(u"Square", TsGePoint3d(10, 0, 0), TsDbObjectId(), {}, 3.0), Tsro::eOk,
         "10.000,0.000,0.000 16.000,6.000,0.000"},
        {"an invisible line", build.add(hidden), Tsro::eOk, "-5.000,-5.000,0.000 -4.000,-4.000,0.000"},
        {"an embedded object", build.add(ole), Tsro::eOk, "1.000,2.000,0.000 4.000,5.000,0.000"},
        {"an empty text", build.text(TsGePoint3d(0, 0, 0), u"", 1), Tsro::eNullExtents, ""},
        {"a light", build.add(new TsDbLight(TsDbLight::kSpot)), Tsro::eNullExtents, ""},
        {"a line to nowhere", build.line(TsGePoint3d(0, 0, 0), TsGePoint3d(nan, 1, 0)), Tsro::eInvalidExtents, ""},
        {"a line to infinity", build.line(TsGePoint3d(inf, 0, 0), TsGePoint3d(1, 1, 0)), Tsro::eInvalidExtents, ""},
        {"a circle of no size", build.add(new TsDbCircle(TsGePoint3d(nan, 0, 0), TsGeVector3d::kZAxis, 1)),
         Tsro::eInvalidExtents, ""},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.id.isNull()) << c.what;
        // A new box for each case, so that isValid cannot answer for an earlier one.
        TsGeExtents3d e;
        EXPECT_EQ(extentsOf(c.id, e), c.status) << c.what;
        if (c.status == Tsro::eOk) EXPECT_EQ(box(e), c.box) << c.what;
        else EXPECT_FALSE(e.isValid()) << c.what;
    }
}

TEST_F(PreviewData, ANewDrawingHasAnActiveViewInPlanAndTwoDimensionalWireframe) {
    TsDbObjectId id = tsdbActiveViewportId(&db);
    ASSERT_FALSE(id.isNull());
    TsDbObjectPointer<TsDbViewportTableRecord> vp(id, TsDb::kForWrite);
    ASSERT_TRUE(vp);
    EXPECT_EQ(vp->getName(), TsString(u"*ACTIVE"));
    EXPECT_EQ(vp->viewDirection(), TsGeVector3d::kZAxis);
    EXPECT_EQ(vp->viewTwist(), 0.0);
    EXPECT_EQ(vp->visualStyle(), TsString(u"2dWireframe"));
    vp->setViewDirection(TsGeVector3d(1, 1, 1));
    vp->setViewTwist(0.5);
    vp->setCenterPoint(TsGePoint2d(3, 4));
    // Closed before the record is opened again, so the values below come from the database and not
    // from this open pointer.
    vp.close();
    TsDbObjectPointer<TsDbViewportTableRecord> again(tsdbActiveViewportId(&db), TsDb::kForRead);
    // The direction is kept as given, not brought to unit length.
    EXPECT_EQ(again->viewDirection(), TsGeVector3d(1, 1, 1));
    EXPECT_EQ(again->centerPoint().x, 3.0);
    // Every drawing keeps its view record: purging never offers it.
    TsDbObjectIdArray ids{id, db.viewportTableId()};
    // purge takes out of the array the ids that must stay. Both the record and its table are
    // dropped, so nothing is left to erase.
    db.purge(ids);
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(tsdbActiveViewportId(nullptr).isNull());
}

TEST_F(PreviewData, TheLightServiceFindsEachKindOfLightInTheLayouts) {
    // A null space id means model space. The light is created on the heap and handed to the
    // database by the builder.
    auto light = [&](TsDbLight::LightType type, const TsString& web, TsDbObjectId space) {
        auto* l = new TsDbLight(type);
        l->setWebFile(web);
        return build.add(l, space);
    };
    TsDbObjectId distant = light(TsDbLight::kDistant, u"", TsDbObjectId());
    TsDbObjectId point = light(TsDbLight::kPoint, u"", TsDbObjectId());
    TsDbObjectId spot = light(TsDbLight::kSpot, u"", TsDbObjectId());
    // A spot light with a web file counts as a web light, as the table of kinds below expects. It
    // lies in paper space, to show that layouts are searched as well as model space.
    TsDbObjectId web = light(TsDbLight::kSpot, u"lamp.ies", db.paperSpaceId());
    // Lies in a block definition that is no layout, so it must be missing from the result.
    TsDbObjectId inBlock = light(TsDbLight::kPoint, u"", build.block(u"Lamp"));
    TsDbObjectId erased = light(TsDbLight::kPoint, u"", TsDbObjectId());
    {
        TsDbObjectPointer<TsDbLight> l(erased, TsDb::kForWrite);
        l->erase();
    }
    build.line(TsGePoint3d(), TsGePoint3d(1, 1, 0));
    TsDbObjectIdArray ids;
    ASSERT_EQ(TsLightServiceManager::getLightIds(&db, ids, false), Tsro::eOk);
    // The ids come in the order the lights were added. The light in the block, the erased one and
    // the plain line are left out.
    EXPECT_EQ(ids, (TsDbObjectIdArray{distant, point, spot, web}));
    (void)inBlock;
    struct {
        TsDbObjectId id;
        TsGiDrawable::DrawableType type;
    } kinds[] = {{distant, TsGiDrawable::kDistantLight}, {point, TsGiDrawable::kPointLight},
                 {spot, TsGiDrawable::kSpotLight}, {web, TsGiDrawable::kWebLight}};
    for (auto& k : kinds) {
        TsDbObjectPointer<TsDbLight> l(k.id, TsDb::kForRead);
        EXPECT_EQ(l->drawableType(), k.type);
    }
    EXPECT_EQ(TsDbLine().drawableType(), TsGiDrawable::kGeometry);
    EXPECT_EQ(TsLightServiceManager::getLightIds(nullptr, ids, false), Tsro::eNullDatabase);
    // The array still held four ids from the call before, so a failing call must clear it.
    EXPECT_TRUE(ids.empty());
    TsDbLight bad;
    // 7 is outside the enumeration; the setter checks the number and reports it with a status.
    EXPECT_EQ(bad.setLightType(static_cast<TsDbLight::LightType>(7)), Tsro::eInvalidInput);
}

TEST_F(PreviewData, AnEmbeddedObjectDrawsItsFrameAndMovesWithIt) {
    auto* ole = new TsDbOle2Frame(TsGePoint3d(0, 3, 0), TsGePoint3d(4, 0, 0));
    // The length is passed because the data contains a zero byte: without it the string would end
    // after two bytes, and the size check at the end expects four.
    ole->setData(std::string("\x01\x02\x00\x03", 4));
    TsDbObjectId id = build.add(ole);
    {
        TsDbObjectPointer<TsDbOle2Frame> o(id, TsDb::kForWrite);
        ASSERT_TRUE(o);
        ASSERT_EQ(o->transformBy(TsGeMatrix3d::translation(TsGeVector3d(1, 1, 0))), Tsro::eOk);
        EXPECT_TRUE(TsDbOleFrame::cast(o.get()));
    }
    TsTestGeometrySink sink;
    TsGiWorldDrawImp wd(&sink, &db);
    TsDbObjectPointer<TsDbOle2Frame> o(id, TsDb::kForRead);
    wd.drawTopLevel(o.get());
    ASSERT_EQ(sink.lines.size(), 1u);
    // The corners (0, 3) and (4, 0) have moved by (1, 1) to (1, 4) and (5, 1). The frame starts at
    // the upper left and repeats that point to close itself.
    EXPECT_EQ(sink.lines[0], "polyline 1.000,4.000,0.000 5.000,4.000,0.000 5.000,1.000,0.000 1.000,1.000,0.000 "
                             "1.000,4.000,0.000");
    EXPECT_EQ(o->data().size(), 4u);
}

TEST_F(PreviewData, SomeEntitiesArePutIntoTheirDrawOrder) {
    TsDbObjectId a = build.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    TsDbObjectId b = build.line(TsGePoint3d(), TsGePoint3d(2, 0, 0));
    TsDbObjectId c = build.line(TsGePoint3d(), TsGePoint3d(3, 0, 0));
    TsDbObjectId d = build.line(TsGePoint3d(), TsGePoint3d(4, 0, 0));
    TsDbObjectPointer<TsDbBlockTableRecord> ms(db.modelSpaceId(), TsDb::kForWrite);
    TsDbSortentsTable* table = nullptr;
    ASSERT_EQ(ms->getSortentsTable(table, TsDb::kForWrite, true), Tsro::eOk);
    // The lines start in the order a, b, c, d. Moving c to the bottom gives c, a, b, d, and moving
    // a to the top gives c, b, d, a.
    ASSERT_EQ(table->moveToBottom({c}), Tsro::eOk);
    ASSERT_EQ(table->moveToTop({a}), Tsro::eOk);
    TsDbObjectIdArray some{a, b, c};
    // Sorts just the ids it is given, in place; d takes no part until the second call.
    EXPECT_EQ(table->getRelativeDrawOrder(some), Tsro::eOk);
    EXPECT_EQ(some, (TsDbObjectIdArray{c, b, a}));
    TsDbObjectIdArray all{d, a, b, c};
    table->getRelativeDrawOrder(all);
    EXPECT_EQ(all, (TsDbObjectIdArray{c, b, d, a}));
    // The table was handed out as a raw open pointer, so nothing closes it unless this does.
    table->close();
}

TEST_F(PreviewData, ACopyForDrawingBelongsToNoDrawing) {
    TsDbObjectId block = build.block(u"Tagged");
    TsDbObjectId def = build.attributeDefinition(block, u"TAG", u"Prompt", u"value", TsGePoint3d(1, 1, 0));
    TsDbObjectPointer<TsDbAttributeDefinition> original(def, TsDb::kForRead);
    // clone returns a new object that the caller owns. It keeps the tag but has neither a database
    // nor an owner.
    std::unique_ptr<TsRxObject> copy(original->clone());
    auto* attdef = TsDbAttributeDefinition::cast(copy.get());
    ASSERT_TRUE(attdef);
    EXPECT_FALSE(attdef->isDatabaseResident());
    EXPECT_TRUE(attdef->ownerId().isNull());
    EXPECT_EQ(attdef->tag(), TsString(u"TAG"));
    // Outside the block it shows its tag, as a definition on a layout does.
    TsTestGeometrySink sink;
    TsGiWorldDrawImp wd(&sink, &db);
    wd.drawTopLevel(attdef);
    ASSERT_EQ(sink.lines.size(), 1u);
    // rfind with position 0 tests for a prefix: the drawn text must be the tag, not the default
    // "value".
    EXPECT_EQ(sink.lines[0].rfind("text 'TAG'", 0), 0u) << sink.lines[0];
}

namespace {

// A DIB: the header, a colour table of `colors` entries, and rows of `bits` per pixel.
std::string dib(int width, int height, int bits, int colors, DWORD sizeImage = 0, int rowsPresent = -1) {
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = static_cast<WORD>(bits);
    h.biClrUsed = static_cast<DWORD>(colors);
    // Zero leaves the image size unstated; another value lets a test contradict the rows that
    // follow.
    h.biSizeImage = sizeImage;
    std::string s(reinterpret_cast<const char*>(&h), sizeof h);
    // An entry is blue, green, red and a reserved byte. Entry 1 is blue 40, green 215, red 0.
    for (int i = 0; i < colors; ++i) s += std::string{static_cast<char>(i * 40), static_cast<char>(255 - i * 40), 0, 0};
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which round up to
    // 96, or 12 bytes.
    size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    // A negative height marks rows stored top-down, so its absolute value counts them. rowsPresent
    // can write fewer rows than the header promises.
    int rows = rowsPresent >= 0 ? rowsPresent : std::abs(height);
    for (int y = 0; y < rows; ++y)
        for (size_t x = 0; x < stride; ++x) s.push_back(static_cast<char>((x + static_cast<size_t>(y)) & 0x01));
    return s;
}

}  // namespace

TEST(StoredPicture, ABitmapWhoseHeaderAgreesWithItsBytesIsDecoded) {
    // A BMP file is a DIB behind a 14-byte file header. Only the "BM" mark and the pixel offset
    // are filled in.
    std::string file = "BM" + std::string(12, '\0') + dib(3, 2, 24, 0);
    std::uint32_t offset = 14 + 40;
    // Bytes 10 to 13 hold the offset of the pixels: 14 for the file header plus 40 for the info
    // header, with no colour table.
    std::memcpy(file.data() + 10, &offset, 4);
    // The refused cases break one agreement each. With 3 x 2 pixels at 24 bits, two rows of 12
    // bytes are needed: one row is too few, and a stated size of 5 is below 24. One bit per pixel
    // has room for 2 colours, not 3.
    struct Case {
        const char* what;
        std::string bytes;
        bool decoded;
        int width, height;
    } cases[] = {
        {"24-bit rows bottom-up", dib(3, 2, 24, 0), true, 3, 2},
        {"32-bit rows top-down", dib(5, -4, 32, 0), true, 5, 4},
        {"8-bit with four colours", dib(6, 3, 8, 4), true, 6, 3},
        {"8-bit without its colour table", dib(2, 2, 8, 0), false, 0, 0},
        {"1-bit", dib(17, 1, 1, 2), true, 17, 1},
        {"a BMP file", file, true, 3, 2},
        {"a row missing", dib(3, 2, 24, 0, 0, 1), false, 0, 0},
        {"a size of image too small", dib(3, 2, 24, 0, 5), false, 0, 0},
        {"more colours than the depth has", dib(2, 2, 1, 3), false, 0, 0},
        {"no width", dib(0, 2, 24, 0), false, 0, 0},
        {"a side too long", dib(40000, 1, 24, 0, 0, 0), false, 0, 0},
        {"16-bit", dib(2, 2, 16, 0), false, 0, 0},
        {"a header only", dib(3, 2, 24, 0).substr(0, 40), false, 0, 0},
        {"empty", "", false, 0, 0},
        {"a PNG", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0'), false, 0, 0},
    };
    // Compared again after the loop, so a bitmap that a refused picture leaves behind would show
    // up.
    int live = tsGsLiveBitmapCount();
    for (const Case& c : cases) {
        HBITMAP b = tsdbDecodeThumbnailBitmap(c.bytes);
        EXPECT_EQ(b != nullptr, c.decoded) << c.what;
        if (b) {
            BITMAP bm{};
            GetObject(b, sizeof bm, &bm);
            EXPECT_EQ(bm.bmWidth, c.width) << c.what;
            // The height comes back positive even for the top-down picture made with -4.
            EXPECT_EQ(bm.bmHeight, c.height) << c.what;
            DeleteObject(b);
        }
        // Refused inputs are saved as seeds along with the good ones.
        tsTestSaveFuzzSeed("thumbnail", c.bytes);
    }
    EXPECT_EQ(tsGsLiveBitmapCount(), live);

    // The colours: a 2 x 1 bitmap of index 1 then 0.
    std::string two = dib(2, 1, 8, 2);
    // The single row is the last 4 bytes: two indices and two bytes of padding. dib wrote 0 then
    // 1; swapping them makes a mix-up of pixels or colours visible.
    two[two.size() - 4] = 1;
    two[two.size() - 3] = 0;
    HBITMAP b = tsdbDecodeThumbnailBitmap(two);
    ASSERT_NE(b, nullptr);
    TsGsPixels px;
    ASSERT_TRUE(tsGsBitmapPixels(b, px));
    // Blue is the low byte: 40 is 0x28 and 215 is 0xD7. The mask drops the top byte, which is not
    // part of the colour.
    EXPECT_EQ(px.row(0)[0] & 0xFFFFFF, 0x00D728u);  // blue 40, green 215, red 0
    EXPECT_EQ(px.row(0)[1] & 0xFFFFFF, 0x00FF00u);
    DeleteObject(b);
}

TEST(StoredPicture, ADrawingFilesPictureIsFoundWithoutReadingTheDrawing) {
    const std::string folder = tsTestMakeFolder("stored");
    const std::string picture = dib(4, 3, 24, 0);
    TsDbDatabase db(true, true);
    TsDbDrawingBuilder build(&db);
    // A text that reads like the section's name, and a block before the section itself.
    build.add(new TsDbText(TsGePoint3d(), u"THUMBNAILIMAGE", 1.0));
    build.line(TsGePoint3d(), TsGePoint3d(1, 1, 0), build.block(u"SECTION"));
    db.setThumbnailBitmap(picture);
    const std::string with = folder + "/with.dwg";
    ASSERT_EQ(db.saveAs(TsString(with)), Tsro::eOk);
    // An empty string removes the picture, so the second file holds the same drawing without one.
    db.setThumbnailBitmap(std::string());
    const std::string without = folder + "/without.dwg";
    ASSERT_EQ(db.saveAs(TsString(without)), Tsro::eOk);
    const std::string whole = tsTestReadFile(with);
    // The inner search finds the section's header, past the text and the block that merely look
    // like it; the outer one finds the name within it. If either fails the result is npos, which
    // the next line catches.
    const size_t section = whole.find("THUMBNAILIMAGE\n", whole.find("SECTION\n  2\nTHUMBNAILIMAGE"));
    ASSERT_NE(section, std::string::npos);
    // Keeps 60 bytes from the name on, too few for the 76-byte picture, which takes 152
    // hexadecimal digits.
    tsTestWriteFile(folder + "/cut.dwg", whole.substr(0, section + 60));
    std::string damaged = whole;
    // Skips the five characters of the group code line to overwrite the first two digits of the
    // data.
    damaged.replace(damaged.find("\n310\n") + 5, 2, "ZZ");
    tsTestWriteFile(folder + "/damaged.dwg", damaged);
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a reader
    // that did not refuse it would hang the test.
    ASSERT_EQ(mkfifo((folder + "/pipe.dwg").c_str(), 0600), 0);

    // Taken after the files are written and before the lookups. An unchanged count proves that
    // pictures are found without loading a drawing.
    const std::uint64_t reads = tsdbCounters().filesRead;
    struct Case {
        const char* what;
        std::string path;
        bool found;
    } cases[] = {
        {"a drawing that stores one", with, true},
        {"a drawing that stores none", without, false},
        {"a drawing cut in its picture", folder + "/cut.dwg", false},
        {"a picture that is not hexadecimal", folder + "/damaged.dwg", false},
        {"a FIFO, refused without waiting", folder + "/pipe.dwg", false},
        {"a folder", folder, false},
        {"no file", folder + "/none.dwg", false},
    };
    for (const Case& c : cases) {
        HBITMAP b = tsdbGetPreviewBitmapFromDwg(TsString(c.path));
        EXPECT_EQ(b != nullptr, c.found) << c.what;
        if (b) DeleteObject(b);
    }
    EXPECT_EQ(tsdbCounters().filesRead, reads) << "no drawing was read into a database";
    std::string bytes;
    // The same parser works on text already in memory and must return the stored bytes exactly.
    EXPECT_TRUE(tsdbDxfReadThumbnail(whole, bytes));
    EXPECT_EQ(bytes, picture);
    tsTestSaveFuzzSeed("thumbnail", whole);

    // The host's database library offers it by name, beside the host.
    void* library = dlopen((tsTestBinDir() + "/tsdb25.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Reader = HBITMAP (*)(const char16_t*);
    // The plain name is looked up, so the function must be exported with C linkage. Its signature
    // is not checked by the loader; Reader has to match it.
    auto read = reinterpret_cast<Reader>(dlsym(library, "tsdbGetPreviewBitmapFromDwg"));
    ASSERT_NE(read, nullptr);
    // The temporary string lives until the call returns, so the reader must not keep the pointer.
    HBITMAP b = read(TsString(with).c_str());
    ASSERT_NE(b, nullptr);
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmHeight, 3);
    DeleteObject(b);
    EXPECT_EQ(read(TsString(without).c_str()), nullptr);
    EXPECT_EQ(read(nullptr), nullptr);
    // read points into the library and is dead after this, so it comes last.
    dlclose(library);
}
