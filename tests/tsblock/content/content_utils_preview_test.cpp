// The content utilities of previews: the switches that choose how a preview is made, the vector
// preview with its background colour, bitmaps of files, and the settings and folder helpers.

#include "tsblock/content/content_utils.h"
#include "tsblock/insert/drag_drop.h"

#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/light.h"
#include "host/ap/blockeditor.h"
#include "host/ap/docman.h"
#include "host/db/viewport.h"
#include "host/ed/editor.h"
#include "host/ed/shell.h"
#include "host/ed/view.h"
#include "host/pal/env.h"
#include "host/pal/fs.h"
#include "host/pal/platform.h"
#include "host/pal/registry.h"
#include "host/rx/command.h"
#include "host/rx/sysvar.h"
#include "tests/support/image_check.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/insert/original_filepath.h"
#include "tsblock/metadata/gs_preview.h"
#include "tsblock/module/palisade_repository.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace PAL = Morvane::Tessaro::PAL;

namespace {

// The fixture gives each test a started host, a fresh database set as the working one, and a
// folder for its output. The platform override, the flag of the vector preview and data held by
// static managers are not reset here, so a test that changes the platform puts it back itself.
class PreviewUtils : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        tsdbSetWorkingDatabase(&db);
        folder = tsTestMakeFolder("previews");
    }
    void TearDown() override {
        // The working database is a raw pointer to the member db, which is destroyed after
        // TearDown, so it is cleared first. The environment variable belongs to the whole process
        // and would otherwise reach later tests run in it.
        tsdbSetWorkingDatabase(nullptr);
        tsPalUnsetEnv(u"Palisade_USEGLINTFORPREVIEW");
        TsContentUtils::removePreviewSettingReactors();
    }
    // Static, so the captureless lambdas in the case tables can call it. A failed ASSERT returns
    // from this helper only, and the calling test goes on.
    static void setShort(const TsString& name, int v) { ASSERT_EQ(tsedSetVar(name, TsVarValue::ofShort(v)), TsRt::Normal); }
    TsString glintColour() {
        TsVarValue v;
        tsedGetVar(u"*GLINTPREVIEWBGCOLOR", v);
        return v.text;
    }
    // Declared before build, because members are initialised in this order and build takes its
    // address.
    TsDbDatabase db;
    TsDbDrawingBuilder build{&db};
    std::string folder;
};

// Records every value a variable takes.
class Recorder : public TsRxVariableReactor {
public:
    std::vector<TsString> values;
    void changed(const TsRxVariable*, const TsVarValue& v) override { values.push_back(v.text); }
};

// Makes drawing fail from inside the host: it applies to each object of the class it is registered
// for, and throws instead of drawing.
class ThrowingLines : public TsGiDrawableOverrule {
public:
    bool isApplicable(const TsRxObject*) const override { return true; }
    bool worldDraw(const TsGiDrawable*, TsGiWorldDraw*) override { throw std::runtime_error("drawing failed"); }
};

// The command is registered as a plain function pointer and cannot capture, so it hands its result
// to the test through this variable.
bool seen = false;
void seeWhatACommandSees() { seen = TsContentUtils::use3DgsForBlockPreview(u"", u"Door"); }

}  // namespace

// A set, non-empty variable decides alone: "0" gives 0 although method 0 by itself would give 1,
// and "1" gives 1 against method 2. When it is unset or empty, the method decides: 0 and 1 give 1,
// and 2 gives 0.
TEST_F(PreviewUtils, TheGlintSettingReadsNumbersOnly) {
    struct Case {
        const char16_t* setting;  // null: not set
        int method;
        int flag;
    } cases[] = {
        {nullptr, 0, 1}, {nullptr, 1, 1},  {nullptr, 2, 0},   {u"1", 2, 1},     {u"1", 0, 1},
        {u"0", 0, 0},    {u"2", 0, 0},     {u" 1", 2, 1},     {u"\t1", 2, 1},   {u"1abc", 2, 1},
        {u"abc", 0, 0},  {u"-1", 0, 0},    {u"", 0, 1},       {u"", 2, 0},      {u"99999999999999999999", 0, 0},
        {u"4294967297", 0, 0},
    };
    for (const Case& c : cases) {
        // Each row sets or clears the variable, so no row inherits the one before.
        // readGlintPreviewSetting works the answer out afresh at each call, unlike
        // useGlintToGeneratePreview below.
        if (c.setting) tsPalSetEnv(u"Palisade_USEGLINTFORPREVIEW", c.setting);
        else tsPalUnsetEnv(u"Palisade_USEGLINTFORPREVIEW");
        setShort(u"*PALISADE_PREVIEWGENMETHOD", c.method);
        EXPECT_EQ(TsContentUtils::readGlintPreviewSetting(), c.flag)
            << (c.setting ? TsString(c.setting) : TsString(u"(unset)")) << " method " << c.method;
    }
    // The flag is taken once; the variable's changes do not move it afterwards, the setter does.
    tsPalUnsetEnv(u"Palisade_USEGLINTFORPREVIEW");
    setShort(u"*PALISADE_PREVIEWGENMETHOD", 1);
    EXPECT_TRUE(TsContentUtils::useGlintToGeneratePreview());
    // With method 2 and no environment variable a fresh reading would be 0, as in the third row of
    // the table. The flag staying true therefore shows that it is the stored one.
    setShort(u"*PALISADE_PREVIEWGENMETHOD", 2);
    EXPECT_EQ(TsContentUtils::getPreviewGenerateMethod(), 2);
    EXPECT_TRUE(TsContentUtils::useGlintToGeneratePreview());
    TsContentUtils::setUseGlintToGeneratePrview(false);
    EXPECT_EQ(TsContentUtils::useGlintPreviewFlag(), 0);
    // useGlintPreviewFlag returns a reference to the stored flag, so a test can force either
    // choice without going through the variables.
    TsContentUtils::useGlintPreviewFlag() = 1;
    EXPECT_TRUE(TsContentUtils::useGlintToGeneratePreview());
}

TEST_F(PreviewUtils, TheHostDefaultIsTheGraphicsSystem) {
    EXPECT_EQ(TsContentUtils::getPreviewGenerateMethod(), 2);
    EXPECT_EQ(TsContentUtils::readGlintPreviewSetting(), 0);
    // Without the variable the method reads 0.
    TsContentUtils::removePreviewSettingReactors();
    // The reactors were taken off first, while the variable they were attached to still existed.
    TsRxVariablesDictionary::get()->removeVariable(u"*PALISADE_PREVIEWGENMETHOD");
    EXPECT_EQ(TsContentUtils::getPreviewGenerateMethod(), 0);
}

// Names are compared without regard to case. An empty path and Drawing1.dwg count as current
// whatever the working database is called, and even when there is none; Drawing2.dwg gets no such
// treatment.
TEST_F(PreviewUtils, TheCurrentDrawingIsTheWorkingOneOrTheUnnamedOne) {
    db.setFileName(u"/work/plan.dwg");
    struct {
        const char16_t* path;
        bool current;
    } cases[] = {{u"", true}, {u"/work/plan.dwg", true}, {u"/WORK/Plan.DWG", true}, {u"drawing1.DWG", true},
                 {u"/work/other.dwg", false}, {u"Drawing2.dwg", false}};
    for (auto& c : cases) EXPECT_EQ(TsContentUtils::isCurrentDrawing(c.path), c.current) << TsString(c.path);
    tsdbSetWorkingDatabase(nullptr);
    EXPECT_TRUE(TsContentUtils::isCurrentDrawing(u""));
    EXPECT_TRUE(TsContentUtils::isCurrentDrawing(u"Drawing1.dwg"));
    EXPECT_FALSE(TsContentUtils::isCurrentDrawing(u"/work/plan.dwg"));
}

TEST_F(PreviewUtils, TheVectorPreviewIsForPlainPlanViewsOfTheCurrentDrawing) {
    // A platform other than this host's, on which the vector preview may serve.
    PAL::Platform::setTargetOS(1);
    TsContentUtils::useGlintPreviewFlag() = 1;
    // The record is closed when the smart pointer leaves the lambda, so the change is complete
    // before the next check reads the view.
    auto view = [&](const TsGeVector3d& direction, const TsString& style) {
        TsDbObjectPointer<TsDbViewportTableRecord> vp(tsdbActiveViewportId(&db), TsDb::kForWrite);
        vp->setViewDirection(direction);
        vp->setVisualStyle(style);
    };
    // The starting point: everything allows the vector preview. Each case below spoils one
    // condition and restores it, so a failure points to that condition alone.
    EXPECT_TRUE(TsContentUtils::isCurrentDwgValidFor2DGlintPreview());
    EXPECT_FALSE(TsContentUtils::use3DgsForBlockPreview(u"", u"Door"));
    auto* floating = new TsDbViewport();
    // The number matches the CVPORT value 2 which the locked viewport case makes current in the
    // layout.
    floating->setNumber(2);
    TsDbObjectId viewport = build.add(floating, db.paperSpaceId());
    auto lockViewport = [&](bool on) {
        TsDbObjectPointer<TsDbViewport> vp(viewport, TsDb::kForWrite);
        vp->setLocked(on);
    };
    // Each row's undo must bring back the valid state, which is checked after it; otherwise the
    // next row could pass for the reason left behind by this one.
    struct Case {
        const char* what;
        std::function<void()> make, undo;
    } cases[] = {
        {"a layout's paper", [] { setShort(u"TILEMODE", 0); setShort(u"CVPORT", 1); },
         [] { setShort(u"TILEMODE", 1); setShort(u"CVPORT", 2); }},
        {"a 3D view", [&] { view(TsGeVector3d(1, 1, 1), u"2dWireframe"); }, [&] { view(TsGeVector3d::kZAxis, u"2dWireframe"); }},
        {"a shaded view", [&] { view(TsGeVector3d::kZAxis, u"Realistic"); }, [&] { view(TsGeVector3d::kZAxis, u"2dWireframe"); }},
        {"a locked viewport", [&] { setShort(u"TILEMODE", 0); setShort(u"CVPORT", 2); lockViewport(true); },
         [&] { lockViewport(false); setShort(u"TILEMODE", 1); }},
        {"no working drawing", [] { tsdbSetWorkingDatabase(nullptr); }, [&] { tsdbSetWorkingDatabase(&db); }},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_FALSE(TsContentUtils::isCurrentDwgValidFor2DGlintPreview()) << c.what;
        EXPECT_TRUE(TsContentUtils::use3DgsForBlockPreview(u"", u"Door")) << c.what;
        c.undo();
        EXPECT_TRUE(TsContentUtils::isCurrentDwgValidFor2DGlintPreview()) << c.what << " undone";
    }
    // Each kind of light rules it out.
    for (auto [type, web] : {std::pair{TsDbLight::kDistant, u""}, {TsDbLight::kPoint, u""}, {TsDbLight::kSpot, u""},
                             {TsDbLight::kPoint, u"lamp.ies"}}) {
        auto* light = new TsDbLight(type);
        light->setWebFile(web);
        TsDbObjectId id = build.add(light);
        EXPECT_TRUE(TsContentUtils::drawingContainsLights(&db));
        EXPECT_FALSE(TsContentUtils::isCurrentDwgValidFor2DGlintPreview());
        // The light is erased before the next is added, so each is the only one in the drawing
        // when it is checked. The check after the loop shows that erased lights no longer count.
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
        e->erase();
    }
    EXPECT_FALSE(TsContentUtils::drawingContainsLights(&db));
    EXPECT_FALSE(TsContentUtils::drawingContainsLights(nullptr));

    // The other reasons for the graphics system.
    EXPECT_TRUE(TsContentUtils::use3DgsForBlockPreview(u"", u""));
    EXPECT_TRUE(TsContentUtils::use3DgsForBlockPreview(u"/elsewhere/other.dwg", u"Door"));
    // The handler asks with the same arguments that gave false earlier outside a command, so only
    // the running command can turn the answer to true.
    tsedRegCmds()->addCommand(u"TEST_PREVIEW", u"TSEE", u"TSEE", 0, &seeWhatACommandSees);
    tsedRunCommand(u"TSEE");
    EXPECT_TRUE(seen) << "while a command runs";
    TsContentUtils::useGlintPreviewFlag() = 0;
    EXPECT_TRUE(TsContentUtils::use3DgsForBlockPreview(u"", u"Door"));
    PAL::Platform::resetTargetOS();
}

// The flag is on and the drawing is plain, as at the start of the test before; the difference is
// that no other platform is set, so the host's own platform is what rules the vector preview out.
TEST_F(PreviewUtils, OnThisHostTheGraphicsSystemMakesEveryPreview) {
    TsContentUtils::useGlintPreviewFlag() = 1;
    EXPECT_FALSE(TsContentUtils::isCurrentDwgValidFor2DGlintPreview());
    EXPECT_TRUE(TsContentUtils::use3DgsForBlockPreview(u"", u"Door"));
}

TEST_F(PreviewUtils, TheVectorPreviewHasItsColourForTheCallOnly) {
    TsDbObjectId block = build.block(u"Door");
    build.line(TsGePoint3d(), TsGePoint3d(10, 5, 0), block);
    // Set before the recorder is attached, so the recorder holds only the changes that the preview
    // makes. This is the value each call has to put back.
    tsedSetVar(u"*GLINTPREVIEWBGCOLOR", TsVarValue::ofString(u"RGB:1,2,3"));
    Recorder recorder;
    TsRxVariablesDictionary::get()->getVariable(u"*GLINTPREVIEWBGCOLOR")->addReactor(&recorder);
    const TsString png = TsString(folder + "/door.png");
    EXPECT_TRUE(TsContentUtils::makeBlockPreviewByGLINT(u"unused", block, png, 64, 48, 255, 255, 255));
    // Exactly two changes: the colour asked for, then the former value. Reading the variable
    // afterwards shows only the second, so the recorder is needed to prove the first.
    EXPECT_EQ(recorder.values, (std::vector<TsString>{u"RGB:255,255,255", u"RGB:1,2,3"}));
    EXPECT_EQ(glintColour(), TsString(u"RGB:1,2,3"));
    TsTestPilImage image = tsTestReadImageWithPil(png.toUtf8());
    EXPECT_EQ(image.width, 64);
    // The corner is clear of the drawn line, so its white is the background asked for and not the
    // 1,2,3 kept in the variable.
    EXPECT_EQ(image.at(0, 0), 0xFFFFFFu);

    // The host's call fails, or throws: no picture, the colour back all the same.
    recorder.values.clear();
    // The folder "none" does not exist, so the picture cannot be written and the call fails after
    // the colour has been set.
    EXPECT_FALSE(TsContentUtils::makeBlockPreviewByGLINT(u"", block, TsString(folder + "/none/door.png"), 64, 48, 0, 0, 0));
    EXPECT_EQ(glintColour(), TsString(u"RGB:1,2,3"));
    // The block holds a line, so drawing it reaches the overrule and throws. The exception must
    // not leave the call: it returns false and still restores the colour.
    ThrowingLines throwing;
    ASSERT_EQ(TsRxOverrule::addOverrule(TsDbLine::desc(), &throwing), Tsro::eOk);
    EXPECT_FALSE(TsContentUtils::makeBlockPreviewByGLINT(u"", block, TsString(folder + "/thrown.png"), 64, 48, 9, 9, 9));
    // The overrule is a local object registered with the host by address, and it would hit every
    // later line drawn, so it is removed as soon as the call is over.
    TsRxOverrule::removeOverrule(TsDbLine::desc(), &throwing);
    // Two failed calls, each with its own pair: the colour set, then the old one restored.
    EXPECT_EQ(recorder.values, (std::vector<TsString>{u"RGB:0,0,0", u"RGB:1,2,3", u"RGB:9,9,9", u"RGB:1,2,3"}));
    EXPECT_FALSE(tsPalExists(TsString(folder + "/thrown.png")));

    // A block that is gone leaves the variable alone.
    recorder.values.clear();
    {
        TsDbObjectPointer<TsDbBlockTableRecord> b(block, TsDb::kForWrite);
        b->erase();
    }
    EXPECT_FALSE(TsContentUtils::makeBlockPreviewByGLINT(u"", block, png, 64, 48, 255, 255, 255));
    EXPECT_FALSE(TsContentUtils::makeBlockPreviewByGLINT(u"", TsDbObjectId(), png, 64, 48, 255, 255, 255));
    // The block is checked before the colour is touched: for an erased block and for a null id no
    // change at all is recorded.
    EXPECT_TRUE(recorder.values.empty());
    TsRxVariablesDictionary::get()->getVariable(u"*GLINTPREVIEWBGCOLOR")->removeReactor(&recorder);
}

TEST_F(PreviewUtils, BlocksAndDrawingsOfFiles) {
    TsDbDatabase file(true, true);
    TsDbDrawingBuilder other(&file);
    TsDbObjectId block = other.block(u"Door");
    other.line(TsGePoint3d(), TsGePoint3d(10, 5, 0), block);
    other.circle(TsGePoint3d(5, 5, 0), 3);
    const std::string path = folder + "/doors.dwg";
    ASSERT_EQ(file.saveAs(TsString(path)), Tsro::eOk);
    const TsGsColor grey{0x20, 0x20, 0x20, 0};
    // The caller owns each bitmap returned and frees it with DeleteObject. The count is compared
    // again at the end, so a bitmap left behind inside a call, failed ones included, would show.
    int live = tsGsLiveBitmapCount();
    // The block was saved as "Door", so finding "door" shows that the lookup ignores case. An
    // unknown name and a missing file both give null.
    HBITMAP b = TsContentUtils::getBlockBitmap(TsString(path), u"door", 32, 32, grey, false);
    EXPECT_NE(b, nullptr);
    DeleteObject(b);
    EXPECT_EQ(TsContentUtils::getBlockBitmap(TsString(path), u"Window", 32, 32, grey, false), nullptr);
    EXPECT_EQ(TsContentUtils::getBlockBitmap(TsString(folder + "/missing.dwg"), u"Door", 32, 32, grey, false), nullptr);
    // The whole drawing: its model space.
    HBITMAP whole = TsContentUtils::getBlockBitmap(TsString(path), u"", 32, 32, grey, false);
    EXPECT_NE(whole, nullptr);
    DeleteObject(whole);
    HBITMAP refined = TsContentUtils::GenerateRefinedDwgBitmap(TsString(path), 32, 32, &grey);
    EXPECT_NE(refined, nullptr);
    DeleteObject(refined);
    // The text opens a section and never ends it, so there is no drawing to read, and the result
    // must be null rather than an empty picture.
    tsTestWriteFile(folder + "/broken.dwg", "0\nSECTION\n2\nENTITIES\n");
    EXPECT_EQ(TsContentUtils::GenerateDwgBitmap(TsString(folder + "/broken.dwg"), 32, 32, &grey), nullptr);
    EXPECT_EQ(tsGsLiveBitmapCount(), live);
}

// Anonymous blocks, external references, blocks that depend on them and the model space count as
// system blocks. A null id does not, and neither does a name that the working database lacks.
TEST_F(PreviewUtils, SystemBlocksAreNeverShown) {
    TsDbObjectId plain = build.block(u"Door");
    TsDbObjectId anonymous = build.block(u"*U7");
    {
        TsDbObjectPointer<TsDbBlockTableRecord> b(anonymous, TsDb::kForWrite);
        b->setAnonymous(true);
    }
    TsDbObjectId xref = build.block(u"Site");
    {
        TsDbObjectPointer<TsDbBlockTableRecord> b(xref, TsDb::kForWrite);
        b->setIsFromExternalReference(true);
    }
    // Nothing is flagged on this record: it counts as a system block although only its name, with
    // the reference's name before the bar, ties it to Site.
    TsDbObjectId dependent = build.block(u"Site|Tree");
    EXPECT_FALSE(TsContentUtils::isSystemBlock(plain));
    EXPECT_TRUE(TsContentUtils::isSystemBlock(anonymous));
    EXPECT_TRUE(TsContentUtils::isSystemBlock(xref));
    EXPECT_TRUE(TsContentUtils::isSystemBlock(dependent));
    EXPECT_TRUE(TsContentUtils::isSystemBlock(db.modelSpaceId()));
    EXPECT_FALSE(TsContentUtils::isSystemBlock(TsDbObjectId()));
    EXPECT_TRUE(TsContentUtils::isSystemBlockInCurDb(u"*model_space"));
    EXPECT_FALSE(TsContentUtils::isSystemBlockInCurDb(u"door"));
    EXPECT_FALSE(TsContentUtils::isSystemBlockInCurDb(u"Window"));
}

// The answer depends on the editor's state and not on the record: the same id goes from false to
// true and back as the editor opens and closes, so it must not be remembered.
TEST_F(PreviewUtils, TheBlockInTheBlockEditorIsASystemBlock) {
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    ASSERT_NE(doc, nullptr);
    TsDbDrawingBuilder docBuild(doc->database());
    TsDbObjectId door = docBuild.block(u"Door");
    EXPECT_FALSE(TsContentUtils::isSystemBlock(door));
    ASSERT_EQ(TsAuthEnvironServices::getHost()->openBlockEditor(doc, door), Tsro::eOk);
    EXPECT_TRUE(TsContentUtils::isSystemBlock(door));
    TsAuthEnvironServices::getHost()->closeBlockEditor(doc);
    EXPECT_FALSE(TsContentUtils::isSystemBlock(door));
}

// The two helpers treat a backslash differently. isFolderPathExisted takes it as part of a name,
// while getParentPath takes it as a separator and answers with forward slashes.
TEST_F(PreviewUtils, FolderPathsUseTheSlashAndKeepBackslashesInNames) {
    const std::string dir = tsTestMakeFolder("previews/Blocks");
    const std::string odd = tsTestMakeFolder("previews/odd\\");  // a folder whose name ends in '\'
    tsTestWriteFile(folder + "/file.dwg", "x");
    struct {
        std::string path;
        // Blanks, quotes and trailing slashes are removed before the lookup, even when nested as
        // in the fourth row. A trailing backslash stays: it finds the folder really named so, and
        // makes the path to dir miss. A file is not a folder.
        bool exists;
    } cases[] = {
        {dir, true},
        {dir + "/", true},
        {dir + "///", true},
        {"  \"" + dir + "/\"  ", true},
        {"\"" + dir + "\"", true},
        {odd, true},
        {dir + "\\", false},
        {folder + "/file.dwg", false},
        {folder + "/missing", false},
        {"", true},  // "/": the root
    };
    for (auto& c : cases) EXPECT_EQ(TsContentUtils::isFolderPathExisted(TsString(c.path)), c.exists) << c.path;

    struct {
        const char16_t* path;
        // A trailing separator is dropped before the last part is cut off, so C:/a/b/ gives C:/a
        // and not C:/a/b. With nothing before the last separator the parent is empty: /x gives an
        // empty string, not "/".
        const char16_t* parent;
    } parents[] = {{u"C:/a/b/", u"C:/a"}, {u"C:\\a\\b.dwg", u"C:/a"}, {u"file.dwg", u""}, {u"/x/y.dwg", u"/x"},
                   {u"/x", u""}, {u"\\\\", u""}, {u"a/b\\c", u"a/b"}};
    for (auto& p : parents) EXPECT_EQ(TsContentUtils::getParentPath(p.path), TsString(p.parent)) << TsString(p.path);
}

TEST_F(PreviewUtils, OnboardingFoldersComeFromTheMachinesProductKeys) {
    createPalisadeRegistryStores();
    EXPECT_EQ(TsContentUtils::getBlockOnBoardingFolder(), TsString());
    std::vector<TsString> keys = PAL::Settings::getHKLMBaseProductGlobalRootKeys();
    // A value under this base key serves as long as the product's own key has none. Once both are
    // written, the product's own value wins.
    ASSERT_TRUE(TsPalisadeRepository::instance_localMachine()->writeString(keys[1], u"BlockOnBoardingFolder", u"/opt/base"));
    EXPECT_EQ(TsContentUtils::getBlockOnBoardingFolder(), TsString(u"/opt/base"));
    ASSERT_TRUE(TsPalisadeRepository::instance_localMachine()->writeString(PAL::Settings::Roots::productGlobalRootName(),
                                                                         u"BlockOnBoardingFolder", u"/opt/own"));
    EXPECT_EQ(TsContentUtils::getBlockOnBoardingFolder(), TsString(u"/opt/own"));
    // The recent folder is looked up as a value of its own, so it stays empty although the other
    // folder is now set.
    EXPECT_EQ(TsContentUtils::getBlockRecentOnBoardingFolder(), TsString());
}

// The usage value is a level: 0 and 1 leave the local server unused for metadata, 2 and 3 use it.
TEST_F(PreviewUtils, TheLocalServerFollowsItsVariable) {
    EXPECT_EQ(TsContentUtils::getLocalServerUage(), 1);
    EXPECT_FALSE(TsContentUtils::useLocalServerForMetadata());
    setShort(u"*PALISADE_USELOCALSERVER", 2);
    EXPECT_EQ(TsContentUtils::getLocalServerUage(), 2);
    EXPECT_TRUE(TsContentUtils::useLocalServerForMetadata());
    // A value that is not a number keeps the last one read.
    TsRxVariablesDictionary::get()->getVariable(u"*PALISADE_USELOCALSERVER")->setValue(TsVarValue::ofString(u"x"), nullptr,
                                                                                       true);
    EXPECT_EQ(TsContentUtils::getLocalServerUage(), 2);
}

// On system version 10.0 with the variable gone the level is 3, not the 1 that the variable gives
// by default.
TEST_F(PreviewUtils, WithoutItsVariableTheLocalServerIsUsedOnANewerSystem) {
    PAL::Platform::setTargetOS(1);
    PAL::Platform::setOsVersion(10, 0);
    TsRxVariablesDictionary::get()->removeVariable(u"*PALISADE_USELOCALSERVER");
    EXPECT_EQ(TsContentUtils::getLocalServerUage(), 3);
    EXPECT_TRUE(TsContentUtils::useLocalServerForMetadata());
    PAL::Platform::resetTargetOS();
    PAL::Platform::setOsVersion(-1, -1);
}

TEST_F(PreviewUtils, AnOlderSystemNeverUsesTheLocalServer) {
    // The target and the version are read once a process: one platform a test.
    PAL::Platform::setTargetOS(1);
    PAL::Platform::setOsVersion(6, 1);
    // The highest level used in these tests is asked for, so the 0 that follows comes from the
    // system version, which overrides the variable.
    setShort(u"*PALISADE_USELOCALSERVER", 3);
    EXPECT_EQ(TsContentUtils::getLocalServerUage(), 0);
    EXPECT_FALSE(TsContentUtils::useLocalServerForMetadata());
    PAL::Platform::resetTargetOS();
    PAL::Platform::setOsVersion(-1, -1);
}

TEST_F(PreviewUtils, OnTheSecondOlderPlatformTooTheLocalServerIsNotUsed) {
    PAL::Platform::setTargetOS(2);
    PAL::Platform::setOsVersion(6, 0);
    EXPECT_EQ(TsContentUtils::getLocalServerUage(), 0);
    PAL::Platform::resetTargetOS();
    PAL::Platform::setOsVersion(-1, -1);
}

TEST_F(PreviewUtils, TheVariablesReactorsLeaveWhenTheModuleUnloads) {
    ASSERT_TRUE(tsTestLoadModule());
    TsRxVariable* method = TsRxVariablesDictionary::get()->getVariable(u"*PALISADE_PREVIEWGENMETHOD");
    TsRxVariable* server = TsRxVariablesDictionary::get()->getVariable(u"*PALISADE_USELOCALSERVER");
    // Counted before the getters are called, because their first call is what attaches the
    // reactors: the two calls together add two. The sum must return to this number after
    // unloading, or the variables would keep pointers into an unloaded module.
    size_t before = method->reactorCount() + server->reactorCount();
    TsContentUtils::getPreviewGenerateMethod();
    TsContentUtils::getLocalServerUage();
    EXPECT_EQ(method->reactorCount() + server->reactorCount(), before + 2);
    ASSERT_TRUE(tsTestUnloadModule());
    EXPECT_EQ(method->reactorCount() + server->reactorCount(), before);
    // Loaded again, the values are followed again.
    ASSERT_TRUE(tsTestLoadModule());
    setShort(u"*PALISADE_PREVIEWGENMETHOD", 1);
    EXPECT_EQ(TsContentUtils::getPreviewGenerateMethod(), 1);
    // The getter has already run since the reload, so this change can reach it only if the value
    // is followed again and not just read once.
    setShort(u"*PALISADE_PREVIEWGENMETHOD", 0);
    EXPECT_EQ(TsContentUtils::getPreviewGenerateMethod(), 0);
    tsTestUnloadModule();
}

TEST_F(PreviewUtils, DroppedBlocksAndOriginalFiles) {
    TsDbObjectId dropped = build.block(u"Dropped"), kept = build.block(u"Kept");
    EXPECT_FALSE(TsContentUtils::isDragDropTempBlock(dropped));
    // The ids are kept for each database, outside the drawing itself. Once that data is destroyed
    // the question is still allowed, and the answer is false.
    dragDropBlockIdsData().getData(&db).insert(dropped);
    EXPECT_TRUE(TsContentUtils::isDragDropTempBlock(dropped));
    EXPECT_FALSE(TsContentUtils::isDragDropTempBlock(kept));
    EXPECT_FALSE(TsContentUtils::isDragDropTempBlock(TsDbObjectId()));
    destroyDragDropBlockIdsData();
    EXPECT_FALSE(TsContentUtils::isDragDropTempBlock(dropped));

    tsedResetBlockOriginalFilePath(kept);  // no record: nothing happens
    TsBlockOriginalFilepathDataManager::setOriginalFileInfo(kept, {u"/lib/doors.dwg", 42});
    TsBlockOriginalFilepathDataManager::setOriginalFileInfo(dropped, {u"/lib/doors.dwg", 42});
    // Both blocks carry the same record, so the checks below show that the reset goes by block and
    // not by file: kept loses its record and dropped still has it.
    tsedResetBlockOriginalFilePath(kept);
    Block_Original_File_Info info;
    EXPECT_FALSE(TsBlockOriginalFilepathDataManager::getOriginalFileInfo(kept, info));
    EXPECT_TRUE(TsBlockOriginalFilepathDataManager::getOriginalFileInfo(dropped, info));
    TsBlockOriginalFilepathDataManager::destroy();
    EXPECT_EQ(TsContentUtils::getEnvironmentVariableValue(u"TSBLOCK_SURELY_UNSET"), TsString());
    tsPalSetEnv(u"TSBLOCK_SET", u"v a l");
    EXPECT_EQ(TsContentUtils::getEnvironmentVariableValue(u"TSBLOCK_SET"), TsString(u"v a l"));
}

TEST_F(PreviewUtils, TheStoredPictureIsFoundByNameInTheHostsDatabaseLibrary) {
    // A 1 x 1 picture of pure red, as a drawing stores it.
    BITMAPINFOHEADER h;
    h.biWidth = 1;
    h.biHeight = 1;
    h.biBitCount = 24;
    std::string dib(reinterpret_cast<const char*>(&h), sizeof h);
    // One pixel in the order blue, green, red, then one byte that pads the row to four. The length
    // is given because the data begins with zero bytes, at which a plain C string would end.
    dib += std::string("\x00\x00\xFF\x00", 4);
    TsDbDatabase file(true, true);
    TsDbDrawingBuilder(&file).circle(TsGePoint3d(), 5);
    file.setThumbnailBitmap(dib);
    const TsString pictured(folder + "/pictured.dwg"), plain(folder + "/plain.dwg");
    ASSERT_EQ(file.saveAs(pictured), Tsro::eOk);
    // The same drawing is saved again with no picture, so the two files differ only in what the
    // tests below look for.
    file.setThumbnailBitmap(std::string());
    ASSERT_EQ(file.saveAs(plain), Tsro::eOk);
    const TsGsColor grey{0x20, 0x20, 0x20, 0};
    int live = tsGsLiveBitmapCount();

    HBITMAP stored = TsContentUtils::getDwgCachedBitmap(pictured, 64, 64, &grey);
    ASSERT_NE(stored, nullptr) << "tsdb25.dll beside the host, its function found by name";
    EXPECT_NE(databaseLibraryHandle(), nullptr);
    TsGsPixels px;
    ASSERT_TRUE(tsGsBitmapPixels(stored, px));
    // The stored picture comes back in its own size, not scaled to the 64 asked for. The width
    // thus tells the sources apart below: 1 is the stored picture, 64 a drawn one.
    EXPECT_EQ(px.width, 1);
    EXPECT_EQ(px.row(0)[0] & 0xFFFFFF, 0xFF0000u);
    DeleteObject(stored);
    EXPECT_EQ(TsContentUtils::getDwgCachedBitmap(plain, 64, 64, &grey), nullptr);

    // The drawing's bitmap: the stored picture when there is one, else its model space drawn.
    HBITMAP a = TsContentUtils::GenerateDwgBitmap(pictured, 64, 64, &grey);
    ASSERT_TRUE(tsGsBitmapPixels(a, px));
    EXPECT_EQ(px.width, 1);
    DeleteObject(a);
    HBITMAP b = TsContentUtils::GenerateDwgBitmap(plain, 64, 64, &grey);
    ASSERT_TRUE(tsGsBitmapPixels(b, px));
    EXPECT_EQ(px.width, 64);
    DeleteObject(b);
    EXPECT_EQ(tsGsLiveBitmapCount(), live);
}

// The block is an L with a red leg along +X and a green one along +Y, so the picture shows which
// way each axis points and cannot be mistaken for a mirrored or unturned one.
TEST_F(PreviewUtils, ABlockOfAFileIsSeenAlongTheFilesSavedView) {
    TsDbDatabase file(true, true);
    TsDbDrawingBuilder other(&file);
    TsDbObjectId l = other.block(u"L");
    auto colored = [&](TsDbObjectId id, short c) {
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
        e->setColorIndex(c);
    };
    colored(other.line(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 0, 0), l), 1);
    colored(other.line(TsGePoint3d(0, 0, 0), TsGePoint3d(0, 10, 0), l), 3);
    {
        TsDbObjectPointer<TsDbViewportTableRecord> vp(tsdbActiveViewportId(&file), TsDb::kForWrite);
        // The twist is in radians, here a quarter turn, and it is set on the file's active
        // viewport, not on the working drawing's. The block's picture must take its direction from
        // there.
        vp->setViewTwist(3.14159265358979 / 2);
    }
    const TsString path(folder + "/twisted.dwg");
    ASSERT_EQ(file.saveAs(path), Tsro::eOk);
    const TsGsColor grey{0x20, 0x20, 0x20, 0};
    HBITMAP b = TsContentUtils::getBlockBitmap(path, u"L", 100, 100, grey, false);
    TsGsPixels px;
    ASSERT_TRUE(tsGsBitmapPixels(b, px));
    // A quarter turn: +X up the right side, +Y left along the bottom.
    auto any = [&](std::uint32_t rgb, int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if ((px.row(y)[x] & 0xFFFFFF) == rgb) return true;
        return false;
    };
    // The small boxes lie at the far ends of the legs: the red one at the top right, the green one
    // at the bottom left.
    EXPECT_TRUE(any(0xFF0000, 92, 8, 97, 15));
    EXPECT_TRUE(any(0x00FF00, 8, 92, 15, 97));
    // Without the twist the red leg would run along the bottom from the left and cross this left
    // half, so finding no red here rules out an unturned view.
    EXPECT_FALSE(any(0xFF0000, 0, 0, 50, 99));
    DeleteObject(b);
}
