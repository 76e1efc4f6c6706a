// The host pieces the insertion road stands on: the drag-insert and its jig, commands run with
// their answers, the file dialog, the views, the wait cursor, wild cards and typed values.

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/text.h"
#include "host/db/undo.h"
#include "host/ed/cmds.h"
#include "host/ed/draginsert.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/selset.h"
#include "host/ed/shell.h"
#include "host/ed/view.h"
#include "host/ed/waitcursor.h"
#include "host/ed/wcmatch.h"
#include "host/rx/appservices.h"
#include "host/rx/sysvar.h"
#include "host/rx/value.h"
#include "host/ui/filedialog.h"
#include "host/ui/taskdialog.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives each test a new drawing with a block "Door" made of one line and one attribute definition,
// so inserting it asks for one attribute value.
class HostInsertion : public ::testing::Test {
protected:
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        doc = tsDocManagerPtr()->newDocument();
        db = doc->database();
        TsDbDrawingBuilder b(db);
        TsDbObjectId door = b.block(u"Door");
        b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), door);
        b.attributeDefinition(door, u"NO", u"Number?", u"1", TsGePoint3d());
        folder = tsTestMakeFolder("hostinsert");
    }
    void TearDown() override {
        // Typed lines and dialog answers wait in singletons that outlive the test; what is left of
        // them would answer the next test's prompts.
        TsEdInput::instance().clear();
        TsHostTaskDialogs::instance().clearAnswers();
        tsDocManagerPtr()->closeAll();
    }
    // Lists the model space references that are not erased, in the order of the entity ids; the
    // tests take the last one as the latest insert.
    std::vector<TsDbBlockReference*> refs() const {
        std::vector<TsDbBlockReference*> out;
        for (TsDbObjectId id : TsDbBlockTableRecord::cast(db->modelSpaceId().object())->entityIds())
            if (auto* r = TsDbBlockReference::cast(id.object()); r && !r->isErased()) out.push_back(r);
        return out;
    }
    // Presets the whole insertion, runs it and returns drginsrt's result. Parts not put on screen
    // by a flag keep the preset: the point 2,3, the scale sx on all three axes and the rotation.
    // The answers go in as one line, split at the semicolons. The output is kept in "printed"
    // because the capture ends with this call.
    int drag(const TsString& spec, int flags, const TsString& answers, double sx = 1, double rotation = 0) {
        TsEdInput::instance().clear();
        if (!answers.isEmpty()) TsEdInput::instance().pushLine(answers);
        tsedDrgpreset(spec, 0, TsGePoint3d(2, 3, 0), sx, sx, sx, rotation, flags);
        TsOutputCapture out;
        int rc = drginsrt();
        printed = out.utf8();
        return rc;
    }
    TsApDocument* doc = nullptr;
    TsDbDatabase* db = nullptr;
    std::string folder, printed;
};

using F = int;
// Short names let the rows of the case table combine flags with "|".
constexpr F kPoint = TsEdDragFlag::PointOnScreen, kScale = TsEdDragFlag::ScaleOnScreen,
            kRotation = TsEdDragFlag::RotationOnScreen, kUniform = TsEdDragFlag::Uniform,
            kRepeat = TsEdDragFlag::Repeat, kExplode = TsEdDragFlag::Explode;

}  // namespace

TEST_F(HostInsertion, TheDragInsertAsksWhatItsFlagsPutOnScreen) {
    struct Case {
        const char16_t* spec;
        int flags;
        const char16_t* answers;  // point, scales, rotation, attribute values as asked
        // The number of insertions made, so 2 for the repeated row, or -1 when the insert was
        // cancelled or the block is not found.
        int result;
        int references;
        // Compared with the last reference only; rows that expect no reference leave them 0.
        double x, scaleY, rotationDegrees;
    };
    // A trailing semicolon adds an empty last answer. "5,6;2;3;" is thus the point, X scale 2, Y
    // scale 3 and an empty attribute value. "1,1;;2,2;;" is five answers: point, attribute, point,
    // attribute and the empty point that ends the repetition, which leaves the last reference at x
    // 2.
    const Case cases[] = {
        {u"Door", 0, u"7", 1, 1, 2, 1, 0},                           // everything preset: the attribute only
        {u"Door", kPoint, u"oops;5,6;", 1, 1, 5, 1, 0},              // a typed point, after one that was not
        {u"Door", kPoint | kScale, u"5,6;2;3;", 1, 1, 5, 3, 0},      // X then Y
        {u"Door", kPoint | kScale | kUniform, u"5,6;2;", 1, 1, 5, 2, 0},
        {u"Door", kRotation, u"90;", 1, 1, 2, 1, 90},
        {u"Door", kPoint | kRepeat, u"1,1;;2,2;;", 2, 2, 2, 1, 0},  // again until an empty answer
        {u"Door", kPoint, u"^C", -1, 0, 0, 0, 0},                     // cancelled: nothing left
        {u"Door", kPoint | kRepeat, u"1,1;;^C", -1, 0, 0, 0, 0},      // a cancel takes back the earlier ones too
        {u"Missing", 0, u"", -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        size_t steps = db->undoJournal()->stepCount();
        int rc = drag(c.spec, c.flags, c.answers);
        EXPECT_EQ(rc, c.result) << TsString(c.answers) << "\n" << printed;
        std::vector<TsDbBlockReference*> now = refs();
        // Has to stop the test on a mismatch, because back() below needs a list that is not empty.
        ASSERT_EQ(static_cast<int>(now.size()), c.references) << TsString(c.answers);
        EXPECT_EQ(TsEdInput::instance().pending(), 0u) << TsString(c.answers);
        if (c.references > 0) {
            TsDbBlockReference* last = now.back();
            EXPECT_EQ(last->position().x, c.x) << TsString(c.answers);
            EXPECT_EQ(last->scaleFactors().sy, c.scaleY) << TsString(c.answers);
            // The table holds degrees and the reference radians: 90 becomes about 1.5708. The
            // tolerance absorbs rounding.
            EXPECT_NEAR(last->rotation(), c.rotationDegrees * 3.14159265358979323846 / 180, 1e-12);
            EXPECT_EQ(last->attributeIds().size(), 1u);
        }
        for (TsDbBlockReference* r : now) {
            // Erased so that the next row counts only its own references.
            TsDbObjectPointer<TsDbEntity> e(r->objectId(), TsDb::kForWrite);
            e->erase();
        }
        (void)steps;
        // The preset serves one insert and is used up even when that insert is cancelled or fails.
        EXPECT_FALSE(tsedHasDragInsertPreset());
    }
}

TEST_F(HostInsertion, TheDragInsertLoadsAFileAndExplodes) {
    TsString file(folder + "/gate.dwg");
    {
        // A separate drawing in its own scope: it is saved and destroyed before the insert loads
        // the file.
        TsDbDatabase gate;
        TsDbDrawingBuilder(&gate).line(TsGePoint3d(), TsGePoint3d(3, 0, 0));
        ASSERT_EQ(gate.saveAs(file), Tsro::eOk);
    }
    // The name before "=" becomes the block's name, and the path after it is the file it is loaded
    // from.
    EXPECT_EQ(drag(u"Gate=" + file, 0, u""), 1);
    EXPECT_EQ(refs().size(), 1u);
    // The insert leaves its block name in INSNAME and its point in LASTPOINT; the x of 2 is the
    // one drag() presets.
    EXPECT_EQ(TsRxVariablesDictionary::get()->getString(u"INSNAME"), TsString(u"Gate"));
    TsVarValue last;
    tsedGetVar(u"LASTPOINT", last);
    EXPECT_EQ(last.point[0], 2.0);
    // Exploded: the parts stay, no reference; cancelled, not even the loaded block.
    EXPECT_EQ(drag(u"*Gate", 0, u""), 1);
    // Still the reference of the first call: the leading "*" added none.
    EXPECT_EQ(refs().size(), 1u);
    EXPECT_EQ(drag(u"Fence=" + file, kPoint | kExplode, u"^C"), -1);
    TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
    EXPECT_FALSE(table->has(u"Fence"));
}

TEST_F(HostInsertion, MinusInsertRunsOnTheJigAsItDid) {
    // An empty answer and "x" come before the point 4,5. Then follow the scale 2, an empty answer
    // that leaves Y equal to X, the rotation 30 and the attribute value 9.
    TsEdInput::instance().pushLine(u"Door;;x;4,5;2;;30;9");
    TsOutputCapture out;
    EXPECT_EQ(tsedRunCommand(u"-INSERT"), TsRt::Normal);
    ASSERT_EQ(refs().size(), 1u);
    EXPECT_EQ(refs()[0]->position().x, 4.0);
    EXPECT_EQ(refs()[0]->scaleFactors().sy, 2.0);
    // Equal first and last positions mean at most one occurrence. They are also equal when the
    // text is absent, so the next check is needed to make it exactly one.
    EXPECT_EQ(out.utf8().find("Point or option keyword required."), out.utf8().rfind("Point or option keyword required."));
    EXPECT_NE(out.utf8().find("Point or option keyword required."), std::string::npos) << out.utf8();
}

TEST_F(HostInsertion, CommandsRunWithTheirAnswers) {
    TsDbDrawingBuilder b(db);
    TsDbObjectId a = b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    TsDbObjectId keep = b.line(TsGePoint3d(), TsGePoint3d(2, 0, 0));
    TsDsName set, entity;
    tsdbGetTsDsName(entity, a);
    tsedSSAdd(&entity, nullptr, set);
    // Owned from its head: the deleter receives the first node, and the others hang from it
    // through rbnext.
    std::unique_ptr<TsResbuf, int (*)(TsResbuf*)> chain(tsedNewCmdRb(TsRtType::Str), &tsutRelRb);
    chain->rstring = u"_.ERASE";
    chain->rbnext = tsedNewCmdRb(TsRtType::PickSet);
    chain->rbnext->rlname = set;
    // Left without text, this node is the empty answer that ends the object selection of ERASE.
    chain->rbnext->rbnext = tsedNewCmdRb(TsRtType::Str);
    chain->rbnext->rbnext->rbnext = tsedNewCmdRb(TsRtType::Str);  // one answer too many: dropped
    chain->rbnext->rbnext->rbnext->rstring = u"stray";
    // Queued before the command runs, to show that its prompts take their answers from the chain
    // and leave this one in place.
    TsEdInput::instance().pushAnswer(u"queued");
    EXPECT_EQ(tsedCmdS(chain.get()), TsRt::Normal);
    EXPECT_FALSE(a.isAlive());
    EXPECT_TRUE(keep.isAlive());
    ASSERT_EQ(TsEdInput::instance().pending(), 1u);
    EXPECT_EQ(*TsEdInput::instance().next(TsString(), false), TsString(u"queued"));
    tsedSSFree(set);
    // A chain has to start with a command name, so a lone Real node is refused, as is a null
    // chain.
    std::unique_ptr<TsResbuf, int (*)(TsResbuf*)> bad(tsedNewCmdRb(TsRtType::Real), &tsutRelRb);
    EXPECT_EQ(tsedCmdS(bad.get()), TsRt::Error);
    EXPECT_EQ(tsedCmdS(nullptr), TsRt::Error);
}

TEST_F(HostInsertion, TheFileDialogTakesFileOrCancelAnswersOrAsksOnTheCommandLine) {
    tsTestSaveFuzzSeed("dialog_answers", "file /lib/a b.dwg\ncancel\n1001\nlink\n# note\nfile \n");
    TsHostTaskDialogs& dialogs = TsHostTaskDialogs::instance();
    ASSERT_TRUE(dialogs.pushAnswerLine(u"file /lib/a b.dwg"));
    ASSERT_TRUE(dialogs.pushAnswerLine(u"cancel"));
    // "file" needs a path after it; the path itself may contain blanks, as the first answer shows.
    EXPECT_FALSE(dialogs.pushAnswerLine(u"file "));
    TsResbuf* result = nullptr;
    TsOutputCapture out;
    EXPECT_EQ(tsedGetFileNavDialog(u"Select Drawing", TsString(), u"dwg;dxf", u"Select", 2, &result), TsRt::Normal);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->rstring, TsString(u"/lib/a b.dwg"));
    tsutRelRb(result);
    EXPECT_EQ(tsedGetFileNavDialog(u"Select Drawing", TsString(), u"dwg;dxf", u"Select", 2, &result), TsRt::Cancel);
    // The pointer still held the buffer released above, so this proves that a cancel resets it.
    EXPECT_EQ(result, nullptr);
    // Both answers are used up by now, and a dialog without an answer counts as cancelled.
    EXPECT_EQ(tsedGetFileNavDialog(u"Select Drawing", TsString(), u"dwg;dxf", u"Select", 2, &result), TsRt::Cancel);
    EXPECT_TRUE(tsHostFileDialogRecords().back().shown);

    // FILEDIA 0: the name is asked for on the command line; an empty answer takes the default.
    tsedSetVar(u"FILEDIA", TsVarValue::ofShort(0));
    // Three answers, one for each call below: a path whose outer blanks are trimmed, an empty one
    // and a cancel.
    TsEdInput::instance().pushLine(u" /lib/b.dwg ;;^C");
    EXPECT_EQ(tsedGetFileNavDialog(u"Select Drawing", TsString(), u"dwg", u"Select", 2, &result), TsRt::Normal);
    EXPECT_EQ(result->rstring, TsString(u"/lib/b.dwg"));
    tsutRelRb(result);
    EXPECT_EQ(tsedGetFileNavDialog(u"Save", u"c.dwg", u"dwg", u"Save", 1, &result), TsRt::Normal);
    EXPECT_EQ(result->rstring, TsString(u"c.dwg"));
    tsutRelRb(result);
    EXPECT_EQ(tsedGetFileNavDialog(u"Select Drawing", TsString(), u"dwg", u"Select", 2, &result), TsRt::Cancel);
    EXPECT_FALSE(tsHostFileDialogRecords().back().shown);
    EXPECT_NE(out.utf8().find("Save <c.dwg>: "), std::string::npos) << out.utf8();
    // Set back so that later file dialogs take dialog answers again.
    tsedSetVar(u"FILEDIA", TsVarValue::ofShort(1));
}

TEST_F(HostInsertion, EachDocumentHasAViewTheConsoleNone) {
    TsVarValue size, height, center;
    // Variable names are found whatever their case; the same one is read as "SCREENSIZE" further
    // down.
    ASSERT_EQ(tsedGetVar(u"ScreenSize", size), TsRt::Normal);
    EXPECT_EQ(size.point[0], kTsEdScreenWidth);
    tsedGetVar(u"VIEWSIZE", height);
    EXPECT_GT(height.real, 0);
    EXPECT_EQ(zoomauto(5, 0, 0, 160, 10), TsRt::Normal);  // a wide window: its width decides
    tsedGetVar(u"VIEWSIZE", height);
    tsedGetVar(u"VIEWCTR", center);
    // Showing 160 units across takes a height of 90 rather than the window's 10, which implies a
    // screen of 16 to 9. The centre lies at half the width, 80.
    EXPECT_DOUBLE_EQ(height.real, 90.0);
    EXPECT_EQ(center.point[0], 80.0);
    EXPECT_EQ(tsedViewOf()->zooms, 1);
    // Both corners have x 1, and a window without width is refused. The next call has a proper
    // window but a first argument of 2, which is refused too.
    EXPECT_EQ(zoomauto(5, 1, 1, 1, 5), TsRt::Error);
    EXPECT_EQ(zoomauto(2, 0, 0, 1, 1), TsRt::Error);
    TsApDocument* other = tsDocManagerPtr()->newDocument();
    EXPECT_NE(tsedViewOf(other), tsedViewOf(doc));
    EXPECT_EQ(tsedViewOf(other)->zooms, 0);
    TsGePoint3d p;
    EXPECT_EQ(tsedTrans(TsGePoint3d(1, 2, 3), TsEdCoord::User, TsEdCoord::Display, false, p), TsRt::Normal);
    EXPECT_EQ(p.y, 2.0);
    EXPECT_EQ(tsedTrans(p, 7, 0, false, p), TsRt::Error);

    // The role belongs to the shared application services, so it must be set back to Shell before
    // the test ends. Without a view the size variable can still be read, but gives 0, and zooming
    // fails.
    TsHostApplicationServices::current()->setRole(TsHostRole::Console);
    EXPECT_EQ(tsedViewOf(), nullptr);
    tsedGetVar(u"SCREENSIZE", size);
    EXPECT_EQ(size.point[1], 0.0);
    EXPECT_EQ(zoomauto(5, 0, 0, 1, 1), TsRt::Error);
    TsHostApplicationServices::current()->setRole(TsHostRole::Shell);
}

TEST(HostSmallPieces, WaitCursorWildCardsAndTypedValues) {
    tsedBeginWaitCursor();
    {
        TsEdWaitCursor scoped;
        // One level from the explicit begin and one from the scoped object, whose destructor takes
        // its own back at the brace.
        EXPECT_EQ(tsedWaitCursorDepth(), 2);
    }
    tsedEndWaitCursor();
    tsedEndWaitCursor();  // one too many does nothing
    EXPECT_EQ(tsedWaitCursorDepth(), 0);

    struct Wild {
        const char16_t* text;
        const char16_t* pattern;
        bool match;
    };
    // Case is ignored, a comma separates alternatives, a leading "~" negates, "#" stands for one
    // digit and a backquote makes the next character literal. An empty pattern does not match
    // "Door", while "*" matches even an empty text.
    for (Wild w : {Wild{u"Door", u"*", true}, Wild{u"Door", u"d*", true}, Wild{u"Door", u"D??r", true},
                   Wild{u"Door", u"Gate,Do*", true}, Wild{u"Door", u"~D*", false}, Wild{u"Door1", u"Door#", true},
                   Wild{u"Door", u"[CD]oor", true}, Wild{u"Door", u"[~D]oor", false}, Wild{u"a*b", u"a`*b", true},
                   Wild{u"axb", u"a`*b", false}, Wild{u"", u"*", true}, Wild{u"Door", u"", false}})
        EXPECT_EQ(tsutWcMatch(w.text, w.pattern), w.match) << TsString(w.text) << " " << TsString(w.pattern);

    TsRxValue empty, yes(true), half(0.5), text(u"mm");
    EXPECT_TRUE(empty.isEmpty());
    double d = 0;
    bool b = false;
    // get() does not convert between types: a bool asked for as a double reports false.
    EXPECT_FALSE(yes.get(d));
    EXPECT_TRUE(yes.get(b));
    EXPECT_TRUE(half.get(d));
    EXPECT_EQ(d, 0.5);
    EXPECT_TRUE(text.holds(TsRxValue::Type::String));
}
