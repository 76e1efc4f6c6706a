// Where one geo-located drawing lies in another, annotation-scale contexts of references, and
// viewports of a layout.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/geotransform.h"
#include "host/db/objectcontext.h"
#include "host/db/protocolext.h"
#include "host/db/undo.h"
#include "host/db/viewport.h"
#include "host/ed/shell.h"
#include "host/ed/view.h"
#include "host/rx/sysvar.h"
#include "tests/host/db/db_test_util.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Places one geo-located drawing in another, adds an annotation scale to a block reference, and
// asks for the current viewport of a layout. The drawings are built in memory; the last two tests
// also save theirs and read the file into a second database, to see that the scale and the
// viewport's lock survive. Which scale or viewport is current depends on system variables, so
// those tests set them before they ask.
constexpr double kPi = 3.14159265358979323846;

void geoLocate(TsDbDatabase* db, const TsString& cs, TsGePoint3d design, TsGePoint3d lonLat, double unitScale = 1,
               double north = 0) {
    TsDbObjectPointer<TsDbBlockTableRecord> ms(db->modelSpaceId(), TsDb::kForWrite);
    // The geo data hangs from model space's extension dictionary, which is created when there is
    // none yet.
    if (ms->extensionDictionary().isNull()) ms->createExtensionDictionary();
    TsDbObjectPointer<TsDbDictionary> dict(ms->extensionDictionary(), TsDb::kForWrite);
    auto* geo = new TsDbGeoData();
    geo->setCoordinateSystem(cs);
    geo->setDesignPoint(design);
    // Ties the design point, in drawing coordinates, to a place on earth with longitude in x and
    // latitude in y.
    geo->setReferencePoint(lonLat);
    geo->setHorizontalUnitScale(unitScale);
    geo->setNorthDirection(north);
    TsDbObjectId id;
    // From here the database owns the object, but it is still open for writing: it must be closed,
    // not deleted.
    dict->setAt(TsDbGeoData::kDictionaryKey, geo, id);
    geo->close();
}

}  // namespace

TEST(GeoTransform, CarriesTheSourcesOriginIntoTheCurrentDrawing) {
    tsHostShell().startup(TsHostRole::Shell);
    TsDbDatabase current, source;
    // Both in one UTM zone: the source's design point lies 100 m east of the current one's.
    geoLocate(&current, u"EPSG:32633", TsGePoint3d(0, 0, 0), TsGePoint3d(15, 52, 0));
    // Both drawings pin the place at longitude 15, latitude 52: the current one at its (0, 0), the
    // source at its (10, 10). The source's origin therefore falls at (-10, -10) in the current
    // drawing.
    geoLocate(&source, u"EPSG:32633", TsGePoint3d(10, 10, 0), TsGePoint3d(15, 52, 0));
    TsGePoint3d p;
    // The start values differ from the expected 0 and 1, so a call that wrote nothing would fail.
    double rotation = 1, scale = 0;
    ASSERT_EQ(tsdbGetGeoDataTransform(&current, &source, p, rotation, scale), Tsro::eOk);
    EXPECT_NEAR(p.x, -10, 1e-6);
    EXPECT_NEAR(p.y, -10, 1e-6);
    EXPECT_NEAR(rotation, 0, 1e-9);
    EXPECT_NEAR(scale, 1, 1e-9);

    // A source drawn in millimetres, turned by north: the scale and the rotation follow.
    TsDbDatabase mm;
    geoLocate(&mm, u"EPSG:32633", TsGePoint3d(0, 0, 0), TsGePoint3d(15, 52, 0), 0.001, kPi / 2);
    ASSERT_EQ(tsdbGetGeoDataTransform(&current, &mm, p, rotation, scale), Tsro::eOk);
    // The scale is the source's unit scale over the current one's, 0.001 / 1. A north direction of
    // +90 degrees in the source comes back as a turn of -90.
    EXPECT_NEAR(scale, 0.001, 1e-9);
    EXPECT_NEAR(rotation, -kPi / 2, 1e-9);

    // Across coordinate systems the reference points travel through PROJ: one place on earth,
    // described in geographic degrees and in UTM, lands on one point.
    TsDbDatabase degrees;
    geoLocate(&degrees, u"EPSG:32633", TsGePoint3d(500, 0, 0), TsGePoint3d(15.01, 52, 0));
    ASSERT_EQ(tsdbGetGeoDataTransform(&current, &degrees, p, rotation, scale), Tsro::eOk);
    // The source's point (500, 0) lies about 686.4 m east of the current origin, so the source's
    // own origin lies near 186.4.
    EXPECT_NEAR(p.x, 686.4 - 500, 5.0);  // 0.01 degree of longitude at 52 degrees north is about 686 m

    TsDbDatabase unknown, none;
    geoLocate(&unknown, u"NOT:A:SYSTEM", TsGePoint3d(), TsGePoint3d(15, 52, 0));
    EXPECT_EQ(tsdbGetGeoDataTransform(&current, &unknown, p, rotation, scale), Tsro::eInvalidInput);
    // A drawing without geo data is told apart from one whose coordinate system cannot be
    // resolved.
    EXPECT_EQ(tsdbGetGeoDataTransform(&current, &none, p, rotation, scale), Tsro::eKeyNotFound);
}

TEST(ObjectContexts, TheCurrentAnnotationScaleJoinsAReferenceAndTravelsWithTheFile) {
    tsHostShell().startup(TsHostRole::Shell);
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    b.block(u"Tag");
    TsDbObjectId ref = b.reference(u"Tag", TsGePoint3d());
    tsedSetVar(u"CANNOSCALE", TsVarValue::ofString(u"1:50"));
    TsDbObjectContextCollection* scales = tsdbContextCollection(&db, kTsDbAnnotationScalesCollection);
    ASSERT_NE(scales, nullptr);
    EXPECT_EQ(tsdbContextCollection(&db, u"OTHER"), nullptr);
    TsDbAnnotationScale current = scales->currentContext(&db);
    EXPECT_EQ(current.name, TsString(u"1:50"));
    EXPECT_EQ(current.drawingUnits, 50.0);
    {
        // The scope closes the reference before the drawing is saved.
        TsDbObjectPointer<TsDbBlockReference> r(ref, TsDb::kForWrite);
        // The interface is found through tsdbQueryX and is handed the object with each call.
        auto* pe = TsDbObjectContextInterface::cast(tsdbQueryX(r.get(), TsDbObjectContextInterface::desc()));
        ASSERT_NE(pe, nullptr);
        EXPECT_TRUE(pe->supportsCollection(r.get(), kTsDbAnnotationScalesCollection));
        EXPECT_EQ(pe->addContext(r.get(), current), Tsro::eOk);
        EXPECT_EQ(pe->addContext(r.get(), current), Tsro::eOk);  // kept once
        EXPECT_EQ(pe->contextNames(r.get()), std::vector<TsString>{u"1:50"});
    }
    TsString path(tsTestMakeFolder("contexts") + "/tag.dwg");
    ASSERT_EQ(db.saveAs(path), Tsro::eOk);
    TsDbDatabase back(false, true);
    ASSERT_EQ(back.readDwgFile(path), Tsro::eOk);
    TsDbObjectId backRef;
    // An id belongs to one database, so ref is of no use here; the reference is found by its type.
    for (TsDbObjectId id : TsDbBlockTableRecord::cast(back.modelSpaceId().object())->entityIds())
        if (TsDbBlockReference::cast(id.object())) backRef = id;
    auto* pe = TsDbObjectContextInterface::cast(tsdbQueryX(backRef.object(), TsDbObjectContextInterface::desc()));
    EXPECT_TRUE(pe->hasContext(backRef.object(), current));
    // The variable is read when the context is asked for, so the same collection now answers
    // differently: a name that matches no scale gives 1:1.
    tsedSetVar(u"CANNOSCALE", TsVarValue::ofString(u"no such scale"));
    EXPECT_EQ(scales->currentContext(&db).name, TsString(u"1:1"));
}

TEST(Viewports, TheCurrentViewportIsTheLayoutsOneCvportNames) {
    tsHostShell().startup(TsHostRole::Shell);
    TsDbDatabase db;
    TsDbObjectId vp;
    {
        TsDbObjectPointer<TsDbBlockTableRecord> paper(db.paperSpaceId(), TsDb::kForWrite);
        auto* viewport = new TsDbViewport();
        viewport->setNumber(2);
        viewport->setLocked(true);
        viewport->setView(TsGePoint2d(5, 5), 20);
        // Hands the viewport to the database and fills in vp. The object stays open until the
        // close below.
        paper->appendTsDbEntity(vp, viewport);
        viewport->close();
    }
    tsedSetVar(u"TILEMODE", TsVarValue::ofShort(0));
    tsedSetVar(u"CVPORT", TsVarValue::ofShort(2));
    // tsedGetCurViewportObjectId takes no database; it looks in the working one.
    tsdbSetWorkingDatabase(&db);
    EXPECT_EQ(tsedGetCurViewportObjectId(), vp);
    tsedSetVar(u"CVPORT", TsVarValue::ofShort(3));
    EXPECT_TRUE(tsedGetCurViewportObjectId().isNull());
    tsedSetVar(u"TILEMODE", TsVarValue::ofShort(1));
    // CVPORT names an existing viewport again, so the null id can come only from TILEMODE 1, under
    // which model space is shown and not a layout.
    tsedSetVar(u"CVPORT", TsVarValue::ofShort(2));
    EXPECT_TRUE(tsedGetCurViewportObjectId().isNull());
    // db is local to this test and must not stay the working database after it.
    tsdbSetWorkingDatabase(nullptr);

    // The lock travels with the file, and the independent reader takes the viewport.
    std::string path = tsTestMakeFolder("viewports") + "/sheet.dxf";
    ASSERT_EQ(db.saveAs(TsString(path)), Tsro::eOk);
    TsDbDatabase back(false, true);
    ASSERT_EQ(back.readDwgFile(TsString(path)), Tsro::eOk);
    TsDbViewport* read = nullptr;
    for (TsDbObjectId id : TsDbBlockTableRecord::cast(back.paperSpaceId().object())->entityIds())
        if (auto* v = TsDbViewport::cast(id.object())) read = v;
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isLocked());
    EXPECT_EQ(read->number(), 2);
    EXPECT_EQ(read->viewCenter().x, 5.0);
    EXPECT_EQ(read->viewHeight(), 20.0);
    if (tsTestHaveEzdxf()) {
        // The script prints the number of viewports, the status of the first, the lock bit 16384
        // of its flags and the count of audit errors, hence the expected "1 1 16384 0".
        TsTestPythonResult r = tsTestRunPython(
            "import sys, ezdxf\ndoc = ezdxf.readfile(sys.argv[1])\n"
            "vp = [e for e in doc.layout('Layout1') if e.dxftype() == 'VIEWPORT'] if 'Layout1' in doc.layouts else [e for e in doc.entitydb.values() if e.dxftype() == 'VIEWPORT']\n"
            "print(len(vp), vp[0].dxf.status, vp[0].dxf.flags & 16384, len(doc.audit().errors))\n",
            {path});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("1 1 16384 0"), std::string::npos) << r.output;
    }
}
