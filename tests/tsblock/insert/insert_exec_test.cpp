// Running prepared insertions: the routes, direct and dragged insertion inside the insert guard,
// and nothing left behind by a failed or cancelled one.

#include "host/db/viewport.h"
#include "host/ed/view.h"
#include "tests/tsblock/insert/insert_fixture.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/file_mod_time.h"
#include "tsblock/insert/insert_guard.h"
#include "tsblock/insert/insert_ui_models.h"
#include "tsblock/insert/original_filepath.h"
#include "tsblock/insert/pending_insert.h"

namespace {

// What an independent reader sees of a drawing: its blocks with their entity kinds, layers with
// their locks, text styles and the references of model space.
std::string ezdxfView(const TsString& path) {
    // Tables are sorted by name, so their order in the file does not count, while model space
    // keeps its order. Names with a leading star belong to layouts and anonymous blocks and are
    // skipped. Handles are not printed, so two files with equal content give equal text even when
    // their handles differ.
    const char* program = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
for b in sorted(doc.blocks, key=lambda b: b.name):
    if b.name.lower().startswith('*'): continue
    print('block', b.name, sorted(e.dxftype() for e in b))
for l in sorted(doc.layers, key=lambda l: l.dxf.name):
    print('layer', l.dxf.name, l.is_locked())
for s in sorted(doc.styles, key=lambda s: s.dxf.name):
    print('style', s.dxf.name)
for e in doc.modelspace():
    if e.dxftype() == 'INSERT': print('insert', e.dxf.name, tuple(e.dxf.insert), len(e.attribs))
    else: print(e.dxftype())
)";
    TsTestProcessResult r = tsTestRun("/usr/bin/python3", {"-c", program, path.toUtf8()});
    // Two failed runs could print the same error and compare as equal, so the exit code is checked
    // too.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

// Keeps each value the variable takes, in order, so that a change that is later undone can still
// be seen. The variable holds a pointer to it, so it must be removed before it goes out of scope.
struct VarTrail : TsRxVariableReactor {
    std::vector<long long> values;
    void changed(const TsRxVariable*, const TsVarValue& v) override { values.push_back(v.integer); }
};

// Each test starts from a drawing with known content and editor state, and a picture of both is
// kept. After a failed or cancelled run, expectNothingLeft compares the drawing with that picture.
class ExecTest : public InsertTest {
protected:
    void SetUp() override {
        InsertTest::SetUp();
        lib = writeLibrary("library.dwg", {"Chair", "Desk"});
        // The drawing before: a block of its own, a locked layer, units and editor state.
        TsDbDrawingBuilder b(db);
        b.block(u"Own");
        b.reference(u"Own", TsGePoint3d(1, 1, 0));
        locked = b.layer(u"Locked", 1, false, false, true);
        db->setInsunits(TsDb::kUnitsInches);
        setShort(u"DYNMODE", 3);
        setShort(u"EXPERT", 0);
        tsedSetVar(u"LASTPOINT", TsVarValue::ofPoint(1, 2, 3));
        before = TsString(folder + "/before.dxf");
        // Written after all the set-up changes, so that any later difference comes from the
        // insertion under test.
        EXPECT_EQ(db->dxfOut(before), Tsro::eOk);
        // A copy, not a pointer, since the live view changes when the insertion zooms.
        view = *tsedViewOf(doc);
    }
    // A model ready for insertBlockDirectly or dragInsertBlockModal, which the tests call without
    // going through doInsert. insertWillStart runs once the name, source and option are set;
    // point, scale and post-processing are left to the test.
    TsBlockInsertData libraryModel(const TsString& name = u"Chair") {
        TsBlockInsertData m;
        m.name = name;
        m.sourcePath = lib;
        m.redefineOption = kRedefineInsertKeep;
        m.insertWillStart();
        return m;
    }
    // Checks the block table, units, variables, layer lock, view and finally the whole drawing as
    // an outside reader sees it. It expects exactly one run in the event list, so a test that runs
    // more than one insertion must clear the list in between.
    void expectNothingLeft() {
        EXPECT_FALSE(hasBlock(u"Chair"));
        EXPECT_TRUE(findBlockIdByName(u"Chair", db, false).isNull());
        EXPECT_TRUE(findBlockIdByName(u"Chair", db, true).isNull());
        EXPECT_EQ(db->insunits(), TsDb::kUnitsInches);
        EXPECT_EQ(shortVar(u"DYNMODE"), 3);
        EXPECT_EQ(shortVar(u"EXPERT"), 0);
        TsVarValue last;
        tsedGetVar(u"LASTPOINT", last);
        EXPECT_EQ(last.point[0], 1.0);
        EXPECT_EQ(last.point[2], 3.0);
        EXPECT_TRUE(TsDbLayerTableRecord::cast(locked.object())->isLocked());
        // The revert has to come before the end of the transaction; an "add" entry here would mean
        // that the failed block reached the recent list.
        EXPECT_EQ(events, (std::vector<std::string>{"start", "revert", "end"}));
        TsEdView* now = tsedViewOf(doc);
        EXPECT_EQ(now->center.x, view.center.x);
        EXPECT_EQ(now->center.y, view.center.y);
        EXPECT_DOUBLE_EQ(now->height, view.height);
        TsString after(folder + "/after.dxf");
        ASSERT_EQ(db->dxfOut(after), Tsro::eOk);
        // The direct checks above know what to look for; this comparison also finds stray layers,
        // text styles and entities that came along from the library.
        EXPECT_EQ(ezdxfView(after), ezdxfView(before));
    }

    TsString lib, before;
    TsDbObjectId locked;
    TsEdView view;
};

}  // namespace

TEST_F(ExecTest, ACancelledDragOfALibraryBlockLeavesNothingBehind) {
    TsBlockInsertData m = libraryModel();
    m.bPointOnScreen = true;
    // The drag is modal and reads its answers from this queue, so the cancel has to be waiting
    // before the call.
    TsEdInput::instance().pushAnswer(u"^C");
    TsOutputCapture out;
    EXPECT_FALSE(m.dragInsertBlockModal(1));
    EXPECT_TRUE(out.text().contains(u"Specify insertion point")) << out.text();
    EXPECT_EQ(tsedViewOf(doc)->zooms, view.zooms + 1);  // the view was put back
    expectNothingLeft();
}

TEST_F(ExecTest, AnExplosionRefusedItsLockLeavesNothingBehind) {
    TsBlockInsertData m = libraryModel();
    m.bPointOnScreen = false;
    m.point[0] = 20;
    m.postProcess = kBlockPostExplode;
    m.bUseGeoData = true;  // units of the source for the insertion, given back afterwards
    m.sourceInsUnits = TsDb::kUnitsMillimeters;
    // With the locked layer current, the insertion has to deal with the lock, and
    // expectNothingLeft then checks that the layer is locked again.
    db->setClayer(locked);
    // The copy's lock and the append's lock are given; the explosion's is refused.
    tsDocManagerPtr()->injectLockFault(Tsro::eLockViolation, 2);
    EXPECT_FALSE(m.insertBlockDirectly());
    EXPECT_EQ(m.errorCode, 71u);
    // The one reference left is that of Own from the set-up; the new one was appended before the
    // explosion failed and is gone again.
    EXPECT_EQ(referenceCount(), 1);
    // The current layer was changed by this test and not by the insertion, so the test puts it
    // back before the comparison.
    db->setClayer(db->layerZero());
    expectNothingLeft();
}

TEST_F(ExecTest, ADirectInsertionKeepsWhatItDidAndRecordsItsSource) {
    TsBlockInsertData m = libraryModel();
    m.bPointOnScreen = false;
    m.point[0] = 30;
    // The block is new to the drawing, which is the case in which its source file is recorded.
    m.blockExisted = false;
    m.insertSucceeded = true;
    TsOutputCapture out;
    ASSERT_TRUE(m.insertBlockDirectly());
    EXPECT_TRUE(hasBlock(u"Chair"));
    // Own from the set-up and the new Chair.
    EXPECT_EQ(referenceCount(), 2);
    EXPECT_TRUE(out.text().contains(u"Block \"Chair\" inserted at 30,0,0")) << out.text();
    // No "revert" between the two: a successful run keeps what the transaction added.
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
    Block_Original_File_Info info;
    ASSERT_TRUE(TsBlockOriginalFilepathDataManager::getOriginalFileInfo(findBlockIdByName(u"Chair", db, true), info));
    EXPECT_EQ(info.filePath, lib);
    EXPECT_EQ(info.modifyTime, TsFileModTime::getFileModifyTime(lib));
    // Again without redefinition: the record stays as it was.
    TsBlockOriginalFilepathDataManager::setOriginalFileInfo(findBlockIdByName(u"Chair", db, true), {u"/old.dwg", 1});
    m.blockExisted = true;
    ASSERT_TRUE(m.insertBlockDirectly());
    TsBlockOriginalFilepathDataManager::getOriginalFileInfo(findBlockIdByName(u"Chair", db, true), info);
    EXPECT_EQ(info.filePath, TsString(u"/old.dwg"));
}

TEST_F(ExecTest, ACancelledExplodedDragIsRolledBack) {
    TsBlockInsertData m = libraryModel();
    m.bPointOnScreen = true;
    m.postProcess = kBlockPostExplode;
    TsEdInput::instance().pushAnswer(u"^C");
    EXPECT_FALSE(m.dragInsertBlockModal(1));
    // Cancelling is no error: the call answers false, but the code stays 0 and there is nothing to
    // report.
    EXPECT_EQ(m.errorCode, 0u);
    expectNothingLeft();
}

TEST_F(ExecTest, DynamicInputIsOffForADragAndOnlyAPositiveValueIsNegated) {
    VarTrail trail;
    TsRxVariable* dynmode = TsRxVariablesDictionary::get()->getVariable(u"DYNMODE");
    dynmode->addReactor(&trail);
    struct Case {
        int before;
        std::vector<long long> trail;
    };
    // A positive 3 is turned to -3 for the drag and back to 3 after it, so two changes are seen.
    // With 0 or -2 dynamic input is already off, and the variable must not be written at all, not
    // even with its own value.
    for (const Case& c : {Case{3, {-3, 3}}, Case{0, {}}, Case{-2, {}}}) {
        setShort(u"DYNMODE", c.before);
        // Setting the start value above can itself be recorded, so the trail is emptied after it
        // and before the drag.
        trail.values.clear();
        TsBlockInsertData m = libraryModel(u"Desk");
        m.redefineOption = kRedefineOnly;  // also this way out gives it back
        EXPECT_TRUE(m.dragInsertBlockModal(1));
        EXPECT_EQ(trail.values, c.trail) << c.before;
        EXPECT_EQ(shortVar(u"DYNMODE"), c.before);
    }
    dynmode->removeReactor(&trail);
}

TEST_F(ExecTest, ARedefineOnlyWholeFileThatCannotBeLoadedFails) {
    TsString bad(folder + "/bad.dwg");
    // The coordinate is no number and the section has no end, so reading fails although the file
    // exists.
    tsTestWriteFile(bad.toUtf8(), "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot a number\n");
    TsBlockInsertData m;
    m.name = u"Whole";
    m.sourcePath = bad;
    m.setBlockPath(bad);
    m.wholeFile = true;
    m.redefineOption = kRedefineOnly;
    EXPECT_FALSE(m.insertBlockDirectly());
    EXPECT_FALSE(hasBlock(u"Whole"));
    EXPECT_EQ(events, (std::vector<std::string>{"start", "revert", "end"}));  // no recent entry

    // The same model now gets a readable file, both as source and as block path, which shows that
    // the first failure left nothing in it that stands in the way.
    m.sourcePath = lib;
    m.setBlockPath(lib);
    // Drops the events of the failed run, so that the list below holds the second run alone.
    events.clear();
    EXPECT_TRUE(m.insertBlockDirectly());
    EXPECT_TRUE(hasBlock(u"Whole"));
    EXPECT_EQ(referenceCount(), 1);  // redefine only: no reference
    EXPECT_EQ(events, (std::vector<std::string>{"start", "add " + lib.toUtf8(), "end"}));
}

TEST_F(ExecTest, NoZoomUnderALockedViewportNorWithoutAView) {
    {
        // The inner scope closes paper space before the drawing is written and the viewport made
        // current.
        TsDbObjectPointer<TsDbBlockTableRecord> paper(db->paperSpaceId(), TsDb::kForWrite);
        auto* viewport = new TsDbViewport();
        viewport->setNumber(2);
        viewport->setLocked(true);
        paper->appendTsDbEntity(viewport);
        viewport->close();
    }
    // The viewport is now part of the starting state, so the picture to compare with is written
    // anew.
    ASSERT_EQ(db->dxfOut(before), Tsro::eOk);
    // The layout has to be active before CVPORT can pick viewport 2 in it.
    setShort(u"TILEMODE", 0);
    setShort(u"CVPORT", 2);
    EXPECT_TRUE(isCurrentViewportLocked());
    TsBlockInsertData m = libraryModel();
    m.bPointOnScreen = true;
    TsEdInput::instance().pushAnswer(u"^C");
    EXPECT_FALSE(m.dragInsertBlockModal(1));
    // A cancelled drag adds one zoom in an unlocked view; under the locked viewport the count
    // stays as it was.
    EXPECT_EQ(tsedViewOf(doc)->zooms, view.zooms);
    // Back to model space first, because expectNothingLeft compares the view with the one kept
    // from there.
    setShort(u"TILEMODE", 1);
    expectNothingLeft();

    // The console copy has no view: the undo runs without a zoom.
    TsHostApplicationServices::current()->setRole(TsHostRole::Console);
    EXPECT_EQ(tsedViewOf(doc), nullptr);
    events.clear();
    TsEdInput::instance().pushAnswer(u"^C");
    TsBlockInsertData again = libraryModel();
    again.bPointOnScreen = true;
    EXPECT_FALSE(again.dragInsertBlockModal(1));
    EXPECT_FALSE(hasBlock(u"Chair"));
    // The services object is shared by the whole process, so the role must not stay changed for
    // the tests that follow.
    TsHostApplicationServices::current()->setRole(TsHostRole::Shell);
}

TEST_F(ExecTest, TheRoutesAndWhenAfterInsertRuns) {
    // The block is already in the drawing, so the model needs no source file.
    TsDbDrawingBuilder(db).block(u"Chair");
    TsDbDrawingBuilder(db).reference(u"Chair", TsGePoint3d());
    TsBlockUIFacade_Insert* ui = TsInsertUIModels::instance().model(kInsertUIModelName);
    ui->name = u"Chair";
    ui->redefineOption = kRedefineInsertAndRedefine;  // afterInsert regenerates the references
    // Nothing is asked for on screen, which makes this a direct insertion; one such flag, set
    // further down, is enough to turn it into a drag.
    ui->bPointOnScreen = ui->bScaleOnScreen = ui->bRotationOnScreen = false;
    {
        TsOutputCapture out;
        EXPECT_TRUE(ui->doInsert());
        EXPECT_TRUE(out.text().contains(u"Regenerating")) << out.text();
    }
    ui->bPointOnScreen = true;
    {
        TsOutputCapture out;
        EXPECT_TRUE(ui->doInsert());
        EXPECT_FALSE(out.text().contains(u"Regenerating")) << out.text();  // a drag finishes on its own
    }
    // The at-once route answers what the insertion did.
    ui->useInsertCommand = false;
    EXPECT_FALSE(ui->doInsert());  // no handler yet
    // This handler fails as an insertion would, by leaving its code in the pending data. doInsert
    // has to pass on the false and bring the 97 back into the model the caller holds.
    setInsertHandOver({nullptr, [] {
                           pendingInsertData().errorCode = 97;
                           return false;
                       }});
    TsHostTaskDialogs::instance().clearRecords();
    EXPECT_FALSE(ui->doInsert());
    EXPECT_EQ(ui->errorCode, 97u);
    setInsertHandOver({nullptr, [] { return true; }});
    EXPECT_TRUE(ui->doInsert());
    // The handlers are global, so they are emptied for the next test.
    setInsertHandOver({});
}

TEST_F(ExecTest, AGeoLocatedWholeFileIsInsertedInItsUnitsAndTheDrawingKeepsItsOwn) {
    TsString mm = writeLibrary("mm.dwg", {}, TsDb::kUnitsMillimeters);
    TsBlockInsertData m;
    m.name = u"Site";
    m.sourcePath = mm;
    m.setBlockPath(mm);
    m.wholeFile = true;
    m.bUseGeoData = true;
    m.bPointOnScreen = false;
    m.sourceInsUnits = TsDb::kUnitsMillimeters;
    // The units are changed just for the insertion, so a look before or after it would miss the
    // change. The reactor notes them at the moment the reference is appended.
    struct Seen : TsDbDatabaseReactor {
        std::vector<int> units;
        void objectAppended(const TsDbDatabase* d, const TsDbObject* o) override {
            if (TsDbBlockReference::cast(o)) units.push_back(d->insunits());
        }
    } seen;
    db->addReactor(&seen);
    EXPECT_TRUE(m.insertBlockDirectly());
    // The reactor is a local object, so the database must let go of it before the test ends.
    db->removeReactor(&seen);
    // One reference was appended, and millimeters were in force at that moment, while the drawing
    // itself is in inches.
    EXPECT_EQ(seen.units, std::vector<int>{TsDb::kUnitsMillimeters});
    EXPECT_EQ(db->insunits(), TsDb::kUnitsInches);
}
