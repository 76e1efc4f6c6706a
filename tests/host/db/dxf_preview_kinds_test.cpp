// Drawing files and what previews read of them: the saved view, lights, embedded objects and the
// stored picture, each read and written back, and checked against the independent library.

#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/dxf/dxffile.h"
#include "host/db/light.h"
#include "host/db/oleframe.h"
#include "host/db/thumbnail.h"
#include "host/db/viewport.h"
#include "tests/host/db/db_test_util.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// GoogleTest makes a new fixture object for each test and calls SetUp before its body, so the
// folder is set when file() is first used. A test either writes a drawing with the host and has
// ezdxf read it, or has ezdxf make one for the host to read and write again.
class DxfPreviewKinds : public ::testing::Test {
protected:
    void SetUp() override { folder = tsTestMakeFolder("kinds"); }
    // Only joins the path; nothing is created or checked.
    std::string file(const std::string& name) const { return folder + "/" + name; }
    // The drawing written and read again.
    std::unique_ptr<TsDbDatabase> roundTrip(TsDbDatabase& db, const std::string& name) {
        // The file stays on disk after the call, and tests hand the same path to ezdxf afterwards.
        // The checks are EXPECTs because GoogleTest's ASSERTs need a function that returns void,
        // so the caller gets a database even when the save or the read failed.
        EXPECT_EQ(db.saveAs(TsString(file(name))), Tsro::eOk);
        auto back = std::make_unique<TsDbDatabase>(false, true);
        EXPECT_EQ(back->readDwgFile(TsString(file(name))), Tsro::eOk) << back->lastReadMessage();
        tsTestSaveFuzzSeed("dxf_reader", tsTestReadFile(file(name)));
        return back;
    }
    // What the independent library makes of a file: its audit's errors, then the program's lines.
    std::string ezdxf(const std::string& path, const std::string& body) {
        // The body is appended as it stands, so it has to be whole Python lines without
        // indentation, and it can use doc and auditor. The output starts with the number of audit
        // errors, which is why callers look for "errors 0". The script imports ezdxf, so callers
        // first ask tsTestHaveEzdxf().
        TsTestPythonResult r = tsTestRunPython("import sys, ezdxf\ndoc = ezdxf.readfile(sys.argv[1])\n"
                                               "auditor = doc.audit()\nprint('errors', len(auditor.errors))\n" + body,
                                               {path});
        // Python ends with a code other than 0 when the script raises, for example when ezdxf
        // cannot read the file; the output then holds the traceback.
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.output;
    }
    std::string folder;
};

// A DIB of 2 x 2, 24 bits, bottom-up: red, green / blue, white.
std::string smallDib() {
    BITMAPINFOHEADER h;
    h.biWidth = 2;
    // A positive height means that the rows are stored from the bottom up, so the row appended
    // first is the lower one.
    h.biHeight = 2;
    // A pixel is three bytes in the order blue, green, red, so FF 00 00 is blue. Two pixels take 6
    // bytes, and each row is padded to 8 because DIB rows end on a multiple of four.
    h.biBitCount = 24;
    std::string s(reinterpret_cast<const char*>(&h), sizeof h);
    // The length is given because the bytes contain zeros, at which a plain literal would end.
    s += std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);  // bottom row: blue, white, padding
    s += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);  // top row: red, green, padding
    return s;
}

}  // namespace

TEST_F(DxfPreviewKinds, TheSavedViewComesBackAndReadsElsewhere) {
    TsDbDatabase db(true, true);
    {
        // The braces end the life of the pointer opened for writing before the drawing is saved.
        TsDbObjectPointer<TsDbViewportTableRecord> vp(tsdbActiveViewportId(&db), TsDb::kForWrite);
        vp->setViewDirection(TsGeVector3d(1, -1, 1));
        // The twist is in radians here and in degrees in the file: 0.5 is 28.6479 degrees, the
        // number ezdxf prints below.
        vp->setViewTwist(0.5);
        vp->setCenterPoint(TsGePoint2d(3, 4));
        vp->setHeight(20);
        vp->setWidth(40);
        vp->setTarget(TsGePoint3d(1, 2, 3));
    }
    auto back = roundTrip(db, "view.dxf");
    TsDbObjectPointer<TsDbViewportTableRecord> vp(tsdbActiveViewportId(back.get()), TsDb::kForRead);
    ASSERT_TRUE(vp);
    EXPECT_TRUE(vp->viewDirection().isEqualTo(TsGeVector3d(1, -1, 1)));
    // Going to degrees and back can change the last digits, hence the tolerance.
    EXPECT_NEAR(vp->viewTwist(), 0.5, 1e-12);
    EXPECT_EQ(vp->centerPoint().x, 3.0);
    EXPECT_EQ(vp->centerPoint().y, 4.0);
    EXPECT_EQ(vp->height(), 20.0);
    // DXF keeps a view's height and its aspect ratio, here 40 / 20 = 2. The width is worked out
    // from the two and gets a tolerance, while the height must come back exactly.
    EXPECT_NEAR(vp->width(), 40.0, 1e-12);
    EXPECT_EQ(vp->target().z, 3.0);
    // No style was set above, so this is the one a view has by default.
    EXPECT_EQ(vp->visualStyle(), TsString(u"2dWireframe"));
    // The skip comes after the host's own checks, so these run on a machine without ezdxf too.
    if (!tsTestHaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    std::string out = ezdxf(file("view.dxf"), "v = doc.viewports.get('*ACTIVE')[0]\n"
                                              "print('twist %.4f' % v.dxf.view_twist)\n"
                                              "print('direction %g %g %g' % tuple(v.dxf.direction))\n"
                                              "print('center %g %g' % tuple(v.dxf.center)[:2])\n");
    EXPECT_NE(out.find("errors 0"), std::string::npos) << out;
    EXPECT_NE(out.find("twist 28.6479"), std::string::npos) << out;
    EXPECT_NE(out.find("direction 1 -1 1"), std::string::npos) << out;
    EXPECT_NE(out.find("center 3 4"), std::string::npos) << out;
}

TEST_F(DxfPreviewKinds, ViewsOfAnotherProgramWithTheirRepeatedNames) {
    if (!tsTestHaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    // DXF allows several viewport records with the same name, and those named *ACTIVE together
    // make up the current layout of the screen. The two get different twists so that they can be
    // told apart later.
    TsTestPythonResult made = tsTestRunPython(
        "import sys, ezdxf\n"
        "doc = ezdxf.new('R2018')\n"
        "vp = doc.viewports.get('*ACTIVE')[0]\n"
        "vp.dxf.view_twist = 90\n"
        "vp.dxf.center = (5, 6)\n"
        "vp.dxf.height = 12\n"
        "second = doc.viewports.new('*ACTIVE')\n"
        "second.dxf.view_twist = 45\n"
        "doc.modelspace().add_line((0, 0), (1, 1))\n"
        "doc.saveas(sys.argv[1])\n",
        {file("views.dxf")});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    tsTestSaveFuzzSeed("dxf_reader", tsTestReadFile(file("views.dxf")));
    TsDbDatabase db(false, true);
    ASSERT_EQ(db.readDwgFile(TsString(file("views.dxf"))), Tsro::eOk) << db.lastReadMessage();
    {
        TsDbObjectPointer<TsDbViewportTable> table(db.viewportTableId(), TsDb::kForRead);
        ASSERT_TRUE(table);
        // Both records are kept under the one name, whereas a layer that appears twice makes the
        // read fail.
        EXPECT_EQ(table->recordIds().size(), 2u);
        // With two records of that name, the active view is the one that comes first in the file,
        // whose 90 degrees are pi / 2 here.
        TsDbObjectPointer<TsDbViewportTableRecord> vp(tsdbActiveViewportId(&db), TsDb::kForRead);
        ASSERT_TRUE(vp);
        EXPECT_NEAR(vp->viewTwist(), 3.14159265358979 / 2, 1e-12) << "the first of the two";
        EXPECT_EQ(vp->centerPoint().y, 6.0);
        EXPECT_EQ(vp->height(), 12.0);
        EXPECT_EQ(vp->visualStyle(), TsString(u"2dWireframe"));
    }
    // Written again, both views are still there as they were.
    ASSERT_EQ(db.saveAs(TsString(file("views-again.dxf"))), Tsro::eOk);
    // ezdxf lists the records in file order, so "90 45" checks that their order was kept as well
    // as their twists.
    std::string out = ezdxf(file("views-again.dxf"), "vps = doc.viewports.get('*ACTIVE')\n"
                                                     "print('views', len(vps), '%.0f %.0f' % (vps[0].dxf.view_twist, vps[1].dxf.view_twist))\n");
    EXPECT_NE(out.find("errors 0"), std::string::npos) << out;
    EXPECT_NE(out.find("views 2 90 45"), std::string::npos) << out;
}

TEST_F(DxfPreviewKinds, AViewsStyleIsTheNameOfTheStyleObjectItNames) {
    TsDbDatabase db(true, true);
    ASSERT_EQ(db.saveAs(TsString(file("styled.dxf"))), Tsro::eOk);
    // The style object and its handle in the view, as a file of another program has them.
    std::string text = tsTestReadFile(file("styled.dxf"));
    size_t record = text.find("AcDbViewportTableRecord\n");
    ASSERT_NE(record, std::string::npos);
    // Put right behind the record's subclass marker, so the handle becomes part of the view's own
    // data. It must equal the handle in group 5 of the style object added below, since nothing
    // else links the two.
    text.insert(record + std::strlen("AcDbViewportTableRecord\n"), "348\n7F000\n");
    // Searched for after the first insertion, which moved everything behind it; a position taken
    // earlier would be too small.
    size_t objects = text.find("OBJECTS\n");
    ASSERT_NE(objects, std::string::npos);
    // Starting from the OBJECTS name finds the end of that section and not of an earlier one, so
    // the style is added as its last object.
    size_t end = text.find("  0\nENDSEC\n", objects);
    text.insert(end, "  0\nVISUALSTYLE\n  5\n7F000\n330\n1\n100\nAcDbVisualStyle\n  2\nRealistic\n 70\n8\n");
    tsTestWriteFile(file("styled.dxf"), text);
    TsDbDatabase back(false, true);
    ASSERT_EQ(back.readDwgFile(TsString(file("styled.dxf"))), Tsro::eOk) << back.lastReadMessage();
    TsDbObjectPointer<TsDbViewportTableRecord> vp(tsdbActiveViewportId(&back), TsDb::kForWrite);
    ASSERT_TRUE(vp);
    // The view holds only a handle. The name comes from group 2 of the object with that handle,
    // wherever it stands in the file, here in a later section than the view.
    EXPECT_EQ(vp->visualStyle(), TsString(u"Realistic"));
    // Once a name has been set, the handle read from the file must no longer decide the answer.
    vp->setVisualStyle(u"Hidden");
    EXPECT_EQ(vp->visualStyle(), TsString(u"Hidden")) << "the one set goes first";
}

TEST_F(DxfPreviewKinds, LightsAndEmbeddedObjectsComeBackAndReadElsewhere) {
    TsDbDatabase db(true, true);
    TsDbDrawingBuilder build(&db);
    auto* light = new TsDbLight(TsDbLight::kSpot);
    light->setName(u"Lamp");
    light->setPosition(TsGePoint3d(1, 2, 3));
    light->setTargetLocation(TsGePoint3d(1, 2, 0));
    light->setIntensity(2.5);
    light->setOn(false);
    build.add(light);
    auto* ole = new TsDbOle2Frame(TsGePoint3d(0, 10, 0), TsGePoint3d(20, 0, 0));
    std::string data(300, '\0');
    // The values wrap at 256: byte 37 is 259 - 256 = 3. As 7 is odd, the first 256 bytes take
    // every value once, zero and those above 127 included, so data treated as text anywhere on the
    // way would come back changed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    ole->setData(data);
    ole->setObjectType(TsDbOle2Frame::kStatic);
    build.add(ole);
    auto back = roundTrip(db, "objects.dxf");
    TsDbObjectIdArray lights;
    ASSERT_EQ(TsLightServiceManager::getLightIds(back.get(), lights, false), Tsro::eOk);
    ASSERT_EQ(lights.size(), 1u);
    TsDbObjectPointer<TsDbLight> l(lights[0], TsDb::kForRead);
    EXPECT_EQ(l->lightType(), TsDbLight::kSpot);
    EXPECT_EQ(l->name(), TsString(u"Lamp"));
    EXPECT_EQ(l->position(), TsGePoint3d(1, 2, 3));
    EXPECT_EQ(l->intensity(), 2.5);
    EXPECT_FALSE(l->isOn());
    const TsDbOle2Frame* frame = nullptr;
    TsDbObjectPointer<TsDbBlockTableRecord> ms(back->modelSpaceId(), TsDb::kForRead);
    // Goes through the whole of model space and keeps the last frame it meets; the pointer stays
    // null when there is none, which the ASSERT catches before it is used.
    for (TsDbObjectId id : ms->entityIds())
        if (auto* o = TsDbOle2Frame::cast(id.object())) frame = o;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->upperLeft(), TsGePoint3d(0, 10, 0));
    EXPECT_EQ(frame->lowerRight(), TsGePoint3d(20, 0, 0));
    EXPECT_EQ(frame->objectType(), TsDbOle2Frame::kStatic);
    EXPECT_EQ(frame->data(), data);
    if (!tsTestHaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    std::string out = ezdxf(file("objects.dxf"),
                            "msp = doc.modelspace()\n"
                            "l = msp.query('LIGHT')[0]\n"
                            "print('light', l.dxf.type, l.dxf.name, l.dxf.intensity, l.dxf.status)\n"
                            "print('ole', len(msp.query('OLE2FRAME')))\n");
    EXPECT_NE(out.find("errors 0"), std::string::npos) << out;
    // In DXF a light of type 3 is a spot light, and the 0 at the end is its status, switched off.
    EXPECT_NE(out.find("light 3 Lamp 2.5 0"), std::string::npos) << out;
    EXPECT_NE(out.find("ole 1"), std::string::npos) << out;
}

TEST_F(DxfPreviewKinds, WhatAnotherProgramSaysOfALightIsKept) {
    if (!tsTestHaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    // A light of type 2 is a point light. The hotspot angle and the size of the shadow map are not
    // looked at through the host's light; they only have to survive being read and written, which
    // ezdxf checks at the end.
    TsTestPythonResult made = tsTestRunPython(
        "import sys, ezdxf\n"
        "doc = ezdxf.new('R2018')\n"
        "msp = doc.modelspace()\n"
        "msp.new_entity('LIGHT', {'type': 2, 'name': 'Bulb', 'location': (4, 5, 6), 'hotspot_angle': 30,\n"
        "                         'cast_shadows': 1, 'shadow_map_size': 512})\n"
        "doc.saveas(sys.argv[1])\n",
        {file("light.dxf")});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    TsDbDatabase db(false, true);
    ASSERT_EQ(db.readDwgFile(TsString(file("light.dxf"))), Tsro::eOk) << db.lastReadMessage();
    TsDbObjectIdArray lights;
    TsLightServiceManager::getLightIds(&db, lights, false);
    ASSERT_EQ(lights.size(), 1u);
    {
        // The inner scope closes the light before the drawing is saved.
        TsDbObjectPointer<TsDbLight> l(lights[0], TsDb::kForRead);
        EXPECT_EQ(l->lightType(), TsDbLight::kPoint);
        EXPECT_EQ(l->drawableType(), TsGiDrawable::kPointLight);
        EXPECT_EQ(l->position(), TsGePoint3d(4, 5, 6));
    }
    ASSERT_EQ(db.saveAs(TsString(file("light-again.dxf"))), Tsro::eOk);
    std::string out = ezdxf(file("light-again.dxf"), "l = doc.modelspace().query('LIGHT')[0]\n"
                                                     "print('kept', l.dxf.hotspot_angle, l.dxf.shadow_map_size, l.dxf.name)\n");
    EXPECT_NE(out.find("errors 0"), std::string::npos) << out;
    EXPECT_NE(out.find("kept 30.0 512 Bulb"), std::string::npos) << out;
}

TEST_F(DxfPreviewKinds, TheStoredPictureIsReadWithoutBuildingADrawing) {
    TsDbDatabase db(true, true);
    TsDbDrawingBuilder(&db).line(TsGePoint3d(), TsGePoint3d(1, 1, 0));
    db.setThumbnailBitmap(smallDib());
    ASSERT_EQ(db.saveAs(TsString(file("pictured.dwg"))), Tsro::eOk);
    const std::string bytes = tsTestReadFile(file("pictured.dwg"));
    std::string image;
    ASSERT_TRUE(tsdbDxfReadThumbnail(bytes, image));
    EXPECT_EQ(image, smallDib());
    // Counted before the first bitmap is made and compared at the very end, so a bitmap left over
    // by any call between, failed ones included, fails the test.
    int live = tsGsLiveBitmapCount();
    HBITMAP b = tsdbGetPreviewBitmapFromDwg(TsString(file("pictured.dwg")));
    ASSERT_NE(b, nullptr);
    TsGsPixels px;
    ASSERT_TRUE(tsGsBitmapPixels(b, px));
    EXPECT_EQ(px.width, 2);
    // Row 0 is the top one here although the DIB stores it last, so its first pixel is red. The
    // mask drops the highest byte and compares the colour alone.
    EXPECT_EQ(px.row(0)[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(px.row(1)[1] & 0xFFFFFF, 0xFFFFFFu);
    // The caller owns the bitmap and has to delete it, or the count at the end would be one too
    // high.
    DeleteObject(b);

    // The count of bytes that disagrees with the data, data that is no hexadecimal, no picture.
    size_t section = bytes.find("THUMBNAILIMAGE");
    ASSERT_NE(section, std::string::npos);
    // The line ends around the group make it match whole lines only, and the search starts at the
    // picture's section because the same code can stand elsewhere in the file. The count is that
    // of the DIB: 40 bytes of header and two rows of 8 make 56, and the damaged copy says 57.
    std::string count = "\n 90\n" + std::to_string(smallDib().size()) + "\n";
    size_t countAt = bytes.find(count, section);
    ASSERT_NE(countAt, std::string::npos);
    std::string wrongCount = bytes;
    wrongCount.replace(countAt, count.size(), "\n 90\n" + std::to_string(smallDib().size() + 1) + "\n");
    std::string notHex = bytes;
    // The pattern is 5 characters long, so this is the first hexadecimal digit of the data.
    notHex[bytes.find("\n310\n", section) + 5] = 'Z';
    TsDbDatabase plain(true, true);
    ASSERT_EQ(plain.saveAs(TsString(file("plain.dwg"))), Tsro::eOk);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a count that disagrees", wrongCount},
        {"data that is no hexadecimal", notHex},
        {"no picture", tsTestReadFile(file("plain.dwg"))},
        {"a binary drawing", std::string("AC1032\0\0\0\0\0\x01\x02", 13)},
        {"cut in the picture", bytes.substr(0, section + 40)},
        {"a text", "just text\n"},
    };
    // Every row goes through both ways in: the bytes given directly, and the same bytes read from
    // a file.
    for (const Case& c : cases) {
        EXPECT_FALSE(tsdbDxfReadThumbnail(c.bytes, image)) << c.what;
        // The string still holds the good picture when the first row is tried, so this also checks
        // that a failed read empties it.
        EXPECT_TRUE(image.empty()) << c.what;
        tsTestWriteFile(file("case.dwg"), c.bytes);
        EXPECT_EQ(tsdbGetPreviewBitmapFromDwg(TsString(file("case.dwg"))), nullptr) << c.what;
        tsTestSaveFuzzSeed("thumbnail", c.bytes);
    }
    tsTestSaveFuzzSeed("thumbnail", bytes);
    // A path with no file and a path that is a folder both give a null bitmap, as damaged bytes
    // do.
    EXPECT_EQ(tsdbGetPreviewBitmapFromDwg(TsString(file("missing.dwg"))), nullptr);
    EXPECT_EQ(tsdbGetPreviewBitmapFromDwg(TsString(folder)), nullptr);
    EXPECT_EQ(tsGsLiveBitmapCount(), live);
}

TEST_F(DxfPreviewKinds, ACopyOfTheWholeDrawingKeepsItsViews) {
    TsDbDatabase db(true, true);
    {
        TsDbObjectPointer<TsDbViewportTableRecord> vp(tsdbActiveViewportId(&db), TsDb::kForWrite);
        vp->setViewTwist(1.25);
    }
    TsDbDatabase* copy = nullptr;
    ASSERT_EQ(db.wblock(copy), Tsro::eOk);
    // The copy belongs to the caller. It is taken over only after the ASSERT, when the call is
    // known to have succeeded.
    std::unique_ptr<TsDbDatabase> owned(copy);
    TsDbObjectPointer<TsDbViewportTable> table(copy->viewportTableId(), TsDb::kForRead);
    // Exactly one: two would mean that the copied view was added beside one the new database
    // already had.
    EXPECT_EQ(table->recordIds().size(), 1u);
    TsDbObjectPointer<TsDbViewportTableRecord> vp(tsdbActiveViewportId(copy), TsDb::kForRead);
    ASSERT_TRUE(vp);
    // Compared exactly, without the tolerance that a trip through degrees in a file needs.
    EXPECT_EQ(vp->viewTwist(), 1.25);
}
