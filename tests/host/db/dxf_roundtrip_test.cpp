// Drawing files: what the host writes reads back the same, passes an independent reader's
// audit, and the independent reader's drawings read back into the host.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/text.h"
#include "host/db/symtab.h"
#include "tests/host/db/db_test_util.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <map>

namespace {

// Made on the first call and shared by the tests of this process, so each test has to use file
// names of its own.
std::string folder() {
    static std::string f = tsTestMakeFolder("dxf");
    return f;
}

}  // namespace

// The dump taken before writing is the measure: a drawing read back has to give the same text. A
// property missing from the dump would therefore not be noticed here.
TEST(DxfRoundTrip, EverythingTheDatabaseModelsComesBack) {
    TsDbDatabase db;
    tsTestBuildSampleDrawing(&db);
    const std::string before = tsTestDumpDatabase(&db, true);
    // The same dxfOut writes all four, so the extension does not change the format, and
    // readDwgFile has to recognise DXF text under each of them.
    for (const char* name : {"/sample.dxf", "/sample.dwg", "/sample.dwt", "/sample.dws"}) {
        TsString path(folder() + name);
        ASSERT_EQ(db.dxfOut(path), Tsro::eOk) << name;
        TsDbDatabase back(false, true);
        ASSERT_EQ(back.readDwgFile(path), Tsro::eOk) << back.lastReadMessage();
        EXPECT_EQ(tsTestDumpDatabase(&back, true), before) << name;
        // A successful read gives the database the path it was read from.
        EXPECT_EQ(back.fileName(), path);
    }
    // A second generation is the same again (nothing drifts through the text).
    TsString first(folder() + "/sample.dxf"), second(folder() + "/second.dxf");
    // Reads the file the loop left behind, this time with dxfIn and saveAs, so the other pair of
    // calls for reading and writing is covered too.
    TsDbDatabase back(false, true);
    ASSERT_EQ(back.dxfIn(first), Tsro::eOk);
    ASSERT_EQ(back.saveAs(second), Tsro::eOk);
    // Compared byte for byte, so anything that differs from one save to the next, such as a time,
    // a newly given handle or another order of records, fails here.
    EXPECT_EQ(tsTestReadFile(second.toUtf8()), tsTestReadFile(first.toUtf8()));
}

namespace {
// Audits a file with ezdxf and lists what it reads: blocks with their entity kinds, and the
// references of model space with their attributes.
const char* kAuditAndList = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
for e in auditor.errors: print("ERROR", e.code, e.message)
for e in auditor.fixes: print("FIX", e.code, e.message)
print("insunits", doc.header.get("$INSUNITS"))
for l in doc.layers:
    print("layer", l.dxf.name, "frozen" if l.is_frozen() else "", "off" if l.is_off() else "", "locked" if l.is_locked() else "")
for b in doc.blocks:
    r = b.block_record
    print("block", b.name, "units", r.dxf.units, "explode", r.dxf.explode, "scale", r.dxf.scale, ":", " ".join(e.dxftype() for e in b))
    for a in b.query("ATTDEF"):
        print("attdef", b.name, a.dxf.tag, a.dxf.text, "constant" if a.is_const else "", "preset" if a.dxf.flags & 8 else "")
for e in doc.modelspace():
    if e.dxftype() == "INSERT":
        print("insert", e.dxf.name, "%.6f" % e.dxf.rotation, "%g" % e.dxf.xscale, " ".join(a.dxf.tag + "=" + a.dxf.text for a in e.attribs))
    elif e.dxftype() == "TEXT":
        print("text", e.dxf.text)
)PY";
}  // namespace

TEST(DxfRoundTrip, TheIndependentReaderAuditsAndReadsWhatTheHostWrites) {
    if (!tsTestHaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    TsDbDatabase db;
    tsTestBuildSampleDrawing(&db);
    std::string path = folder() + "/checked.dwg";
    ASSERT_EQ(db.saveAs(TsString(path)), Tsro::eOk);
    TsTestPythonResult r = tsTestRunPython(kAuditAndList, {path});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The script ends normally even when the audit finds something, so its findings have to be
    // looked for in the output. FIX lines are repairs ezdxf made by itself, and a file from the
    // host should need none.
    EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("FIX"), std::string::npos) << r.output;
    // Each line is searched for on its own, so their order does not matter. Python prints a space
    // between arguments even when one is empty, which explains the blanks: "layer Off  off " is
    // the name, an empty frozen mark, off and an empty locked mark. The entity kinds of a block do
    // stand in drawing order.
    for (const char* line : {
             "insunits 4\n",
             "layer Frozen frozen  \n",
             "layer Off  off \n",
             "layer Locked   locked\n",
             "block *Model_Space units 0 explode 1 scale 0 : INSERT INSERT INSERT LINE CIRCLE ARC ELLIPSE POINT SOLID "
             "LWPOLYLINE POLYLINE POLYLINE SPLINE TEXT MTEXT\n",
             "block Knob units 0 explode 1 scale 0 : CIRCLE\n",
             "block Door units 4 explode 0 scale 1 : LINE ARC INSERT ATTDEF ATTDEF ATTDEF\n",
             "attdef Door WIDTH 900  \n",
             "attdef Door MAKER Acme Doors constant \n",
             "attdef Door FIRE EI30  preset\n",
             "insert Door 28.647890 1 WIDTH=1000 FIRE=EI30\n",
             "insert Door 0.000000 2 WIDTH=900 FIRE=EI30\n",
             "insert Tag 0.000000 1 \n",
             "text Centred\n",
         })
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    // Every file the host writes passes: the whole-drawing copy and a written block too.
    TsDbDatabase* copy = nullptr;
    ASSERT_EQ(db.wblock(copy, TsDbObjectIdArray{}, TsGePoint3d()), Tsro::eOk);
    // The caller owns the copy, and this frees it when the test ends, also when an ASSERT below
    // returns early.
    std::unique_ptr<TsDbDatabase> owned(copy);
    std::string empty = folder() + "/empty.dxf";
    ASSERT_EQ(copy->dxfOut(TsString(empty)), Tsro::eOk);
    // The copy goes through the same script, but only its errors and repairs count now, not the
    // listing.
    r = tsTestRunPython(kAuditAndList, {empty});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("FIX"), std::string::npos) << r.output;
}

namespace {
const char* kMakeWithEzdxf = R"PY(
import sys, ezdxf
doc = ezdxf.new(sys.argv[2])
doc.header["$INSUNITS"] = 6
doc.layers.add("Walls", color=1)
doc.layers.add("Hidden", color=2).freeze()
doc.layers.add("Fixed", color=3).lock()
door = doc.blocks.new("Door", base_point=(1, 0))
door.add_line((0, 0), (0, 2))
door.add_arc((0, 0), 1, 0, 90)
door.add_attdef("WIDTH", (0, -1), dxfattribs={"prompt": "Door width"}).dxf.text = "900"
door.add_attdef("MAKER", (0, -2), dxfattribs={"flags": 2}).dxf.text = "Acme"
door.block_record.dxf.units = 4
if sys.argv[2] != "R12":
    door.block_record.dxf.explode = 0
frame = doc.blocks.new("Frame")
frame.add_blockref("Door", (5, 0))
frame.add_lwpolyline([(0, 0), (10, 0), (10, 10)], close=True) if sys.argv[2] != "R12" else frame.add_polyline2d([(0, 0), (10, 0), (10, 10)], close=True)
msp = doc.modelspace()
ref = msp.add_blockref("Door", (10, 20), dxfattribs={"rotation": 90, "xscale": 2, "yscale": 2, "zscale": 2})
ref.add_auto_attribs({"WIDTH": "1200"})
msp.add_blockref("Frame", (0, 0))
msp.add_line((0, 0), (3, 4), dxfattribs={"layer": "Walls", "color": 5})
msp.add_circle((1, 1), 2)
msp.add_text("Hello \u00e9", dxfattribs={"height": 2.5, "insert": (1, 2)})
msp.add_polyline2d([(0, 0), (1, 0), (1, 1)])
msp.add_polyline3d([(0, 0, 0), (1, 2, 3)])
if sys.argv[2] != "R12":
    msp.add_mtext("Line one\\PLine two", dxfattribs={"char_height": 1.5, "insert": (0, 50)})
    msp.add_ellipse((0, 0), major_axis=(4, 0), ratio=0.5)
    msp.add_spline([(0, 0), (1, 2), (3, 2), (4, 0)])
    msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (5, 0)], format="xyseb")
msp.add_point((7, 8, 9))
doc.saveas(sys.argv[1])
)PY";

struct Seen {
    std::map<std::string, int> kinds;
    // One line for each block, in the order of the block table.
    std::vector<std::string> lines;
};

// Walks the block table, model space and paper space included, and writes the class names of each
// block's entities in drawing order, as in "block Door: TsDbLine TsDbArc". Whole drawings can then
// be compared as lists of text, where a missing, extra or moved entity shows at once.
Seen describe(TsDbDatabase& db) {
    Seen s;
    TsDbObjectPointer<TsDbBlockTable> bt(db.blockTableId(), TsDb::kForRead);
    for (auto it = bt->newIterator(); !it->done(); it->step()) {
        TsDbObjectId bid;
        it->getRecordId(bid);
        TsDbObjectPointer<TsDbBlockTableRecord> btr(bid, TsDb::kForRead);
        std::string line = "block " + btr->getName().toUtf8() + ":";
        for (auto e = btr->newIterator(); !e->done(); e->step()) {
            TsDbObjectId eid;
            e->getEntityId(eid);
            TsDbObjectPointer<TsDbEntity> ent(eid, TsDb::kForRead);
            std::string kind = ent->isA()->name().toUtf8();
            line += " " + kind;
            ++s.kinds[kind];
            // The cast gives null for entities of other kinds, so only references go on to list
            // attributes.
            if (auto* ref = TsDbBlockReference::cast(ent.get())) {
                // Attributes belong to their reference and are not met by the walk over the block.
                // They are written behind it as TAG=value, and one without text shows as "MAKER=".
                for (TsDbObjectId a : ref->attributeIds()) {
                    TsDbObjectPointer<TsDbAttribute> attr(a, TsDb::kForRead);
                    line += " " + attr->tag().toUtf8() + "=" + attr->textString().toUtf8();
                }
            }
        }
        s.lines.push_back(line);
    }
    return s;
}
}  // namespace

TEST(DxfRoundTrip, TheHostReadsWhatTheIndependentWriterMakes) {
    if (!tsTestHaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    for (const char* version : {"R2013", "R2000", "R2018", "R12"}) {
        // Names the version in each failure below. An ASSERT that fails ends the whole test, so
        // the versions after it are then not tried.
        SCOPED_TRACE(version);
        std::string path = folder() + "/made-" + version + ".dxf";
        TsTestPythonResult r = tsTestRunPython(kMakeWithEzdxf, {path, version});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        TsDbDatabase db(false, true);
        ASSERT_EQ(db.dxfIn(TsString(path)), Tsro::eOk) << db.lastReadMessage();
        Seen s = describe(db);
        bool r12 = std::string(version) == "R12";
        // The whole list is compared, so a block too many fails as well. The script gives a value
        // for WIDTH only, which is why MAKER is there with empty text. For R12 the lightweight
        // polyline in Frame is a 2D polyline, and the last kinds of model space are missing.
        std::vector<std::string> expected{
            r12 ? "block *Model_Space: TsDbBlockReference WIDTH=1200 MAKER= TsDbBlockReference TsDbLine TsDbCircle "
                  "TsDbText TsDb2dPolyline TsDb3dPolyline TsDbPoint"
                : "block *Model_Space: TsDbBlockReference WIDTH=1200 MAKER= TsDbBlockReference TsDbLine TsDbCircle "
                  "TsDbText TsDb2dPolyline TsDb3dPolyline TsDbMText TsDbEllipse TsDbSpline TsDbPolyline TsDbPoint",
            "block *Paper_Space:",
            "block Door: TsDbLine TsDbArc TsDbAttributeDefinition TsDbAttributeDefinition",
            r12 ? "block Frame: TsDbBlockReference TsDb2dPolyline" : "block Frame: TsDbBlockReference TsDbPolyline"};
        EXPECT_EQ(s.lines, expected);
        // R12 has no insertion units; R2000 has no block units or explodability yet.
        bool blockRecordValues = !r12 && std::string(version) != "R2000";
        // The header value 6 set by the script means metres, and the 4 of the Door block means
        // millimetres.
        EXPECT_EQ(db.insunits(), r12 ? TsDb::kUnitsUndefined : TsDb::kUnitsMeters);
        // Records and values as ezdxf wrote them.
        TsDbObjectPointer<TsDbBlockTable> bt(db.blockTableId(), TsDb::kForRead);
        TsDbObjectId doorId;
        // The script calls the block "Door"; asking for "DOOR" checks that block names are found
        // whatever their case.
        ASSERT_EQ(bt->getAt(u"DOOR", doorId), Tsro::eOk);
        auto* door = static_cast<TsDbBlockTableRecord*>(doorId.object());
        EXPECT_EQ(door->origin(), TsGePoint3d(1, 0, 0));
        EXPECT_TRUE(door->hasAttributeDefinitions());
        if (blockRecordValues) {
            EXPECT_EQ(door->blockInsertUnits(), TsDb::kUnitsMillimeters);
            EXPECT_FALSE(door->explodable());
        }
        // Entity 3 comes after the line, the arc and the WIDTH definition. The script's flag value
        // of 2 is what makes it constant.
        auto* maker = TsDbAttributeDefinition::cast(door->entityIds()[3].object());
        ASSERT_NE(maker, nullptr);
        EXPECT_EQ(maker->tag(), u"MAKER");
        EXPECT_TRUE(maker->isConstant());
        auto* ms = static_cast<TsDbBlockTableRecord*>(db.modelSpaceId().object());
        auto* ref = TsDbBlockReference::cast(ms->entityIds()[0].object());
        ASSERT_NE(ref, nullptr);
        // The script turns the reference by 90 degrees, and the host holds the angle in radians.
        EXPECT_NEAR(ref->rotation(), 3.14159265358979323846 / 2, 1e-12);
        EXPECT_EQ(ref->scaleFactors(), TsGeScale3d(2));
        EXPECT_EQ(ref->position(), TsGePoint3d(10, 20, 0));
        // Two references, a line and a circle come before the text. The entities that depend on
        // the version are added after it, so the index is right for R12 as well.
        auto* text = TsDbText::cast(ms->entityIds()[4].object());
        ASSERT_NE(text, nullptr);
        // DXF text is UTF-8 from R2007 on and in a code page before, so the four versions take
        // this letter through both ways of decoding.
        EXPECT_EQ(text->textString(), u"Hello \u00e9");
        TsDbObjectPointer<TsDbLayerTable> layers(db.layerTableId(), TsDb::kForRead);
        TsDbObjectId hidden, fixed;
        ASSERT_EQ(layers->getAt(u"Hidden", hidden), Tsro::eOk);
        ASSERT_EQ(layers->getAt(u"Fixed", fixed), Tsro::eOk);
        EXPECT_TRUE(static_cast<TsDbLayerTableRecord*>(hidden.object())->isFrozen());
        EXPECT_TRUE(static_cast<TsDbLayerTableRecord*>(fixed.object())->isLocked());
        // And what the host writes of it passes the audit.
        std::string again = folder() + "/again-" + version + ".dwg";
        // Written under a .dwg name, and still a file that ezdxf can open, because the host writes
        // DXF text.
        ASSERT_EQ(db.saveAs(TsString(again)), Tsro::eOk);
        TsTestPythonResult audit = tsTestRunPython(kAuditAndList, {again});
        ASSERT_EQ(audit.exitCode, 0) << audit.output;
        // Only errors count here. Repairs are not looked for, unlike in the test of the host's own
        // sample.
        EXPECT_EQ(audit.output.find("ERROR"), std::string::npos) << audit.output;
    }
}

// Names keep every character they were read with: control characters (as DXF carries them), names
// that differ only there, and characters the code page lacks.
TEST(DxfRoundTrip, NamesComeBackByteForByte) {
    TsDbDatabase db;
    // The first two names differ only in their last character. If the control character became a
    // blank on the way, they would be one name and the read would fail for a layer that appears
    // twice. The line break in the last name would split its value over two lines of the file if
    // it were written as it is.
    const TsString names[] = {TsString(u"A\u0001"), TsString(u"A "), TsString(u"T\u00fcr\u0002"), TsString(u"\u0414\u0432\u0435\u0440\u044c"),
                              TsString(u"two\nlines")};
    {
        // The table is open for writing in this scope only, so it is closed again before the
        // drawing is written.
        TsDbObjectPointer<TsDbLayerTable> layers(db.layerTableId(), TsDb::kForWrite);
        for (const TsString& n : names) {
            auto* l = new TsDbLayerTableRecord();
            l->setName(n);
            ASSERT_EQ(layers->add(l), Tsro::eOk) << n;
            // The record is held by a plain pointer, so no object pointer closes it at the end of
            // the scope.
            l->close();
        }
    }
    TsString path(folder() + "/names.dxf");
    ASSERT_EQ(db.dxfOut(path), Tsro::eOk);
    TsDbDatabase back(false, true);
    ASSERT_EQ(back.dxfIn(path), Tsro::eOk) << back.lastReadMessage();
    TsDbObjectPointer<TsDbLayerTable> layers(back.layerTableId(), TsDb::kForRead);
    for (const TsString& n : names) {
        TsDbObjectId id;
        ASSERT_EQ(layers->getAt(n, id), Tsro::eOk) << n;
        // Finding the layer is not enough, because a lookup may be looser than equality, as it is
        // with the case of block names; the stored name has to be the same character for
        // character.
        EXPECT_EQ(static_cast<TsDbLayerTableRecord*>(id.object())->getName(), n);
    }
}
