// Drawing files: what the host writes reads back the same, passes an independent reader's
// audit, and the independent reader's drawings read back into the host.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/text.h"
#include "tests/host/db/db_test_util.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace {

std::string folder() {
    static std::string f = tsTestMakeFolder("dxf");
    return f;
}

}  // namespace

TEST(DxfRoundTrip, EverythingTheDatabaseModelsComesBack) {
    TsDbDatabase db;
    tsTestBuildSampleDrawing(&db);
    const std::string before = tsTestDumpDatabase(&db, true);
    for (const char* name : {"/sample.dxf", "/sample.dwg", "/sample.dwt", "/sample.dws"}) {
        TsString path(folder() + name);
        ASSERT_EQ(db.dxfOut(path), Tsro::eOk) << name;
        TsDbDatabase back(false, true);
        ASSERT_EQ(back.readDwgFile(path), Tsro::eOk) << back.lastReadMessage();
        EXPECT_EQ(tsTestDumpDatabase(&back, true), before) << name;
        EXPECT_EQ(back.fileName(), path);
    }
    // A second generation is the same again (nothing drifts through the text).
    TsString first(folder() + "/sample.dxf"), second(folder() + "/second.dxf");
    TsDbDatabase back(false, true);
    ASSERT_EQ(back.dxfIn(first), Tsro::eOk);
    ASSERT_EQ(back.saveAs(second), Tsro::eOk);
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
for b in doc.blocks:
    print("block", b.name, " ".join(e.dxftype() for e in b))
for e in doc.modelspace():
    if e.dxftype() == "INSERT":
        print("insert", e.dxf.name, " ".join(a.dxf.tag + "=" + a.dxf.text for a in e.attribs))
    else:
        print("entity", e.dxftype(), e.dxf.layer)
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
    std::cout << r.output;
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
    std::vector<std::string> lines;
};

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
            if (auto* ref = TsDbBlockReference::cast(ent.get())) {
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
        SCOPED_TRACE(version);
        std::string path = folder() + "/made-" + version + ".dxf";
        TsTestPythonResult r = tsTestRunPython(kMakeWithEzdxf, {path, version});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        TsDbDatabase db(false, true);
        ASSERT_EQ(db.dxfIn(TsString(path)), Tsro::eOk) << db.lastReadMessage();
        Seen s = describe(db);
        for (auto& l : s.lines) std::cout << l << "\n";
        std::cout << db.lastReadMessage() << "\n";
    }
}
