// Drag and drop, in the palette's place: the template drawing with its one reference (units, scale,
// annotation scale, attributes), kept privately and read by an independent reader; the host's drop
// of it recorded by the tracker; and nothing left behind when a step fails.

#include "host/base/resultcodes.h"
#include "host/db/annotative.h"
#include "host/db/dictionary.h"
#include "host/db/objectcontext.h"
#include "host/db/protocolext.h"
#include "host/db/scalelist.h"
#include "host/ed/editor.h"
#include "host/pal/temp.h"
#include "host/rx/event.h"
#include "tests/tsblock/insert/insert_fixture.h"
#include "tsblock/insert/drag_drop.h"
#include "tsblock/module/block_service.h"

#include <sys/stat.h>

#include <cmath>
#include <set>

namespace {

// What the template holds: its references (block, scale, rotation, attributes, contexts).
struct TemplateView {
    int references = 0;
    TsString block;
    double scale = 0, rotation = 0;
    size_t attributes = 0;
    std::vector<TsString> contexts;
    std::vector<TsString> scales;
};

// Reads the saved file into a separate database, so the checks see what was written and not what
// the drag data still has in memory. With more than one reference the fields describe the last one
// found, while references still gives the number.
TemplateView viewOf(const TsString& path) {
    TemplateView v;
    TsDbDatabase t(false, true);
    EXPECT_EQ(t.readDwgFile(path), Tsro::eOk) << t.lastReadMessage();
    for (TsDbObjectId id : TsDbBlockTableRecord::cast(t.modelSpaceId().object())->entityIds()) {
        auto* ref = TsDbBlockReference::cast(id.object());
        if (!ref) continue;
        ++v.references;
        v.block = TsDbBlockTableRecord::cast(ref->blockTableRecord().object())->getName();
        v.scale = ref->scaleFactors().sx;
        v.rotation = ref->rotation();
        v.attributes = ref->attributeIds().size();
        auto* pe = TsDbObjectContextInterface::cast(tsdbQueryX(ref, TsDbObjectContextInterface::desc()));
        v.contexts = pe->contextNames(ref);
    }
    for (const TsDbAnnotationScale& s : tsdbScaleListOf(&t)) v.scales.push_back(s.name);
    return v;
}

// The id stays as constructed when the block table cannot be opened, so callers see a lookup that
// found nothing and not an error.
TsDbObjectId findBlock(TsDbDatabase* d, const TsString& name) {
    TsDbObjectPointer<TsDbBlockTable> table(d->blockTableId(), TsDb::kForRead);
    TsDbObjectId id;
    if (table) table->getAt(name, id);
    return id;
}

// Databases made and not yet gone, with no file name: a template that stayed.
class Databases : public TsRxEventReactor {
public:
    Databases() { tsrxEvent()->addReactor(this); }
    ~Databases() override { tsrxEvent()->removeReactor(this); }
    void databaseConstructed(TsDbDatabase* db) override { live.insert(db); }
    void databaseToBeDestroyed(TsDbDatabase* db) override { live.erase(db); }
    // Only databases constructed after this object joined are in live, so the fixture's drawing is
    // not counted. The raw pointers can be followed here because each destroy notice takes its
    // database out of the set first.
    size_t unnamedLeft() const {
        size_t n = 0;
        for (TsDbDatabase* db : live) n += db->fileName().isEmpty() ? 1 : 0;
        return n;
    }
    std::set<TsDbDatabase*> live;
};

class DragDrop : public InsertTest {
protected:
    // The dialog records belong to a shared instance, so they are cleared here; otherwise
    // dialogs() would also count what an earlier test had shown.
    void SetUp() override {
        InsertTest::SetUp();
        TsHostTaskDialogs::instance().clearRecords();
    }
    int dialogs(const char16_t* id) const {
        int n = 0;
        for (const TsHostTaskDialogRecord& r : TsHostTaskDialogs::instance().records()) n += r.id == id ? 1 : 0;
        return n;
    }
    // A library whose block DINING holds references of CHAIR and TABLE.
    TsString nestedLibrary(int insunits) {
        TsDbDatabase lib;
        TsDbDrawingBuilder b(&lib);
        b.circle(TsGePoint3d(), 1, b.block(u"CHAIR"));
        b.line(TsGePoint3d(), TsGePoint3d(4, 0, 0), b.block(u"TABLE"));
        // CHAIR and TABLE are defined before DINING refers to them by name. Copying DINING
        // therefore has to bring two further blocks along, which the tests look for in the
        // template and in the drawing after the drop.
        TsDbObjectId dining = b.block(u"DINING");
        b.reference(u"CHAIR", TsGePoint3d(0, -1, 0), dining);
        b.reference(u"TABLE", TsGePoint3d(), dining);
        lib.setInsunits(static_cast<TsDb::UnitsValue>(insunits));
        // The path is the same at each call, so a second call in one test replaces the first
        // library. The units test depends on this when it builds a library for each case.
        TsString path(folder + "/dining-lib.dwg");
        EXPECT_EQ(lib.saveAs(path), Tsro::eOk);
        return path;
    }
    // Names of the files directly in the temp root; folders are left out. Comparing a list taken
    // before with one taken after shows what a template left there.
    std::vector<TsString> tempFiles() const {
        std::vector<TsString> files = tsPalListFolder(tsPalTempRoot());
        std::erase_if(files, [](const TsString& f) { return tsPalIsFolder(tsPalJoin(tsPalTempRoot(), f)); });
        return files;
    }
};

}  // namespace

TEST_F(DragDrop, TheTemplateHoldsOneReferencePrivatelyAndReadsInTheIndependentReader) {
    TsString lib = nestedLibrary(4);
    const std::vector<TsString> before = tempFiles();
    TsBlockDragDropData data(lib, u"DINING");
    EXPECT_TRUE(data.isSourceValid());
    EXPECT_FALSE(data.isCurrentDrawing());
    EXPECT_FALSE(data.isWholeFile());
    ASSERT_EQ(data.generateTemplateFile(), Tsro::eOk);
    const TsString path = data.templatePath();
    EXPECT_TRUE(tsPalIsInsideTempRoot(path)) << path;
    struct stat st;
    // lstat does not follow a symbolic link, so the regular file test below would fail if the path
    // were a link. The mode must be exactly 0600: read and write for the owner and nothing for
    // group or others.
    ASSERT_EQ(lstat(path.toUtf8().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The save left no back-up or other second file beside it.
    std::vector<TsString> after = tempFiles();
    ASSERT_EQ(after.size(), before.size() + 1);
    TemplateView v = viewOf(path);
    EXPECT_EQ(v.references, 1);
    EXPECT_EQ(v.block, TsString(u"DINING"));
    EXPECT_EQ(v.scales, std::vector<TsString>{u"1:1"});
    // The reader prints one line for each check. Names starting with a star, such as those of the
    // layout blocks, are left out, and the rest are sorted so that their order in the file does
    // not matter. A file that ezdxf cannot read raises an exception, which gives a nonzero exit
    // code.
    const char* program = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
print('errors', len(doc.audit().errors))
print('inserts', [e.dxf.name for e in doc.modelspace() if e.dxftype() == 'INSERT'])
print('blocks', sorted(b.name for b in doc.blocks if not b.name.startswith('*')))
)";
    TsTestProcessResult r = tsTestRun("/usr/bin/python3", {"-c", program, path.toUtf8()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("errors 0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("inserts ['DINING']"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("blocks ['CHAIR', 'DINING', 'TABLE']"), std::string::npos) << r.output;
    tsTestSaveFuzzSeed("dxf_reader", tsTestReadFile(path.toUtf8()));
}

TEST_F(DragDrop, SourcesNamesAndAttributes) {
    // The drag data's fuzz target has "lib.dwg" in its working folder.
    for (const char* seed : {"lib.dwg\nCHAIR", "*lib.dwg\nWHOLE", "lib.dwg\n", "\nOWN", "lib.dwg\nSOFA", "*lib.dwg\nCHAIR"})
        tsTestSaveFuzzSeed("drag_data", seed);
    // From the current drawing: its file name becomes the source, its block the template's.
    TsDbDrawingBuilder own(db);
    TsDbObjectId tag = own.block(u"TAG");
    // The last two arguments mark a definition as constant or preset. TAG has one of each and one
    // that asks, so three definitions give two attributes and a variable one. QUIET lacks the one
    // that asks: its preset still makes an attribute but does not count as variable.
    own.attributeDefinition(tag, u"FIXED", u"", u"F", TsGePoint3d(), true);
    own.attributeDefinition(tag, u"PRESET", u"", u"P", TsGePoint3d(), false, true);
    own.attributeDefinition(tag, u"ASKED", u"Value?", u"A", TsGePoint3d());
    TsDbObjectId quiet = own.block(u"QUIET");
    own.attributeDefinition(quiet, u"FIXED", u"", u"F", TsGePoint3d(), true);
    own.attributeDefinition(quiet, u"PRESET", u"", u"P", TsGePoint3d(), false, true);
    // The save comes first because an empty source path is replaced by the document's file name,
    // which the checks below compare.
    ASSERT_EQ(doc->save(TsString(folder + "/current.dwg")), Tsro::eOk);
    TsBlockDragDropData fromHere(TsString(), u"TAG");
    EXPECT_EQ(fromHere.sourcePath(), doc->fileName());
    EXPECT_TRUE(fromHere.isCurrentDrawing());
    ASSERT_EQ(fromHere.generateTemplateFile(), Tsro::eOk);
    EXPECT_TRUE(fromHere.hasVariableAttributes());
    TemplateView v = viewOf(fromHere.templatePath());
    EXPECT_EQ(v.block, TsString(u"TAG"));
    EXPECT_EQ(v.attributes, 2u);  // the constant definition gives none
    TsBlockDragDropData noneAsked(TsString(), u"QUIET");
    ASSERT_EQ(noneAsked.generateTemplateFile(), Tsro::eOk);
    EXPECT_FALSE(noneAsked.hasVariableAttributes());

    // A whole drawing without a name is named after the file's stem; a snapshot takes its name.
    TsString site = writeLibrary("site.plan.dwg", {"X"});
    // An empty block name stands for the whole file. Only the last extension is cut from the name,
    // so site.plan.dwg gives site.plan and not site.
    TsBlockDragDropData whole(site, TsString());
    EXPECT_TRUE(whole.isWholeFile());
    ASSERT_EQ(whole.generateTemplateFile(), Tsro::eOk);
    EXPECT_EQ(whole.blockName(), TsString(u"site.plan"));
    EXPECT_EQ(viewOf(whole.templatePath()).block, TsString(u"site.plan"));
    // Here a name is given and the source is still the whole file; with TsBlockDragDropData a name
    // picks one block out of the file.
    TsBlockSnapshotDragDropData snapshot(site, u"SITE");
    EXPECT_TRUE(snapshot.isWholeFile());
    ASSERT_EQ(snapshot.generateTemplateFile(), Tsro::eOk);
    EXPECT_EQ(viewOf(snapshot.templatePath()).block, TsString(u"SITE"));
    // A drawing that uses a block of its own name would hold itself: message 55, no template.
    TsDbDatabase holder;
    TsDbDrawingBuilder hb(&holder);
    hb.circle(TsGePoint3d(), 1, hb.block(u"X"));
    hb.reference(u"X", TsGePoint3d());
    TsString holds(folder + "/holds-x.dwg");
    ASSERT_EQ(holder.saveAs(holds), Tsro::eOk);
    TsBlockSnapshotDragDropData itself(holds, u"X");
    // The capture starts after the constructor has run, so the message it holds must come from
    // generateTemplateFile.
    TsOutputCapture out;
    EXPECT_EQ(itself.generateTemplateFile(), Tsro::eSelfReference);
    EXPECT_TRUE(itself.templatePath().isEmpty());
    EXPECT_NE(out.utf8().find(TsString::format(loadBlockResourceString(55), TsString(u"X")).toUtf8()),
              std::string::npos)
        << out.utf8();
}

TEST_F(DragDrop, UnitsScaleAndTheAnnotationScaleOfTheReference) {
    struct Case {
        const char* what;
        int sourceUnits, targetUnits, defSource, defTarget;
        bool annotative;
        double scale;
        double rotation;
    };
    // Each case sets scale 2 and rotation 0.25. From millimetres (4) to metres (6) the factor is
    // 0.001, so 2 becomes 0.002; the defaults of 1 and 1 in the first case would have left it at
    // 2, which shows that the drawings' own units come first. In the second case 4 and 6 arrive
    // through the defaults instead. In the last two the reference stays at scale 1 and rotation 0,
    // so the values set are not carried over.
    const Case cases[] = {
        {"millimetres into metres", 4, 6, 1, 1, false, 0.002, 0.25},
        {"the defaults when neither drawing has units", 0, 0, 4, 6, false, 0.002, 0.25},
        {"no conversion without units", 0, 0, 0, 0, false, 1, 0},
        {"annotative: scale 1 and the unit scale", 4, 6, 1, 1, true, 1, 0},
    };
    // Different from the 1:1 expected in the template, so a context taken from the user's current
    // scale would be noticed.
    tsedSetVar(u"CANNOSCALE", TsVarValue::ofString(u"1:50"));
    for (const Case& c : cases) {
        TsString lib = nestedLibrary(c.sourceUnits);
        if (c.annotative) {
            TsDbDatabase l(false, true);
            ASSERT_EQ(l.readDwgFile(lib), Tsro::eOk);
            TsDbObjectPointer<TsDbBlockTableRecord> b(findBlock(&l, u"DINING"), TsDb::kForWrite);
            b->setAnnotative(true);
            // Closed before the save, so the record is no longer open for write when the library
            // is written back to the same path.
            b.close();
            ASSERT_EQ(l.saveAs(lib), Tsro::eOk);
        }
        db->setInsunits(static_cast<TsDb::UnitsValue>(c.targetUnits));
        setShort(u"INSUNITSDEFSOURCE", c.defSource);
        setShort(u"INSUNITSDEFTARGET", c.defTarget);
        TsBlockDragDropData data(lib, u"DINING");
        data.setScale(2, 2, 2);
        data.setRotation(0.25);
        ASSERT_EQ(data.generateTemplateFile(), Tsro::eOk) << c.what;
        TemplateView v = viewOf(data.templatePath());
        EXPECT_NEAR(v.scale, c.scale, 1e-12) << c.what;
        EXPECT_DOUBLE_EQ(v.rotation, c.rotation) << c.what;
        EXPECT_EQ(v.contexts, c.annotative ? std::vector<TsString>{u"1:1"} : std::vector<TsString>{}) << c.what;
    }
    // The user's annotation scale and working drawing are as they were.
    TsVarValue v;
    tsedGetVar(u"CANNOSCALE", v);
    EXPECT_EQ(v.text, TsString(u"1:50"));
    EXPECT_EQ(tsdbWorkingDatabase(), db);
    tsedSetVar(u"CANNOSCALE", TsVarValue::ofString(u"1:1"));
}

TEST_F(DragDrop, AMissingSourceIsToldOnceAndNoTemplateIsMade) {
    TsBlockDragDropData data(TsString(folder + "/gone.dwg"), u"CHAIR");
    EXPECT_FALSE(data.isSourceValid());
    // The count is already one before generateTemplateFile is called: the constructor looks for
    // the source and shows the dialog itself.
    EXPECT_EQ(dialogs(u"TsBlock.FileNotFound"), 1);
    EXPECT_EQ(data.generateTemplateFile(), Tsro::eFileNotFound);
    EXPECT_TRUE(data.templatePath().isEmpty());
}

TEST_F(DragDrop, EveryWayOutFreesTheTemplateAndAFailedSaveLeavesNoFile) {
    TsString lib = nestedLibrary(0);
    const std::vector<TsString> before = tempFiles();
    Databases databases;
    {
        // Mended: the template drawing goes also when the copy fails.
        TsBlockDragDropData data(lib, u"SOFA");
        // The library is readable but has no block SOFA, so the failure comes after the source was
        // accepted. The count below is taken while data is still alive, which shows that the
        // failing call frees the template drawing and does not leave it to the destructor.
        EXPECT_EQ(data.generateTemplateFile(), Tsro::eInvalidInput);
        EXPECT_EQ(databases.unnamedLeft(), 0u);
        EXPECT_TRUE(data.templatePath().isEmpty());
    }
    {
        // Mended: a save that fails leaves no path naming a file not wholly written, and no file.
        TsBlockDragDropData data(lib, u"DINING");
        // Makes the save fail with EIO at its Rename stage. The faults are cleared straight after
        // the call so that later writes are not hit by them.
        tsPalInjectWriteFault(TsPalWriteStage::Rename, EIO);
        EXPECT_NE(data.generateTemplateFile(), Tsro::eOk);
        tsPalClearWriteFaults();
        EXPECT_TRUE(data.templatePath().isEmpty());
        EXPECT_EQ(databases.unnamedLeft(), 0u);
    }
    EXPECT_EQ(tempFiles(), before);
}

TEST_F(DragDrop, TheHostsDropOfTheTemplateInsideATrackerRecordsOnlyTheTrackedName) {
    TsString lib = nestedLibrary(0);
    TsBlockDragDropData data(lib, u"DINING");
    ASSERT_EQ(data.generateTemplateFile(), Tsro::eOk);
    {
        // The tracked name is in lower case while the block is DINING, so the match must ignore
        // case. The command has to run inside this scope, because the reactor is on the drawing
        // only while the tracker lives.
        TsDragDropBlockIdsTracker tracker(u"dining");
        EXPECT_TRUE(db->hasReactor(&dragDropReactor()));
        // One line answers the command: the template's path, a semicolon and the insertion point.
        TsEdInput::instance().pushLine(data.templatePath() + u";10,20");
        TsOutputCapture out;
        EXPECT_EQ(tsedRunCommand(u"DROPGEOM"), TsRt::Normal) << out.utf8();
    }
    EXPECT_FALSE(db->hasReactor(&dragDropReactor()));
    ASSERT_TRUE(hasBlock(u"DINING") && hasBlock(u"CHAIR") && hasBlock(u"TABLE"));
    ASSERT_TRUE(dragDropBlockIdsData().hasData(db));
    // All three blocks came in with the drop, but the set must equal DINING alone; CHAIR and TABLE
    // arrived only because DINING needs them.
    EXPECT_EQ(dragDropBlockIdsData().getData(db), TsDragDropBlockIds{findBlock(db, u"DINING")});
    // The set goes with its drawing.
    TsDbDatabase* gone = db;
    tsDocManagerPtr()->closeDocument(doc);
    EXPECT_FALSE(dragDropBlockIdsData().hasData(gone));
}

TEST_F(DragDrop, ATrackerLeavesTheDrawingItJoinedAndUnloadTakesTheReactorOffEveryDrawing) {
    TsApDocument* first = doc;
    TsDbDatabase* firstDb = db;
    // Made with new so that its end can be placed after that of the inner tracker. It joins the
    // first drawing, which is current at this moment.
    auto* tracker = new TsDragDropBlockIdsTracker(u"A");
    TsApDocument* second = tsDocManagerPtr()->newDocument();
    ASSERT_EQ(tsdbWorkingDatabase(), second->database());
    {
        // Nested: the name is the last tracker's; the drawing is left when both are done.
        TsDragDropBlockIdsTracker inner(u"B");
        EXPECT_EQ(dragDropReactor().trackedName(), TsString(u"B"));
        // The current drawing changes while inner is alive. When inner ends it must leave the
        // second drawing, which it joined, and not the one that is current by then, where the
        // outer tracker still needs the reactor.
        tsDocManagerPtr()->setCurDocument(first);
    }
    EXPECT_FALSE(second->database()->hasReactor(&dragDropReactor()));
    EXPECT_TRUE(firstDb->hasReactor(&dragDropReactor()));
    delete tracker;
    EXPECT_FALSE(firstDb->hasReactor(&dragDropReactor()));
    EXPECT_EQ(dragDropReactor().joinedCount(), 0u);

    // Trackers that did not end before the unload: it takes the reactor away; a drawing that went
    // took it; their ends afterwards change nothing.
    auto open1 = std::make_unique<TsDragDropBlockIdsTracker>(u"A");
    // open1 joined the first drawing and open2 joins the second. Closing the second takes its
    // entry away, so a joined count of 1 remains for the unload to clear.
    tsDocManagerPtr()->setCurDocument(second);
    auto open2 = std::make_unique<TsDragDropBlockIdsTracker>(u"A");
    tsDocManagerPtr()->closeDocument(second);
    EXPECT_EQ(dragDropReactor().joinedCount(), 1u);
    // Makes sure that the holder exists before the unload; without this call the check that it is
    // gone could pass for nothing.
    dragDropBlockIdsData();
    ASSERT_TRUE(tsTestUnloadModule());
    EXPECT_FALSE(firstDb->hasReactor(&dragDropReactor()));
    EXPECT_EQ(dragDropReactor().joinedCount(), 0u);
    EXPECT_FALSE(dragDropBlockIdsDataExists());
    // These destructors run after the unload has already taken the reactor away, so they must cope
    // with a drawing that is no longer joined and, for open2, with one that is closed.
    open1.reset();
    open2.reset();
    EXPECT_EQ(dragDropReactor().joinedCount(), 0u);
    // Loaded again so that the tests that follow find the module in place.
    ASSERT_TRUE(tsTestLoadModule());
}
