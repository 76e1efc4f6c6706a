// The host's drawing commands, run with their answers as a script gives them.

#include "host/ap/docman.h"
#include "host/ap/findfile.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/text.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/pal/fs.h"
#include "host/rx/sysvar.h"
#include "tests/support/host_commands.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

class HostCommands : public ::testing::Test {
protected:
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        m_doc = tsDocManagerPtr()->newDocument();
        m_folder = tsTestMakeFolder("commands");
    }
    // Runs a command with its answers (";" separates them); returns what it printed.
    std::string run(const char16_t* command, const TsString& answers = TsString()) {
        return tsTestRunCommand(command, answers);
    }
    TsDbDatabase* db() const { return m_doc->database(); }
    std::vector<TsDbEntity*> entities(TsDbObjectId block = TsDbObjectId()) const {
        std::vector<TsDbEntity*> out;
        if (block.isNull()) block = db()->modelSpaceId();
        for (TsDbObjectId id : static_cast<TsDbBlockTableRecord*>(block.object())->entityIds())
            if (id.isAlive()) out.push_back(static_cast<TsDbEntity*>(id.object()));
        return out;
    }
    TsDbObjectId block(const TsString& name) const {
        TsDbObjectPointer<TsDbBlockTable> t(db()->blockTableId(), TsDb::kForRead);
        TsDbObjectId id;
        t->getAt(name, id);
        return id;
    }
    // A drawing file with a block Door (two lines, a WIDTH attribute) in its model space.
    std::string doorFile(const std::string& name) {
        TsDbDatabase file;
        TsDbDrawingBuilder b(&file);
        b.line(TsGePoint3d(), TsGePoint3d(0, 2, 0));
        b.line(TsGePoint3d(1, 0, 0), TsGePoint3d(1, 2, 0));
        b.attributeDefinition(file.modelSpaceId(), u"WIDTH", u"Door width", u"900", TsGePoint3d());
        file.setInsunits(TsDb::kUnitsMillimeters);
        std::string path = m_folder + "/" + name;
        EXPECT_EQ(file.saveAs(TsString(path)), Tsro::eOk);
        return path;
    }
    TsApDocument* m_doc = nullptr;
    std::string m_folder;
};

}  // namespace

TEST_F(HostCommands, LineCircleArcAndText) {
    run(u"LINE", u"0,0;10,0;@0,10;U;@0,5;C");
    auto made = entities();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(static_cast<TsDbLine*>(made[1])->endPoint(), TsGePoint3d(10, 5, 0));  // the undone segment is gone
    EXPECT_EQ(static_cast<TsDbLine*>(made[2])->endPoint(), TsGePoint3d(0, 0, 0));   // closed
    run(u"CIRCLE", u"5,5;2.5");
    run(u"ARC", u"0,0;1,0;0,1");
    run(u"TEXT", u"1,2;;90;Hello world");
    made = entities();
    ASSERT_EQ(made.size(), 6u);
    auto* circle = TsDbCircle::cast(made[3]);
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->radius(), 2.5);
    auto* arc = TsDbArc::cast(made[4]);
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->endAngle(), 3.14159265358979323846 / 2, 1e-12);
    auto* text = TsDbText::cast(made[5]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textString(), u"Hello world");
    EXPECT_EQ(text->height(), 2.5);
    EXPECT_NEAR(text->rotation(), 3.14159265358979323846 / 2, 1e-12);
    // Entities go on the current layer.
    TsDbObjectId walls = TsDbDrawingBuilder(db()).layer(u"Walls");
    db()->setClayer(walls);
    run(u"CIRCLE", u"0,0;1");
    EXPECT_EQ(entities().back()->layerId(), walls);
    EXPECT_NE(run(u"CIRCLE", u"0,0;-1").find("positive"), std::string::npos);
}

TEST_F(HostCommands, EraseExplodeAndChangeProperties) {
    TsDbDrawingBuilder b(db());
    TsDbObjectId door = b.block(u"Door");
    b.line(TsGePoint3d(), TsGePoint3d(0, 2, 0), door);
    b.circle(TsGePoint3d(), 0.5, door);
    TsDbObjectId ref = b.reference(u"Door", TsGePoint3d(10, 0, 0));
    TsDbObjectId line = b.line(TsGePoint3d(), TsGePoint3d(5, 5, 0));
    TsDbObjectId locked = b.layer(u"Locked", 1, false, false, true);
    TsDbObjectId onLocked = b.circle(TsGePoint3d(), 9);
    {
        TsDbObjectPointer<TsDbEntity> e(onLocked, TsDb::kForWrite);
        e->setLayer(locked);
    }
    std::string out = run(u"CHPROP", TsString(u"#") + line.handle().text() + u";;c;3;lw;0.5;la;Locked;");
    auto* l = static_cast<TsDbEntity*>(line.object());
    EXPECT_EQ(l->colorIndex(), 3);
    EXPECT_EQ(l->layerId(), locked);
    EXPECT_EQ(l->lineWeight(), 50);
    // Objects on locked layers are left alone.
    out = run(u"ERASE", u"ALL;");
    EXPECT_NE(out.find("2 objects are on a locked layer."), std::string::npos) << out;
    EXPECT_TRUE(ref.isErased());
    EXPECT_TRUE(onLocked.isAlive());
    run(u"U");
    EXPECT_TRUE(ref.isAlive());
    run(u"EXPLODE", TsString(ref.handle().text()) + u";");
    EXPECT_TRUE(ref.isErased());
    auto parts = entities();
    ASSERT_EQ(parts.size(), 4u);  // the line and circle on "Locked", then the door's two parts
    EXPECT_EQ(static_cast<TsDbLine*>(parts[2])->endPoint(), TsGePoint3d(10, 2, 0));
    EXPECT_NE(run(u"ERASE", u"L;").find("1 found"), std::string::npos);
    EXPECT_EQ(entities().size(), 3u);
}

TEST_F(HostCommands, InsertBlocksAndDrawingFiles) {
    std::string file = doorFile("Door.dwg");
    tsapSetSupportPath({TsString(m_folder)});
    db()->setInsunits(TsDb::kUnitsMeters);
    // A drawing found on the search path by its block name, with the attribute asked for.
    run(u"-INSERT", u"Door;5,5;;;;1000");
    TsDbObjectId doorBlock = block(u"Door");
    ASSERT_FALSE(doorBlock.isNull());
    auto* ref = TsDbBlockReference::cast(entities().back());
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->position(), TsGePoint3d(5, 5, 0));
    EXPECT_DOUBLE_EQ(ref->scaleFactors().sx, 0.001);  // millimetres into metres
    ASSERT_EQ(ref->attributeIds().size(), 1u);
    EXPECT_EQ(static_cast<TsDbAttribute*>(ref->attributeIds()[0].object())->textString(), u"1000");
    TsVarValue insname;
    tsedGetVar(u"INSNAME", insname);
    EXPECT_EQ(insname.text, u"Door");
    // The block is there now: no file, scales and rotation as given, the default kept.
    run(u"-INSERT", u"door;0,0;2;3;45;");
    ref = TsDbBlockReference::cast(entities().back());
    EXPECT_DOUBLE_EQ(ref->scaleFactors().sy, 0.003);
    EXPECT_NEAR(ref->rotation(), 3.14159265358979323846 / 4, 1e-12);
    EXPECT_EQ(static_cast<TsDbAttribute*>(ref->attributeIds()[0].object())->textString(), u"900");
    // name=file redefines without asking; "*" explodes the reference once placed.
    std::string other = doorFile("Other.dxf");
    EXPECT_NE(run(u"-INSERT", TsString("Door=" + other) + u";1,1;;;;").find("redefined"), std::string::npos);
    size_t before = entities().size();
    run(u"-INSERT", u"*Door;0,0;;;");
    EXPECT_EQ(entities().size(), before + 3);  // two lines and the attribute definition, no reference
    EXPECT_FALSE(TsDbBlockReference::cast(entities().back()));
    EXPECT_NE(run(u"-INSERT", u"Missing").find("Block \"Missing\" not found."), std::string::npos);
    // A file named by the user that is not there is what is missing, whether the block exists or not.
    for (const char16_t* request : {u"Z=/missing.dxf", u"Door=/missing.dxf", u"/missing.dxf"}) {
        std::string out = run(u"-INSERT", request);
        EXPECT_NE(out.find("File \"/missing.dxf\" not found."), std::string::npos) << out;
        EXPECT_EQ(out.find("Block"), std::string::npos) << out;
    }
    EXPECT_NE(run(u"-INSERT", u"?;Door;^C").find("\"Door\""), std::string::npos);
    // A file holding a block of its own name would make the block hold itself.
    TsDbDatabase selfish;
    TsDbDrawingBuilder sb(&selfish);
    sb.block(u"Loop");
    sb.reference(u"Loop", TsGePoint3d());
    ASSERT_EQ(selfish.saveAs(TsString(m_folder + "/Loop.dwg")), Tsro::eOk);
    EXPECT_NE(run(u"-INSERT", u"Loop").find("contain itself"), std::string::npos);
    EXPECT_TRUE(block(u"Loop").isNull());
}

TEST_F(HostCommands, WriteBlocksTheWholeDrawingAndObjects) {
    TsDbDrawingBuilder b(db());
    TsDbObjectId door = b.block(u"Door");
    b.line(TsGePoint3d(), TsGePoint3d(0, 2, 0), door);
    b.reference(u"Door", TsGePoint3d(3, 3, 0));
    TsDbObjectId circle = b.circle(TsGePoint3d(7, 7, 0), 1);
    std::string whole = m_folder + "/whole.dwg";
    run(u"-WBLOCK", TsString(whole) + u";*");
    TsDbDatabase check(false, true);
    ASSERT_EQ(check.readDwgFile(TsString(whole)), Tsro::eOk);
    EXPECT_EQ(static_cast<TsDbBlockTableRecord*>(check.modelSpaceId().object())->entityIds().size(), 2u);
    // The file exists: replaced after a yes ("=" names the block "whole", which is not there);
    // a DXF name asks for its precision.
    EXPECT_NE(run(u"-WBLOCK", TsString(whole) + u";_Y;=").find("Block \"whole\" not found."), std::string::npos);
    std::string doorDwg = m_folder + "/Door.dxf";
    run(u"-WBLOCK", TsString(doorDwg) + u";16;=");
    ASSERT_EQ(check.readDwgFile(TsString(doorDwg)), Tsro::eOk);
    EXPECT_EQ(static_cast<TsDbBlockTableRecord*>(check.modelSpaceId().object())->entityIds().size(), 1u);
    std::string part = m_folder + "/part.dwg";
    run(u"-WBLOCK", TsString(part) + u";;7,7;" + circle.handle().text() + u";");
    ASSERT_EQ(check.readDwgFile(TsString(part)), Tsro::eOk);
    EXPECT_EQ(check.insbase(), TsGePoint3d(7, 7, 0));
    EXPECT_TRUE(circle.isAlive());  // the objects stay in the drawing
    // With EXPERT 2 an existing file is replaced without a question.
    tsedSetVar(u"EXPERT", TsVarValue::ofShort(2));
    run(u"-WBLOCK", TsString(part) + u";Door");
    tsedSetVar(u"EXPERT", TsVarValue::ofShort(0));
    // Declining leaves the file as it was.
    std::string kept = tsTestReadFile(part);
    run(u"-WBLOCK", TsString(part) + u";N");
    EXPECT_EQ(tsTestReadFile(part), kept);
}

TEST_F(HostCommands, OpenSaveAndUndo) {
    std::string path = m_folder + "/plan.dxf";
    run(u"CIRCLE", u"0,0;1");
    run(u"QSAVE", TsString(path));  // never saved: asks for the name
    EXPECT_EQ(m_doc->fileName(), TsString(path));
    run(u"CIRCLE", u"0,0;2");
    run(u"SAVE");
    run(u"CIRCLE", u"0,0;3");
    run(u"UNDO", u"2");
    EXPECT_EQ(entities().size(), 1u);
    std::string copy = m_folder + "/copy.dwg";
    run(u"SAVEAS", TsString(copy));
    EXPECT_EQ(m_doc->fileName(), TsString(copy));
    run(u"NEW");
    EXPECT_NE(tsCurDoc(), m_doc);
    run(u"OPEN", TsString(path));
    ASSERT_NE(tsCurDoc(), nullptr);
    EXPECT_EQ(tsCurDoc()->fileName(), TsString(path));
    EXPECT_EQ(static_cast<TsDbBlockTableRecord*>(tsdbWorkingDatabase()->modelSpaceId().object())->entityIds().size(), 2u);
    EXPECT_NE(run(u"OPEN", TsString(m_folder + "/none.dwg")).find("does not exist"), std::string::npos);
}
