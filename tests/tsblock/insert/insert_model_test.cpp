// The insert model's defaults and small members, and the palette's preferences with their rules.

#include "host/db/dictionary.h"
#include "tests/tsblock/insert/insert_fixture.h"
#include "tsblock/insert/insert_ui_models.h"
#include "tsblock/insert/pending_insert.h"

namespace {

// A preference that is missing or of another type fails the test here, with its key in the
// message, and reads as false.
bool boolPref(const char16_t* key) {
    bool b = false;
    EXPECT_TRUE(tsBlockGetUIPref(kInsertUIModelName, key).get(b)) << TsString(key);
    return b;
}
double realPref(const char16_t* key) {
    // Shows up as -1 if the read fails, a value the tests do not expect anywhere.
    double d = -1;
    EXPECT_TRUE(tsBlockGetUIPref(kInsertUIModelName, key).get(d)) << TsString(key);
    return d;
}
bool enabled(const char16_t* key) { return tsBlockUIPrefEnabled(kInsertUIModelName, key); }
// The overloads choose the type of the value, so numbers must be written as 3.0: a plain 3
// converts equally well to bool and double and does not compile. A string literal would silently
// become a bool, so text values go to tsBlockSetUIPref directly.
void set(const char16_t* key, bool v) { tsBlockSetUIPref(kInsertUIModelName, key, TsRxValue(v)); }
void set(const char16_t* key, double v) { tsBlockSetUIPref(kInsertUIModelName, key, TsRxValue(v)); }

}  // namespace

TEST_F(InsertTest, ANewModelStartsFromTheDrawingsInsertDialogRecord) {
    // The record is filled before the model is made, because the model takes its start values when
    // it is constructed.
    CurrentInsertData()->name = u"Door";
    CurrentInsertData()->scale[0] = 2;
    TsBlockInsertData model;
    EXPECT_EQ(model.name, TsString(u"Door"));
    EXPECT_EQ(model.scale[0], 2.0);
    EXPECT_EQ(model.redefineOption, kRedefineInsertKeep);
    EXPECT_TRUE(model.modelessInsertDisabled);
    EXPECT_TRUE(model.useInsertCommand);
    // A model made outside the registry refuses the queued route and changes nothing.
    pendingInsertData().name = u"Before";
    EXPECT_FALSE(model.doInsert());
    EXPECT_EQ(pendingInsertData().name, TsString(u"Before"));
    model.name = u"Gate";
    // The way back: the values go from the model into the drawing's record, where the next new
    // model finds them.
    model.updatePersistentBlockData();
    EXPECT_EQ(CurrentInsertData()->name, TsString(u"Gate"));
}

TEST_F(InsertTest, RedefineOptionRotationAndCodes) {
    struct ModeCase {
        int mode;
        BlockRedefineOption option;
    };
    // Mode 2 has no option of its own and asks just as 1 does.
    for (ModeCase c : {ModeCase{0, kRedefineInsertKeep}, ModeCase{1, kRedefineAsk}, ModeCase{2, kRedefineAsk}}) {
        setShort(u"BLOCKREDEFINEMODE", c.mode);
        EXPECT_EQ(TsBlockInsertData::getRedefineOptionFromSysvar(), c.option) << c.mode;
    }
    TsRxVariablesDictionary::get()->removeVariable(u"BLOCKREDEFINEMODE");
    EXPECT_EQ(TsBlockInsertData::getRedefineOptionFromSysvar(), kRedefineAsk);  // missing reads as 1

    TsBlockInsertData m;
    m.rotationAngle.value = 0.5;
    // With ANGDIR at 1 angles run clockwise, so rotation() turns the sign while the stored value
    // stays 0.5.
    setShort(u"ANGDIR", 1);
    EXPECT_EQ(m.rotation(), -0.5);
    setShort(u"ANGDIR", 0);
    EXPECT_EQ(m.rotation(), 0.5);

    struct RedefineCase {
        BlockRedefineOption option;
        bool answer, expected;
    };
    // The user's answer counts for kRedefineAsk alone. In the other three cases the answer is the
    // opposite of the expected result, so a function that looked at it would fail.
    for (RedefineCase c : {RedefineCase{kRedefineAsk, true, true}, RedefineCase{kRedefineAsk, false, false},
                           RedefineCase{kRedefineInsertKeep, true, false}, RedefineCase{kRedefineOnly, false, true},
                           RedefineCase{kRedefineInsertAndRedefine, false, true}}) {
        m.redefineOption = c.option;
        m.redefineAnswer = c.answer;
        EXPECT_EQ(m.needToRedefineBlock(), c.expected) << c.option;
    }

    // Which codes show what: 85, 52, 53 nothing; 84 is handed on and shows nothing; 97 its dialog.
    struct CodeCase {
        unsigned code;
        const char16_t* dialog;
    };
    for (CodeCase c : {CodeCase{85, nullptr}, CodeCase{52, nullptr}, CodeCase{84, nullptr},
                       CodeCase{97, u"TsBlock.FileNotFound"}, CodeCase{76, u"TsBlock.InvalidBlockName"},
                       CodeCase{101, u"Standard.InvalidName.EmptyName"}}) {
        // Cleared in each round, so that the single record found below belongs to this code.
        TsHostTaskDialogs::instance().clearRecords();
        m.errorCode = c.code;
        m.handleInsertError();
        const auto& records = TsHostTaskDialogs::instance().records();
        if (!c.dialog) {
            EXPECT_TRUE(records.empty()) << c.code;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.code;
        EXPECT_EQ(records[0].id, TsString(c.dialog));
    }
}

TEST_F(InsertTest, PreferencesByKey) {
    // A key no preference has: an empty value, nothing enabled, and the model made all the same.
    const size_t models = TsInsertUIModels::instance().modelCount();
    EXPECT_TRUE(tsBlockGetUIPref(u"Fresh", u"NoSuchKey").isEmpty());
    EXPECT_FALSE(tsBlockUIPrefEnabled(u"Fresh", u"NoSuchKey"));
    EXPECT_EQ(TsInsertUIModels::instance().modelCount(), models + 1);
    TsInsertUIModels::instance().model(u"Fresh");
    EXPECT_EQ(TsInsertUIModels::instance().modelCount(), models + 1);

    // A value of the wrong type changes nothing, and runs no rule.
    set(u"Scale_X", 3.0);
    // A bool for a number, then a text for a bool: both are dropped whole, so the old 3.0 stays
    // and the explode rule does not run.
    tsBlockSetUIPref(kInsertUIModelName, u"Scale_X", TsRxValue(true));
    tsBlockSetUIPref(kInsertUIModelName, u"Explode", TsRxValue(u"yes"));
    EXPECT_EQ(realPref(u"Scale_X"), 3.0);
    EXPECT_FALSE(boolPref(u"Explode"));
    EXPECT_EQ(TsInsertUIModels::instance().model(kInsertUIModelName)->postProcess, kBlockPostNone);
}

TEST_F(InsertTest, ExplodeForcesUniformScaleAndGivesItBack) {
    set(u"Scale_OnScreen", false);
    set(u"Scale_Uniform", false);
    set(u"Scale_X", 2.0);
    set(u"Scale_Y", 5.0);
    EXPECT_EQ(realPref(u"Scale_Y"), 5.0);  // neither uniform nor explode: Y keeps its own value
    EXPECT_TRUE(enabled(u"Scale_Y"));
    set(u"Explode", true);
    // Exploding needs one scale for all axes, so X wins: Y goes from 5 to 2 and Z follows, while
    // the editors for Y and for uniform scale are locked.
    EXPECT_TRUE(boolPref(u"Scale_Uniform"));
    EXPECT_FALSE(enabled(u"Scale_Uniform"));
    EXPECT_EQ(realPref(u"Scale_Y"), 2.0);
    EXPECT_EQ(realPref(u"Scale_Z"), 2.0);
    EXPECT_FALSE(enabled(u"Scale_Y"));
    EXPECT_FALSE(enabled(u"Scale_X_Label"));
    EXPECT_EQ(TsInsertUIModels::instance().model(kInsertUIModelName)->postProcess, kBlockPostExplode);
    set(u"Explode", false);
    // Uniform scale was off before Explode forced it, and that earlier state is what comes back,
    // not a fixed default.
    EXPECT_FALSE(boolPref(u"Scale_Uniform"));
    EXPECT_TRUE(enabled(u"Scale_Uniform"));
    EXPECT_TRUE(enabled(u"Scale_Y"));

    set(u"Scale_Uniform", true);
    set(u"Scale_X", 7.0);
    EXPECT_EQ(realPref(u"Scale_Y"), 7.0);  // uniform: X is copied to Y and Z

    // While syncing, values change without their rules.
    tsBlockUISyncStart(kInsertUIModelName);
    set(u"Scale_Uniform", false);
    set(u"Explode", true);
    // Ending the sync does not catch up on the rules: Explode reads as true, yet the model's
    // post-processing is still none, and its uniform scale is still the true set before the sync.
    tsBlockUISyncEnd(kInsertUIModelName);
    EXPECT_TRUE(boolPref(u"Explode"));
    EXPECT_EQ(TsInsertUIModels::instance().model(kInsertUIModelName)->postProcess, kBlockPostNone);
    EXPECT_TRUE(TsInsertUIModels::instance().model(kInsertUIModelName)->bUniformScale);
}

TEST_F(InsertTest, GeographicLocationFillsAndLocksTheEditors) {
    TsBlockUIFacade_Insert* m = TsInsertUIModels::instance().model(kInsertUIModelName);
    // The geographic values are put into the model by hand, so no drawing with such data is
    // needed; the rule only copies them into the editors.
    m->geoCoordinateSystemsMatch = true;
    m->geoPoint[0] = 10;
    m->geoPoint[1] = 20;
    m->geoRotation = 0.25;
    set(u"UseGeoData", true);
    EXPECT_EQ(realPref(u"InsertionPoint_X"), 10.0);
    EXPECT_EQ(realPref(u"InsertionPoint_Y"), 20.0);
    EXPECT_EQ(realPref(u"Rotation_Angle"), 0.25);
    EXPECT_EQ(realPref(u"Scale_X"), 1.0);
    for (const char16_t* key : {u"InsertionPoint_OnScreen", u"InsertionPoint_X", u"Scale_OnScreen", u"Scale_X",
                                u"Scale_Uniform", u"Rotation_OnScreen", u"Rotation_Angle"})
        EXPECT_FALSE(enabled(key)) << TsString(key);
    EXPECT_TRUE(m->bUseGeoData);
    // Asking for the point on screen would otherwise make this a drag, so the flag is set to show
    // that geographic placement comes first.
    m->bPointOnScreen = true;
    EXPECT_FALSE(m->isDragInsert());  // geographic placement is never dragged
    EXPECT_TRUE(TsHostTaskDialogs::instance().records().empty());  // systems match: no notice

    set(u"UseGeoData", false);
    // Switching the option off unlocks the editors again.
    EXPECT_TRUE(enabled(u"InsertionPoint_OnScreen"));
    EXPECT_FALSE(m->bUseGeoData);
}

TEST_F(InsertTest, UnitLabelsAndTheSelectedBlock) {
    TsBlockUIFacade_Insert* m = TsInsertUIModels::instance().model(kInsertUIModelName);
    // One millimeter is 0.001 of the drawing's meters, and the label shows it with four decimals,
    // "0.0010".
    m->sourceInsUnits = TsDb::kUnitsMillimeters;
    setShort(u"INSUNITS", TsDb::kUnitsMeters);
    TsString text;
    ASSERT_TRUE(tsBlockGetUIPref(kInsertUIModelName, u"Unit_ScaleFactor").get(text));
    EXPECT_EQ(text, TsString(u"0.0010"));
    ASSERT_TRUE(tsBlockGetUIPref(kInsertUIModelName, u"Unit_Value").get(text));
    EXPECT_EQ(text, TsString(u"Millimeters"));
    // An annotative source is not scaled by units, so the factor reads 1 although the units still
    // differ.
    m->sourceAnnotative = true;
    tsBlockGetUIPref(kInsertUIModelName, u"Unit_ScaleFactor").get(text);
    EXPECT_EQ(text, TsString(u"1.0000"));
    EXPECT_FALSE(enabled(u"Unit_Value"));
    // The unit is a label derived from the source; writing to it is ignored, and it still reads
    // millimeters.
    tsBlockSetUIPref(kInsertUIModelName, u"Unit_Value", TsRxValue(u"Feet"));
    tsBlockGetUIPref(kInsertUIModelName, u"Unit_Value").get(text);
    EXPECT_EQ(text, TsString(u"Millimeters"));

    // The tuple form: not explodable disables Explode; uniform scaling forces Scale_Uniform.
    set(u"Explode", true);
    // Explode is on beforehand, so the false read below shows that selecting the block switched it
    // off and did not merely lock it.
    tsBlockSetSelectedBlock(kInsertUIModelName,
                            TsBlockSelectedBlockTuple{u"/lib/a.dwg", u"Door", false, true, false, u"", true, false, true});
    EXPECT_FALSE(boolPref(u"Explode"));
    EXPECT_FALSE(enabled(u"Explode"));
    // Switching Explode off would give uniform scale back, so the true here comes from the block's
    // own demand.
    EXPECT_TRUE(boolPref(u"Scale_Uniform"));
    EXPECT_FALSE(enabled(u"Scale_Uniform"));
    EXPECT_EQ(m->originalBlockPath, TsString(u"/lib/a.dwg"));
    EXPECT_TRUE(m->isDynamic);
    EXPECT_TRUE(m->bMatchOrientation);
}
