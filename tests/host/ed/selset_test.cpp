// Entity names, selection sets with their modes and filters, the pick-first set, highlighting,
// and the unit conversion the editor offers.

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/units.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/selset.h"
#include "host/ed/shell.h"
#include "host/rx/sysvar.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh drawing with a line and a Door reference in model space and a circle in
// paper space. The line inside the Door block is kept in no member, since no selection is expected
// to return it.
class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        tsDocManagerPtr()->newDocument();
        // Read after newDocument, so that the builder fills the new drawing and not the one before
        // it.
        db = tsdbWorkingDatabase();
        TsDbDrawingBuilder b(db);
        TsDbObjectId door = b.block(u"Door");
        b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), door);
        line = b.line(TsGePoint3d(), TsGePoint3d(5, 5, 0));
        b.layer(u"Walls");
        ref = b.reference(u"Door", TsGePoint3d(2, 0, 0));
        // Made last and in paper space. The test of the last entity relies on the first, the space
        // filters on the second.
        circle = b.circle(TsGePoint3d(), 1.0, db->paperSpaceId());
        TsDbObjectPointer<TsDbEntity> r(ref, TsDb::kForWrite);
        r->setLayer(u"Walls");
    }
    // The queue of answers and the pick-first set are global. Left-over answers would be read by
    // the next test's prompts.
    void TearDown() override {
        TsEdInput::instance().clear();
        tsedSSSetFirst(nullptr);
    }
    // Tells why the latest selection failed, so it has to be read before another call can change
    // it.
    static int errnoValue() {
        TsVarValue v;
        tsedGetVar(u"ERRNO", v);
        return static_cast<int>(v.integer);
    }
    // The entities of a set, freed afterwards.
    static TsDbObjectIdArray take(const TsDsName& ss) {
        TsDbObjectIdArray ids;
        int n = 0;
        EXPECT_EQ(tsedSSLength(ss, n), TsRt::Normal);
        for (int i = 0; i < n; ++i) {
            TsDsName e;
            TsDbObjectId id;
            EXPECT_EQ(tsedSSName(ss, i, e), TsRt::Normal);
            EXPECT_EQ(tsdbGetObjectId(id, e), Tsro::eOk);
            ids.push_back(id);
        }
        EXPECT_EQ(tsedSSFree(ss), TsRt::Normal);
        return ids;
    }
    TsDbDatabase* db = nullptr;
    TsDbObjectId line, ref, circle;
};

}  // namespace

TEST_F(SelectionTest, EntityNamesAndTheLastEntity) {
    TsDsName last;
    ASSERT_EQ(tsdbEntLast(last), TsRt::Normal);
    TsDbObjectId id;
    ASSERT_EQ(tsdbGetObjectId(id, last), Tsro::eOk);
    EXPECT_EQ(id, circle);  // the last made, whatever its space; attributes never count

    TsDsName name;
    EXPECT_EQ(tsdbGetTsDsName(name, TsDbObjectId()), Tsro::eNullObjectId);
    EXPECT_EQ(tsdbGetTsDsName(name, line), Tsro::eOk);
    EXPECT_EQ(tsdbGetObjectId(id, name), Tsro::eOk);
    EXPECT_EQ(id, line);
    // A selection set's name is no entity name.
    TsDsName ss;
    // A null set asks for a new one, here with the line as its only member.
    ASSERT_EQ(tsedSSAdd(&name, nullptr, ss), TsRt::Normal);
    EXPECT_EQ(tsdbGetObjectId(id, ss), Tsro::eInvalidInput);
    tsedSSFree(ss);

    tsDocManagerPtr()->newDocument();  // an empty drawing
    // The call names no drawing, so the new document answers, and with no entity in it the result
    // is an error.
    EXPECT_EQ(tsdbEntLast(last), TsRt::Error);
}

TEST_F(SelectionTest, ModesAndFilters) {
    TsDsName ss;
    // Everything of the drawing, or what the filter keeps.
    ASSERT_EQ(tsedSSGet(u"_X", nullptr, ss), TsRt::Normal);
    EXPECT_EQ(take(ss), (TsDbObjectIdArray{line, ref, circle}));
    // Each filter is a list allocated while the table is built. The loop releases it after its
    // row, so a row can be used only once.
    struct Row {
        const char* what;
        TsResbuf* filter;
        TsDbObjectIdArray expected;
    };
    // The expected ids follow the order in which the entities were made. The names in lower case
    // show that types and block names match without regard to case, and a comma separates
    // alternatives: "line,circle" finds the line and the circle but not the reference.
    const Row rows[] = {
        {"inserts", tsutBuildList({{0, u"INSERT"}}), {ref}},
        {"type list", tsutBuildList({{0, u"line,circle"}}), {line, circle}},
        {"block name", tsutBuildList({{0, u"INSERT"}, {2, u"door"}}), {ref}},
        {"layer", tsutBuildList({{8, u"Walls"}}), {ref}},
        {"model space", tsutBuildList({{67, 0}}), {line, ref}},
        {"paper space", tsutBuildList({{67, 1}}), {circle}},
        {"or", tsutBuildList({{-4, u"<OR"}, {0, u"LINE"}, {0, u"CIRCLE"}, {-4, u"OR>"}}), {line, circle}},
        // The current-space filter of the block commands, in model space.
        {"current space", tsutBuildList({{-4, u"<AND"}, {67, 0}, {-4, u"<NOT"}, {-4, u"<AND"}, {0, u"VIEWPORT"},
                                         {69, 1}, {-4, u"AND>"}, {-4, u"NOT>"}, {-4, u"<NOT"}, {0, u"CAMERA"},
                                         {-4, u"NOT>"}, {-4, u"AND>"}}),
         {line, ref}},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(tsedSSGet(u"X", row.filter, ss), TsRt::Normal) << row.what;
        // Frees the set before ss is overwritten by the next row. Without that the count of open
        // sets at the end would not be 0.
        EXPECT_EQ(take(ss), row.expected) << row.what;
        tsutRelRb(row.filter);
    }
    TsResbuf* none = tsutBuildList({{0, u"SPLINE"}});
    EXPECT_EQ(tsedSSGet(u"X", none, ss), TsRt::Error);
    // ERRNO tells the two failures apart: 7 when a valid request finds nothing, 3 when the mode
    // itself is refused.
    EXPECT_EQ(errnoValue(), 7);
    tsutRelRb(none);
    EXPECT_EQ(tsedSSGet(u"W", nullptr, ss), TsRt::Error);
    EXPECT_EQ(errnoValue(), 3);
    // The failed selections must not leave a set behind either.
    EXPECT_EQ(tsedSSOpenCount(), 0);
}

TEST_F(SelectionTest, SingleSelectionTakesOneAnswer) {
    TsResbuf* inserts = tsutBuildList({{0, u"INSERT"}});
    TsEdInput& in = TsEdInput::instance();
    TsDsName ss;
    TsOutputCapture out;
    // The text of a handle serves as the answer that picks its entity.
    in.pushAnswer(ref.handle().text());
    in.pushAnswer(u"ALL");  // not read: one answer only
    ASSERT_EQ(tsedSSGet(u"_:S", inserts, ss), TsRt::Normal);
    EXPECT_EQ(take(ss), TsDbObjectIdArray{ref});
    EXPECT_EQ(in.pending(), 1u);
    // Drops the unread ALL, which the next selection would otherwise take as its answer.
    in.clear();

    in.pushAnswer(line.handle().text());  // found, but not a reference
    EXPECT_EQ(tsedSSGet(u"_:S", inserts, ss), TsRt::Error);
    EXPECT_EQ(errnoValue(), 7);
    in.pushAnswer(u"");
    EXPECT_EQ(tsedSSGet(u"_:S", inserts, ss), TsRt::Error);
    // An empty answer is told apart from a pick that the filter rejects: 52 here, 7 above.
    EXPECT_EQ(errnoValue(), 52);
    in.pushAnswer(u"^C");
    EXPECT_EQ(tsedSSGet(u"_:S", inserts, ss), TsRt::Cancel);
    EXPECT_EQ(tsedSSGet(u"_:S", inserts, ss), TsRt::Cancel);  // no input left
    tsutRelRb(inserts);
}

TEST_F(SelectionTest, ColonModesCombineLockedLayersAndTheCallersPrompt) {
    // The module's block pick: one INSERT between lower-case operators, locked layers left out.
    TsResbuf* inserts = tsutBuildList({{-4, u"<and"}, {0, u"INSERT"}, {-4, u"and>"}});
    const TsString prompts[2] = {u"Select block reference to replace:", u"Select block reference to replace:"};
    TsEdInput& in = TsEdInput::instance();
    TsDsName ss;
    {
        TsOutputCapture out;
        in.pushAnswer(ref.handle().text());
        // Colons separate the modes: L leaves out locked layers, $ brings the caller's prompts and
        // S stops after one answer. The underscore in front is optional, as a later call without
        // it shows.
        ASSERT_EQ(tsedSSGet(u"_:L:$:S", prompts, inserts, ss), TsRt::Normal);
        EXPECT_EQ(take(ss), TsDbObjectIdArray{ref});
        EXPECT_NE(out.utf8().find("Select block reference to replace:"), std::string::npos) << out.utf8();
        EXPECT_EQ(out.utf8().find("Select objects"), std::string::npos);
    }
    {
        // Goes from the reference to the record of its layer, Walls. The block closes the record
        // again before the next selection has to look at the layer.
        TsDbObjectPointer<TsDbLayerTableRecord> walls(TsDbEntity::cast(ref.object())->layerId(), TsDb::kForWrite);
        ASSERT_TRUE(walls);
        walls->setIsLocked(true);
    }
    TsOutputCapture out;
    in.pushAnswer(ref.handle().text());
    EXPECT_EQ(tsedSSGet(u"_:L:$:S", prompts, inserts, ss), TsRt::Error) << "on a locked layer";
    EXPECT_EQ(errnoValue(), 7);
    in.pushAnswer(ref.handle().text());
    ASSERT_EQ(tsedSSGet(u":$:S", prompts, inserts, ss), TsRt::Normal) << "without :L a locked layer counts";
    // Called only to free the set.
    take(ss);
    // The queue is empty here, and a selection without input gives Cancel. Error with 3 therefore
    // shows that the mode is refused before an answer is asked for.
    EXPECT_EQ(tsedSSGet(u":S:Q", prompts, inserts, ss), TsRt::Error);
    EXPECT_EQ(errnoValue(), 3) << "an unknown mode letter";
    in.pushAnswer(ref.handle().text());
    // Forgets the earlier prompts, so the search below sees only what this call prints.
    out.clear();
    ASSERT_EQ(tsedSSGet(u"_:L:$:S", inserts, ss), TsRt::Error) << "without prompts: the usual one, locked still out";
    EXPECT_NE(out.utf8().find("Select objects: "), std::string::npos) << out.utf8();
    tsutRelRb(inserts);
}

TEST_F(SelectionTest, PickFirstSetFromTheSelectCommand) {
    TsEdInput& in = TsEdInput::instance();
    in.pushAnswer(line.handle().text());
    in.pushAnswer(ref.handle().text());
    // SELECT goes on taking answers until an empty one ends it.
    in.pushAnswer(u"");
    ASSERT_EQ(tsedRunCommand(u"SELECT"), TsRt::Normal);
    TsDsName picked;
    ASSERT_EQ(tsedSSGetFirst(picked), TsRt::Normal);
    // Frees the set that was handed out. The pick-first set itself survives, because the selection
    // with _I below still finds the reference.
    EXPECT_EQ(take(picked), (TsDbObjectIdArray{line, ref}));
    TsResbuf* inserts = tsutBuildList({{0, u"INSERT"}});
    TsDsName ss;
    ASSERT_EQ(tsedSSGet(u"_I", inserts, ss), TsRt::Normal);
    EXPECT_EQ(take(ss), TsDbObjectIdArray{ref});
    // An erased entity leaves the pick-first set.
    {
        TsDbObjectPointer<TsDbEntity> r(ref, TsDb::kForWrite);
        r->erase();
    }
    // Only the line is left in the pick-first set, and the filter keeps nothing but inserts.
    EXPECT_EQ(tsedSSGet(u"_I", inserts, ss), TsRt::Error);
    ASSERT_EQ(tsedSSSetFirst(nullptr), TsRt::Normal);
    // A cleared pick-first set still gives Normal and an empty set, not an error, so callers have
    // to look at the length.
    ASSERT_EQ(tsedSSGetFirst(picked), TsRt::Normal);
    EXPECT_TRUE(take(picked).empty());
    tsutRelRb(inserts);
}

TEST_F(SelectionTest, SetsGrowShrinkAndHighlightCounts) {
    TsDsName a, b, ss, bad;
    tsdbGetTsDsName(a, line);
    tsdbGetTsDsName(b, ref);
    ASSERT_EQ(tsedSSAdd(nullptr, nullptr, ss), TsRt::Normal);
    // The same name is passed as the set to extend and as the result, so the set grows in place.
    ASSERT_EQ(tsedSSAdd(&a, &ss, ss), TsRt::Normal);
    ASSERT_EQ(tsedSSAdd(&b, &ss, ss), TsRt::Normal);
    ASSERT_EQ(tsedSSAdd(&a, &ss, ss), TsRt::Normal);  // once only
    // The counters are running totals for the whole process, so only differences from this point
    // mean anything.
    TsEdHighlightCounters before = tsedHighlightCounters();
    EXPECT_EQ(tsedRedraw(&ss, 3), TsRt::Normal);
    EXPECT_EQ(tsedRedraw(&a, 4), TsRt::Normal);
    // Mode 3 on the set highlights its two members, which also shows that the second add of the
    // line made no duplicate. Mode 4 on one entity name then takes back a single highlight.
    EXPECT_EQ(tsedHighlightCounters().highlighted - before.highlighted, 2);
    EXPECT_EQ(tsedHighlightCounters().unhighlighted - before.unhighlighted, 1);
    EXPECT_EQ(tsedSSDel(a, ss), TsRt::Normal);
    EXPECT_EQ(tsedSSDel(a, ss), TsRt::Error);
    int n = 0;
    EXPECT_EQ(tsedSSLength(ss, n), TsRt::Normal);
    EXPECT_EQ(n, 1);
    // Positions start at 0, so with one member left, 1 is already out of range.
    EXPECT_EQ(tsedSSName(ss, 1, bad), TsRt::Error);
    EXPECT_EQ(tsedSSFree(ss), TsRt::Normal);
    // A freed name is reported as an error, both when it is freed again and when its length is
    // asked for.
    EXPECT_EQ(tsedSSFree(ss), TsRt::Error);
    EXPECT_EQ(tsedSSLength(ss, n), TsRt::Error);
}

TEST(UnitsConversion, BetweenInsunitsValues) {
    struct Row {
        TsDb::UnitsValue from, to;
        bool converts;
        double factor;
    };
    // The factor turns a length in the first unit into one in the second: 2 inches times 25.4 are
    // 50.8 millimeters. An undefined or unknown unit gives false and the neutral factor 1.
    const Row rows[] = {
        {TsDb::kUnitsInches, TsDb::kUnitsMillimeters, true, 25.4},
        {TsDb::kUnitsMeters, TsDb::kUnitsCentimeters, true, 100.0},
        {TsDb::kUnitsFeet, TsDb::kUnitsInches, true, 12.0},
        {TsDb::kUnitsMillimeters, TsDb::kUnitsMillimeters, true, 1.0},
        {TsDb::kUnitsUndefined, TsDb::kUnitsMeters, false, 1.0},
        {TsDb::kUnitsMeters, static_cast<TsDb::UnitsValue>(99), false, 1.0},
    };
    for (const Row& r : rows) {
        // Starts at a value that no row expects, so a refused conversion has to set the factor to
        // 1 itself.
        double factor = -1;
        EXPECT_EQ(tsedGetUnitsConversion(r.from, r.to, factor), r.converts) << r.from << " " << r.to;
        EXPECT_NEAR(factor, r.factor, 1e-12) << r.from << " " << r.to;
    }
}
